// The story media cache against a fake media route: one download per story,
// the part file, statuses that are no file, time-outs, prune and clearAll.

#include "zelto/api/tests/stories_fixture.h"

#include "platform/connectivity.h"

#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

class StoryMediaCacheTest : public StoriesFixture {
protected:
    void SetUp() override {
        StoriesFixture::SetUp();
        // The cache keeps its state in statics that outlive a single test, so each test begins by
        // emptying it.
        settle(StoryMediaCache::clearAll());
    }
    void TearDown() override {
        // The connectivity object is shared as well; kinds set by one test would otherwise reach
        // the next.
        platform::Connectivity::I().setKinds({});
        StoriesFixture::TearDown();
    }
    // Joins the two texts as they are, so callers pass the path without its leading slash.
    QString url(const char *path) const { return chatServer.baseUrl().toString() + QLatin1String(path); }
    // Repeats the cache's naming rule, id then kind. A change of the file name in the cache has to
    // be made here too.
    QString target(qint64 id) const { return QDir(StoryMediaCache::folderForTesting()).filePath(QStringLiteral("%1_media.bin").arg(id)); }
    // Counts only requests below /media/, so other calls to the same server do not disturb the
    // numbers.
    int mediaRequests() const {
        int n = 0;
        for (const RecordedRequest &r : chatServer.requests()) n += r.path.startsWith(QLatin1String("/media/"));
        return n;
    }
    // A file that cannot be opened reads as empty, so a check for missing files has to ask for
    // existence instead.
    static QByteArray contents(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
    // calling test. The file is closed when f goes out of scope.
    static void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(StoryMediaCacheTest, NothingToFetchTouchesNothing) {
    settle(StoryMediaCache::clearAll());
    // The path is put together by hand, because asking folderForTesting would already use the
    // cache before the first check runs.
    const QString folder = QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("zelto_stories"));
    ASSERT_TRUE(QDir().mkpath(folder));
    write(QDir(folder).filePath(QStringLiteral("5_media.bin")), "on disk");
    // Not used yet in this run: the file on disk is not offered.
    EXPECT_FALSE(StoryMediaCache::cached(5, QStringLiteral("media")));
    // Id 0 belongs to no sent story and is refused even with an address. An empty address gives
    // nothing either, although a file for story 5 lies on disk.
    EXPECT_FALSE(settle(StoryMediaCache::get(0, url("media/0.bin"))));
    EXPECT_FALSE(settle(StoryMediaCache::get(5, QString())));
    EXPECT_EQ(mediaRequests(), 0);
    // The folder sits inside the temporary directory, named as the cache.
    EXPECT_EQ(StoryMediaCache::folderForTesting(), folder);
    // The same file that was refused above is offered now that the cache has been used. The kind
    // is part of the key, so the media file does not answer for the poster.
    EXPECT_TRUE(StoryMediaCache::cached(5, QStringLiteral("media")));
    EXPECT_FALSE(StoryMediaCache::cached(5, QStringLiteral("poster")));
}

TEST_F(StoryMediaCacheTest, ConcurrentCallersShareOneDownload) {
    FakeResponse slow = FakeResponse::text("video bytes", 200, "video/webm");
    slow.delay = 1000ms;
    chatServer.on("GET", "/media/42.bin", slow);
    auto first = testing_support::start(StoryMediaCache::get(42, url("media/42.bin")));
    // Two calls start before the server has seen anything and a third follows once the request is
    // out; all of them must join the same download.
    auto second = testing_support::start(StoryMediaCache::get(42, url("media/42.bin")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    auto third = testing_support::start(StoryMediaCache::get(42, url("media/42.bin")));
    // Nothing under the final name while the download runs.
    EXPECT_FALSE(QFileInfo::exists(target(42)));
    // An unfinished download does not count as cached, so a caller can never be handed half a
    // file.
    EXPECT_FALSE(StoryMediaCache::cached(42, QStringLiteral("media")));
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done() && second.done() && third.done(); }));
    EXPECT_EQ(mediaRequests(), 1);
    EXPECT_EQ(first.value(), target(42));
    EXPECT_EQ(second.value(), target(42));
    EXPECT_EQ(third.value(), target(42));
    EXPECT_EQ(contents(target(42)), "video bytes");
    // The part file has to be gone at the end, with the bytes now under the final name.
    EXPECT_FALSE(QFileInfo::exists(target(42) + QStringLiteral(".part")));
    // The shared entry must be dropped when the download ends, or later calls would go on joining
    // a finished one.
    EXPECT_EQ(StoryMediaCache::downloadsInFlight(), 0);
    // Only the User-Agent goes with it: no token to a media address.
    const RecordedRequest &r = chatServer.requests().front();
    EXPECT_EQ(QString::fromUtf8(r.header("User-Agent")), Api::I().userAgent());
    EXPECT_FALSE(r.hasHeader("Authorization"));

    // Cached now: no second download.
    EXPECT_EQ(settle(StoryMediaCache::get(42, url("media/42.bin"))), target(42));
    EXPECT_EQ(mediaRequests(), 1);
}

