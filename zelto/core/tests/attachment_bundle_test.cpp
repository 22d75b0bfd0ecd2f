/*
 * Checks how the attachments of several messages are chosen, named, zipped, saved and shared as
 * one bundle. The plain tests call the rules directly with messages built from JSON, and one
 * writes a real archive and reads it back with QuaZip. The fixture tests run whole downloads and
 * shares against a fake chat server, with a fixed clock and a private folder root, then look at
 * the folders, the progress dialog and the toast. Replies are registered on the server before the
 * references to them are fetched, and delayed replies arrive only as the test moves time on.
 */
#include "zelto/core/attachment_bundle.h"

#include "zelto/core/tests/api_fixture.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "testing/fake_share.h"

#include <QDir>
#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include <utime.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace zelto::test {
namespace {

// Starts from a sent JPEG message and lets each key in extra replace the default of the same name,
// so a test states only what matters to it. A key set to an empty string stays present but empty,
// which is how a test takes away the address or the type.
Message bundleMsg(Json extra) {
    Json m = {{"id", 11}, {"conversation_id", 5}, {"sender_id", 3}, {"body", ""}, {"created_at", "2026-03-04 10:00:00"},
              {"attachment_url", "/files/a.jpg"}, {"attachment_name", "a.jpg"}, {"attachment_mime", "image/jpeg"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

TEST(AttachmentNamesTest, PreviewAddressesAndBundleReferences) {
    struct Tiny {
        const char *in, *out;
    };
    // The size goes into the first preview item and leaves the others as they are:
    // preview=1280&preview=64 becomes preview=160&preview=64. An address without that item gets
    // one only if it is chat_media.php; for a plain picture the answer is empty, meaning there is
    // no small version.
    const Tiny tiny[] = {
        {"https://h/api/chat_media.php?id=1", "https://h/api/chat_media.php?id=1&preview=160"},
        {"https://h/api/chat_media.php", "https://h/api/chat_media.php?preview=160"},
        {"https://h/x.jpg?preview=1280&a=1", "https://h/x.jpg?preview=160&a=1"},
        {"https://h/x.jpg?a=1&preview=1280&preview=64", "https://h/x.jpg?a=1&preview=160&preview=64"},
        {"https://h/x.jpg", ""},
        {"", ""},
    };
    for (const Tiny &t : tiny) EXPECT_EQ(tinyPreviewUrl(QString::fromUtf8(t.in)), QString::fromUtf8(t.out)) << t.in;

    // References: sent, not deleted, no GIF or sticker, with an address or a file.
    const QList<Message> list = {bundleMsg({{"id", 1}}), bundleMsg({{"id", 0}}), bundleMsg({{"id", 2}, {"deleted", true}}),
                                 bundleMsg({{"id", 3}, {"media_type", "gif"}}), bundleMsg({{"id", 4}, {"attachment_url", ""}}),
                                 bundleMsg({{"id", 5}})};
    // Of the six, id 0 is not sent yet, 2 is deleted, 3 is a GIF and 4 has neither an address nor
    // a local file. That leaves 1 and 5, in list order.
    QList<qint64> ids;
    for (const AttachmentRef &r : AttachmentBundle::refsOf(list)) ids << r.messageId;
    EXPECT_EQ(ids, (QList<qint64>{1, 5}));
}

TEST(AttachmentNamesTest, AlbumOfTakesTheNeighboursWithinFiveMinutes) {
    const QList<Message> list = {bundleMsg({{"id", 1}, {"created_at", "2026-03-04 10:00:00"}}),
                                 bundleMsg({{"id", 2}, {"created_at", "2026-03-04 10:04:00"}}),
                                 bundleMsg({{"id", 3}, {"created_at", "2026-03-04 10:08:30"}}),
                                 bundleMsg({{"id", 4}, {"created_at", "2026-03-04 10:09:00"}, {"sender_id", 9}})};
    // The five minutes count between neighbours, not over the whole album. From message 2, message
    // 1 is 240 s back and message 3 is 270 s on, so both join although they are 510 s apart.
    // Message 4 comes only 30 s after 3, but from another sender.
    QList<qint64> ids;
    for (const Message &m : AttachmentBundle::albumOf(list, list[1])) ids << m.id;
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));
    // A message that is not in the list has no neighbours to look at, so the album is empty rather
    // than holding the message alone.
    EXPECT_TRUE(AttachmentBundle::albumOf(list, bundleMsg({{"id", 99}})).isEmpty());
}

TEST(AttachmentNamesTest, AlbumRunsEndAtGapsStickersAndUnsentMessages) {
    struct Case {
        const char *what;
        QList<Message> list;
        // Index in list of the message whose album is asked for; the run is followed from there in
        // both directions.
        int at;
        QList<qint64> album;
    };
    // Sets id and time after taking extra, so these two arguments win over the same keys in it.
    // extra is a copy, so the caller's object is not changed.
    const auto at = [](qint64 id, const char *time, Json extra = Json::object()) {
        extra["id"] = id;
        extra["created_at"] = time;
        return bundleMsg(extra);
    };
    // The limit includes 300 s itself. Whatever cannot belong to the album also cuts it: messages
    // 1 and 3 are just 20 s apart, yet the sticker or deleted message between them keeps them from
    // joining. A time that cannot be parsed counts as a gap, and asking about a GIF gives no album
    // at all.
    const Case cases[] = {
        {"300 s apart: one album", {at(1, "2026-03-04 10:00:00"), at(2, "2026-03-04 10:05:00")}, 0, {1, 2}},
        {"301 s apart: two", {at(1, "2026-03-04 10:00:00"), at(2, "2026-03-04 10:05:01")}, 1, {2}},
        {"a sticker ends it",
         {at(1, "2026-03-04 10:00:00"), at(2, "2026-03-04 10:00:10", {{"media_type", "sticker"}}), at(3, "2026-03-04 10:00:20")},
         2,
         {3}},
        {"a deleted message ends it",
         {at(1, "2026-03-04 10:00:00"), at(2, "2026-03-04 10:00:10", {{"deleted", true}}), at(3, "2026-03-04 10:00:20")},
         0,
         {1}},
        {"another sender ends it", {at(1, "2026-03-04 10:00:00"), at(2, "2026-03-04 10:00:10", {{"sender_id", 8}})}, 0, {1}},
        {"a bad time ends it", {at(1, "2026-03-04 10:00:00"), at(2, "yesterday")}, 0, {1}},
        {"a GIF is no album", {at(1, "2026-03-04 10:00:00", {{"media_type", "gif"}})}, 0, {}},
    };
    for (const Case &c : cases) {
        QList<qint64> ids;
        for (const Message &m : AttachmentBundle::albumOf(c.list, c.list[c.at])) ids << m.id;
        EXPECT_EQ(ids, c.album) << c.what;
    }
    // An unsent message gets no album even when it is in the list, since id 0 cannot tell it from
    // other unsent ones.
    Message unsent = bundleMsg({{"id", 0}});
    EXPECT_TRUE(AttachmentBundle::albumOf({unsent}, unsent).isEmpty());
}

TEST(AttachmentNamesTest, ZipAndEntryNamesAndTheShareForm) {
    // Names are compared without regard to case, because some file systems would unpack IMG.jpg
    // and img.JPG onto each other. The third name finds both the plain form and (1) taken and so
    // becomes (2), while each entry keeps its own spelling.
    EXPECT_EQ(AttachmentBundle::entryNames({QStringLiteral("IMG.jpg"), QStringLiteral("img.JPG"), QStringLiteral("IMG.jpg")}),
              (QStringList{QStringLiteral("IMG.jpg"), QStringLiteral("img (1).JPG"), QStringLiteral("IMG (2).jpg")}));
    // Names made safe first: a folder part that becomes an existing name is told apart too.
    EXPECT_EQ(AttachmentBundle::entryNames({QStringLiteral("_x"), QStringLiteral("../x")}),
              (QStringList{QStringLiteral("_x"), QStringLiteral("_x (1)")}));

    const QDateTime t(QDate(2026, 3, 4), QTime(9, 5));
    struct Case {
        QString title, name;
    };
    // Runs of spaces, tabs and underscores shrink to one underscore, so "a__ _b" gives a_b. A
    // blank title is replaced by "conversa", and a long one is cut to 60 characters before the
    // date and time are added.
    const Case cases[] = {
        {QStringLiteral("Team \t Sales  x"), QStringLiteral("ZELTO_Team_Sales_x_2026-03-04_0905.zip")},
        {QStringLiteral("  "), QStringLiteral("ZELTO_conversa_2026-03-04_0905.zip")},
        {QStringLiteral("a__ _b"), QStringLiteral("ZELTO_a_b_2026-03-04_0905.zip")},
        {QString(100, u'q'), QStringLiteral("ZELTO_") + QString(60, u'q') + QStringLiteral("_2026-03-04_0905.zip")},
    };
    for (const Case &c : cases) EXPECT_EQ(AttachmentBundle::zipName(c.title, t), c.name) << c.title.toStdString();

    const AttachmentRef photo = AttachmentRef::fromMessage(bundleMsg({}));
    const AttachmentRef pdf = AttachmentRef::fromMessage(bundleMsg({{"attachment_name", "b.pdf"}, {"attachment_mime", "application/pdf"}}));
    // Separate files are offered only for up to 30 items that are all media. The 31st photo, or a
    // single PDF among photos, turns the whole share into a zip.
    EXPECT_TRUE(AttachmentBundle::shareAsFiles(QList<AttachmentRef>(30, photo)));
    EXPECT_FALSE(AttachmentBundle::shareAsFiles(QList<AttachmentRef>(31, photo)));
    EXPECT_FALSE(AttachmentBundle::shareAsFiles({photo, photo, pdf}));
}

TEST(AttachmentNamesTest, TheZipStoresMediaAndCompressesTheRestWithEachFilesTime) {
    QTemporaryDir tmp;
    struct Source {
        QString name;
        QByteArray bytes;
        int method, flagsLevel;  // 6: deflated at the fastest level
    };
    // 18 bytes repeated 400 times, 7200 in all: repetitive enough that compression must show
    // clearly in the size.
    const QByteArray text = QByteArray("quarterly numbers ").repeated(400);
    // Method 0 is stored and 8 is deflated. The choice goes by the extension of the entry name,
    // whatever its case, and a name without one, such as README, is compressed.
    const Source sources[] = {
        {QStringLiteral("a.JPG"), QByteArray(3000, 'j'), 0, 0},
        {QStringLiteral("notes.txt"), text, 8, 6},
        {QStringLiteral("clip.mp4"), QByteArray(2000, 'v'), 0, 0},
        {QStringLiteral("README"), text, 8, 6},
        {QStringLiteral("Relatório.7z"), QByteArray(10, 'z'), 0, 0},
    };
    QList<std::pair<QString, QString>> entries;
    // The seconds are even and each file is 2 s later than the one before, because the classic zip
    // time field counts in steps of two seconds. An odd second would not survive the round trip.
    const QDateTime when(QDate(2025, 11, 2), QTime(14, 30, 10));
    for (const Source &s : sources) {
        // The source files have no extension, so the stored or deflated choice can only come from
        // the entry name and not from the path on disk.
        const QString path = tmp.filePath(QStringLiteral("src-") + QString::number(entries.size()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(s.bytes) == s.bytes.size());
        f.close();
        // The time is set after the written data has been closed, as a later flush would move it
        // again. ReadWrite opens the file without emptying it, which WriteOnly would do.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(when.addSecs(2 * entries.size()), QFileDevice::FileModificationTime));
        f.close();
        entries.append({path, s.name});
    }
    const QString zipPath = tmp.filePath(QStringLiteral("out.zip"));
    AttachmentBundle::writeZip(entries, zipPath);

    QuaZip zip(zipPath);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    ASSERT_EQ(infos.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Source &s = sources[i];
        EXPECT_EQ(infos[i].name, s.name);
        EXPECT_EQ(infos[i].method, s.method) << s.name.toStdString();
        // The mask keeps the two bits that tell the deflate level and ignores other flags, such as
        // the one for UTF-8 names.
        EXPECT_EQ(infos[i].flags & 6, s.flagsLevel) << s.name.toStdString();
        EXPECT_EQ(infos[i].dateTime, when.addSecs(2 * i)) << s.name.toStdString();
        // QuaZipFile reads whichever entry is current in the archive, so the entry has to be
        // selected before it is opened.
        ASSERT_TRUE(zip.setCurrentFile(s.name));
        QuaZipFile in(&zip);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), s.bytes);
    }
    // For the text entry this means fewer than 1800 of its 7200 bytes.
    EXPECT_LT(infos[1].compressedSize, infos[1].uncompressedSize / 4);

    // A source that vanished: a failure, not a silent short archive.
    EXPECT_THROW(AttachmentBundle::writeZip({{tmp.filePath(QStringLiteral("gone")), QStringLiteral("x.txt")}},
                                            tmp.filePath(QStringLiteral("bad.zip"))),
                 std::runtime_error);
}

// Gives each test its own folders, a signed-in user and a window that holds the toasts and the
// progress dialog.
class AttachmentBundleTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        // Zip names carry the local wall time, so this fixed moment is why they end in
        // 2026-03-04_0905. The clean-up of old bundle folders is measured against it as well.
        clock.setWall(QDateTime(QDate(2026, 3, 4), QTime(9, 5), Qt::LocalTime));
        signIn();
        window.resize(600, 400);
        nav = new framework::Navigator(&window);
        nav->makeRoot();
        host = new framework::ToastHost(&window);
        window.show();
    }
    void TearDown() override {
        // The root is static and would outlive the test, so it is reset before the base fixture is
        // torn down.
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    // Registers a reply under /files/ and returns a reference to it with no type set, so the type
    // has to come from the name. A delay holds the reply back until the test advances time that
    // far.
    AttachmentRef file(const QString &name, const QByteArray &bytes, std::chrono::milliseconds delay = {}) {
        const QString path = QStringLiteral("/files/") + name;
        FakeResponse r = FakeResponse::text(bytes, 200, "application/octet-stream");
        r.delay = delay;
        chatServer.on("GET", path, r);
        return AttachmentRef::fromMessage(bundleMsg({{"attachment_url", path.toStdString()}, {"attachment_name", name.toStdString()},
                                                    {"attachment_mime", ""}}));
    }
    QStringList downloads() const { return QDir(platform::AppPaths::downloads()).entryList(QDir::Files); }
    // Finds the dialog by object name, hidden or not. It is null only once the dialog object is
    // gone, which is why tests pump events before they expect null.
    QDialog *dialog() const { return window.findChild<QDialog *>(QStringLiteral("bundle-progress")); }

    QWidget window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
};