TEST_F(StoryMediaCacheTest, AnythingButACompleteAnswerLeavesNoFile) {
    struct Case {
        const char *name;
        FakeResponse answer;
    };
    FakeResponse dropped;
    dropped.dropConnection = true;
    // Only a 200 with a body counts. A 206 does carry bytes, but they are a part of the file and
    // must not be stored as the whole.
    const Case cases[] = {
        {"206", FakeResponse::text("part", 206)},
        {"304", FakeResponse::text("", 304)},
        {"404", FakeResponse::text("gone", 404)},
        {"empty 200", FakeResponse::text("", 200)},
        {"dropped", dropped},
    };
    qint64 id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own id, from 101 up, and with it its own route and file, so no row can
        // see what another left behind.
        ++id;
        const QString path = QStringLiteral("/media/%1.bin").arg(id);
        chatServer.on("GET", path, c.answer);
        // The route needs the leading slash, while url() needs the path without it.
        EXPECT_FALSE(settle(StoryMediaCache::get(id, url(path.mid(1).toUtf8().constData()))));
        EXPECT_FALSE(QFileInfo::exists(target(id)));
        EXPECT_FALSE(QFileInfo::exists(target(id) + QStringLiteral(".part")));
    }
}

TEST_F(StoryMediaCacheTest, AnEmptyFileIsFetchedAgain) {
    chatServer.on("GET", "/media/7.bin", FakeResponse::text("photo", 200, "image/jpeg"));
    // Leaves a zero-byte file under the final name. It must count as missing, otherwise the story
    // would stay without its photo for as long as the file exists.
    write(target(7), QByteArray());
    EXPECT_EQ(settle(StoryMediaCache::get(7, url("media/7.bin"))), target(7));
    EXPECT_EQ(contents(target(7)), "photo");
    EXPECT_EQ(mediaRequests(), 1);
}

TEST_F(StoryMediaCacheTest, ADownloadThatNeverEndsStopsAfterSixtySecondsWithoutAFile) {
    FakeResponse silent;
    silent.neverAnswer = true;
    chatServer.on("GET", "/media/8.bin", silent);
    auto running = testing_support::start(StoryMediaCache::get(8, url("media/8.bin")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    // The clock may jump only once the download is waiting for its answer; a jump made earlier
    // would not count towards a limit that starts afterwards.
    ASSERT_TRUE(waitUntilReceiving(StoryMediaCache::kDownloadTimeout));
    EXPECT_FALSE(QFileInfo::exists(target(8)));
    advance(StoryMediaCache::kDownloadTimeout);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    // The caller gets an empty result instead of waiting on, and no part file is left.
    EXPECT_FALSE(running.value());
    EXPECT_FALSE(QFileInfo::exists(target(8)));
    EXPECT_FALSE(QFileInfo::exists(target(8) + QStringLiteral(".part")));
}

TEST_F(StoryMediaCacheTest, ClearAllDuringASlowDownloadLeavesNoFolder) {
    FakeResponse slow = FakeResponse::text("late", 200);
    slow.delay = 1000ms;
    chatServer.on("GET", "/media/9.bin", slow);
    // Kept in a variable, so that the later checks look at the disk without going through the
    // cache again.
    const QString folder = StoryMediaCache::folderForTesting();
    auto running = testing_support::start(StoryMediaCache::get(9, url("media/9.bin")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    // Returns while the download is still out; it does not wait for the slow answer.
    settle(StoryMediaCache::clearAll());
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Now the late answer arrives. It must neither create the folder again nor report a file to
    // its caller.
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_FALSE(running.value());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(StoryMediaCache::cached(9, QStringLiteral("media")));
}

TEST_F(StoryMediaCacheTest, PruneDropsOldFilesAndFilesOfStoriesNoLongerLive) {
    const QDir folder(StoryMediaCache::folderForTesting());
    // Taken from the test clock, so that the ages below are measured against a known time.
    const QDateTime now = clock.wallNow();
    struct Entry {
        const char *name;
        qint64 ageHours;
        bool stays;
    };
    // A file stays only if its name starts with a live id and it is young enough. Story 1 is live
    // but its file is 26 hours old, so it goes; 24 hours still pass. The id has to stand at the
    // very start, which is why x_2_media.bin goes although 2 is live.
    const Entry entries[] = {
        {"1_media.bin", 26, false},       // live, too old
        {"2_media.bin", 24, true},        // live, young enough
        {"2_media.bin.part", 1, true},    // a live story's download
        {"3_media.bin", 1, false},        // no longer live
        {"3_media.bin.part", 1, false},
        {"cover.bin", 1, false},          // not named after a story
        {"x_2_media.bin", 1, false},
    };
    for (const Entry &e : entries) {
        QFile f(folder.filePath(QLatin1String(e.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();  // a later flush would set the time again
        // The age is set through the modification time: 26 hours become 93,600 seconds before now.
        ASSERT_TRUE(f.setFileTime(now.addSecs(-e.ageHours * 3600), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(folder.mkdir(QStringLiteral("2_sub")));  // only files are pruned
    settle(StoryMediaCache::prune({1, 2}));
    for (const Entry &e : entries) EXPECT_EQ(QFileInfo::exists(folder.filePath(QLatin1String(e.name))), e.stays) << e.name;
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("2_sub"))));
}

TEST_F(StoryMediaCacheTest, UnmeteredMeansWifiOrEthernet) {
    // One unmetered kind is enough, so mobile together with ethernet counts as unmetered. With no
    // kinds at all the answer is no.
    const std::vector<std::pair<QStringList, bool>> cases{
        {{"wifi"}, true}, {{"mobile", "ethernet"}, true}, {{"mobile"}, false}, {{"none"}, false}, {{}, false}};
    for (const auto &[kinds, unmetered] : cases) {
        platform::Connectivity::I().setKinds(kinds);
        EXPECT_EQ(settle(StoryMediaCache::onUnmetered()), unmetered) << kinds.join(u',').toStdString();
    }
}

} // namespace
} // namespace zelto::test