TEST_F(AttachmentBundleTest, DownloadsLandInTheDownloadsFolderUnderSafeNames) {
    const QString downloadsDir = platform::AppPaths::downloads();
    chatServer.on("GET", "/files/a.jpg", FakeResponse::text("one"));
    const QString one = settle(AttachmentDownload::download(AttachmentRef::fromMessage(bundleMsg({{"attachment_name", "../../escape.jpg"}}))));
    EXPECT_EQ(QFileInfo(one).absolutePath(), QFileInfo(downloadsDir).absoluteFilePath());
    EXPECT_EQ(QFileInfo(one).fileName(), QStringLiteral("_.._escape.jpg"));

    // Several: one zip named after the conversation, folder parts dropped, the same name twice kept apart.
    const QList<AttachmentRef> refs = {file(QStringLiteral("b.pdf"), "two"), file(QStringLiteral("c.txt"), "three"),
                                       AttachmentRef::fromMessage(bundleMsg({{"attachment_name", "B.PDF"}}))};
    const QString zip = settle(AttachmentBundle::downloadAll(refs, QStringLiteral("../../Team\\..\\Sales")));
    EXPECT_EQ(QFileInfo(zip).absolutePath(), QFileInfo(downloadsDir).absoluteFilePath());
    // The separators become underscores and the leading dots go, giving _.._Team_.._Sales. The zip
    // name then has two underscores after ZELTO, one from the prefix and one from the title.
    const QString title = AttachmentDownload::fileSystemName(QStringLiteral("../../Team\\..\\Sales"));
    EXPECT_FALSE(title.contains(u'/') || title.contains(u'\\'));
    EXPECT_EQ(QFileInfo(zip).fileName(), QStringLiteral("ZELTO_") + title + QStringLiteral("_2026-03-04_0905.zip"));
    QuaZip archive(zip);
    ASSERT_TRUE(archive.open(QuaZip::mdUnzip));
    // Entries keep the order of the references. B.PDF clashes with b.pdf once case is ignored, so
    // it gets the number.
    EXPECT_EQ(archive.getFileNameList(), (QStringList{QStringLiteral("b.pdf"), QStringLiteral("c.txt"), QStringLiteral("B (1).PDF")}));
    testing_support::pumpEvents();
    EXPECT_EQ(dialog(), nullptr);  // closed
    // The working copy stays in its own subfolder of "zelto-bundle".
    EXPECT_EQ(QDir(platform::AppPaths::temporary() + QStringLiteral("/zelto-bundle")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(AttachmentBundleTest, NothingIsSavedWhenAFileFailsOrThereAreTooMany) {
    const AttachmentRef good = file(QStringLiteral("a.txt"), "a");
    // No reply is registered for this address, so its fetch fails after the good file has been
    // asked for.
    const AttachmentRef missing = AttachmentRef::fromMessage(
        bundleMsg({{"attachment_url", "/files/missing.txt"}, {"attachment_name", "missing.txt"}}));
    // One failed file gives up the whole bundle: the result is an empty path and not a zip with a
    // file short.
    EXPECT_TRUE(settle(AttachmentBundle::downloadAll({good, missing}, QStringLiteral("x"))).isEmpty());
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_TRUE(host->currentText().contains(QStringLiteral("missing.txt"))) << host->currentText().toStdString();
    testing_support::pumpEvents();
    EXPECT_EQ(dialog(), nullptr);

    // Counted before the call to show that 101 files are turned down before anything is requested.
    const int before = static_cast<int>(chatServer.requests().size());
    EXPECT_TRUE(settle(AttachmentBundle::downloadAll(QList<AttachmentRef>(101, good), QStringLiteral("x"))).isEmpty());
    EXPECT_EQ(host->currentText(), QStringLiteral("Up to 100 files at a time."));
    EXPECT_EQ(chatServer.requests().size(), before);
    // 100 proceed (one file, cached after the first).
    const QString zip = settle(AttachmentBundle::downloadAll(QList<AttachmentRef>(100, good), QString()));
    EXPECT_TRUE(QFileInfo(zip).fileName().startsWith(QStringLiteral("ZELTO_conversa_2026-03-04_0905")));
    QuaZip archive(zip);
    ASSERT_TRUE(archive.open(QuaZip::mdUnzip));
    // The same reference a hundred times still gives a hundred entries, as the repeated names are
    // numbered apart.
    EXPECT_EQ(archive.getEntriesCount(), 100);
}

TEST_F(AttachmentBundleTest, CancelStopsWhenTheRunningFetchEndsAndOldBundlesGo) {
    // A bundle folder from two hours ago goes, one from a minute ago stays.
    const QString root = platform::AppPaths::temporary() + QStringLiteral("/zelto-bundle");
    for (const auto &[name, age] : {std::pair{"old", 7200}, std::pair{"recent", 60}}) {
        ASSERT_TRUE(QDir().mkpath(root + u'/' + QLatin1String(name)));
        // The file is created before the folder's time is set below, because adding a file to a
        // folder renews the folder's modification time.
        QFile f(root + u'/' + QLatin1String(name) + QStringLiteral("/x.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // Counted back from the fake clock, not the real one: 07:05 for "old" and 09:04 for
        // "recent".
        const qint64 when = clock.wallNow().addSecs(-age).toSecsSinceEpoch();
        const utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
        // utime works on the folder's path, whereas QFile cannot open a folder to set its time.
        ASSERT_EQ(::utime(QFile::encodeName(root + u'/' + QLatin1String(name)).constData(), &times), 0);
    }
    QList<AttachmentRef> refs;
    for (int i = 0; i < 5; ++i) refs << file(QStringLiteral("f%1.txt").arg(i), "data", std::chrono::milliseconds(500));
    const size_t base = chatServer.requests().size();
    // Waits until the nth request of this bundle has reached the server, then moves time on by the
    // reply's delay. Advancing first would pass the time before the request was there to be
    // answered. A failed ASSERT leaves only the lambda, not the test.
    const auto answerNext = [&](size_t n) {
        ASSERT_TRUE(testing_support::pumpUntil([&] { return chatServer.requests().size() >= base + n; }));
        advance(std::chrono::milliseconds(500));
    };
    auto running = testing_support::start(AttachmentBundle::downloadAll(refs, QStringLiteral("t")));
    answerNext(1);
    answerNext(2);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return chatServer.requests().size() >= base + 3; }));
    ASSERT_TRUE(AttachmentBundle::current());
    // The index counts from zero: two files are finished and the third is running, which the label
    // shows as 3/5.
    EXPECT_EQ(AttachmentBundle::current()->value.value().index, 2);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("bundle-progress-text"))->text(), QStringLiteral("Preparing the files…  3/5"));
    dialog()->findChild<QPushButton *>(QStringLiteral("bundle-cancel"))->click();
    testing_support::pumpEvents();
    EXPECT_EQ(dialog(), nullptr);
    // Cancelling closes the dialog at once but does not abort the running request, so the task
    // ends only when that reply is in.
    EXPECT_FALSE(running.done());  // the third file is still on its way
    answerNext(3);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_TRUE(running.value().isEmpty());
    // Files four and five were never asked for, so cancelling is checked between fetches.
    EXPECT_EQ(chatServer.requests().size(), base + 3);
    EXPECT_TRUE(downloads().isEmpty());

    // The next bundle clears what is over an hour old.
    const auto shared = testing_support::start(AttachmentBundle::downloadAll({refs[0], refs[1]}, QStringLiteral("t")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shared.done(); }));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/old")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/recent/x.zip")));
}

TEST_F(AttachmentBundleTest, SharingOffersFewMediaAsFilesAndTheRestAsOneZip) {
    testing_support::FakeShare share(true);
    const AttachmentRef photo = file(QStringLiteral("IMG.jpg"), "jpeg-bytes");
    // file() leaves the type empty, so the copy states it in order to check that it reaches the
    // share sheet.
    AttachmentRef photoType = photo;
    photoType.mime = QStringLiteral("image/jpeg");
    // Sharing the same photo twice shows that names are told apart for separate files too, as they
    // are for zip entries.
    settle(AttachmentBundle::shareAll({photoType, photoType}, QStringLiteral("t"), QRect(5, 5, 1, 1)));
    ASSERT_EQ(share.files.size(), 2);
    EXPECT_EQ(share.files[0].name, QStringLiteral("IMG.jpg"));
    EXPECT_EQ(share.files[1].name, QStringLiteral("IMG (1).jpg"));
    EXPECT_EQ(share.files[1].mime, QStringLiteral("image/jpeg"));
    EXPECT_EQ(share.files[1].anchor, QRect(5, 5, 1, 1));

    share.files.clear();
    // The PDF makes the whole selection go as one zip, photo included, so just a single file is
    // offered.
    settle(AttachmentBundle::shareAll({photoType, file(QStringLiteral("b.pdf"), "pdf")}, QStringLiteral("Sales")));
    ASSERT_EQ(share.files.size(), 1);
    EXPECT_EQ(share.files[0].mime, QStringLiteral("application/zip"));
    EXPECT_EQ(share.files[0].name, QStringLiteral("ZELTO_Sales_2026-03-04_0905.zip"));
    EXPECT_TRUE(QFileInfo::exists(share.files[0].path));  // kept for the share sheet to read
}

} // namespace
} // namespace zelto::test
