// The release notes' pictures: file names, one download per address, the
// folder on disk with its budget, and the view's placeholder.

#include "orvane_whats_new/whats_new_image.h"
#include "orvane_whats_new/whats_new_image_cache.h"

#include "platform/app_paths.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::pumpUntil;

namespace orvane_whats_new {
namespace {

// Encodes a real picture, so that a view can decode it and report its size.
QByteArray pngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

TEST(WhatsNewImageNamesTest, NamesAreTwoHashesAndTheExtension) {
    // The exact name is pinned because pictures from earlier runs are found by it; a changed hash
    // would miss them all.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"abc", "1a47e90b0b885c8b.img"},
    };
    for (const auto &[address, name] : cases) EXPECT_EQ(WhatsNewImageCache::keyOf(QString::fromUtf8(address)), name);
    // The extension is taken from the path without the query and put in lower case.
    EXPECT_TRUE(WhatsNewImageCache::keyOf(QStringLiteral("https://x.test/a.JPG?size=2")).endsWith(".jpg"));
    EXPECT_TRUE(WhatsNewImageCache::keyOf(QStringLiteral("https://x.test/a.webp")).endsWith(".webp"));
    EXPECT_TRUE(WhatsNewImageCache::keyOf(QStringLiteral("https://x.test/a.jpeg")).endsWith(".jpeg"));
    // An extension that is not kept, like one in the middle of the path on the next line, falls
    // back to ".img".
    EXPECT_TRUE(WhatsNewImageCache::keyOf(QStringLiteral("https://x.test/a.gif")).endsWith(".img"));
    EXPECT_TRUE(WhatsNewImageCache::keyOf(QStringLiteral("https://x.test/a.png/b")).endsWith(".img"));
    // Sixteen hash characters plus the four of ".png".
    EXPECT_EQ(WhatsNewImageCache::keyOf(QStringLiteral("https://x.test/a.png")).size(), 16 + 4);
}

// A given width wins over the computed 84 times 2. Otherwise the product counts: 400 times 1.5 is
// 600, 10 is raised to 64 and 6000 is cut to 4096.
TEST(WhatsNewImageNamesTest, DecodeWidthIsClamped) {
    EXPECT_EQ(WhatsNewImage::decodeWidth(252, 84, 2.0), 252);
    EXPECT_EQ(WhatsNewImage::decodeWidth(std::nullopt, 400, 1.5), 600);
    EXPECT_EQ(WhatsNewImage::decodeWidth(std::nullopt, 10, 1.0), 64);
    EXPECT_EQ(WhatsNewImage::decodeWidth(std::nullopt, 3000, 2.0), 4096);
}

// Gives each test a temporary application folder, a local server and a fake clock, and resets the
// shared cache before and after, so no test sees another's pictures.
class WhatsNewImageCacheTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::AppPaths::setRoot(dir.path());
        cache().resetForTesting();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        cache().resetForTesting();
        platform::AppPaths::setRoot(QString());
        FakeClockTest::TearDown();
    }
    static WhatsNewImageCache &cache() { return WhatsNewImageCache::instance(); }
    QString address(const char *name) const { return server.baseUrl().resolved(QUrl(QString::fromUtf8(name))).toString(); }
    QString folder() const { return QDir(platform::AppPaths::applicationSupport()).filePath("orvane_whats_new_img"); }
    // Lists every ordinary file, unfinished .part files included, so a comparison with this list
    // also reveals leftovers.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files); }

    QTemporaryDir dir;
    FakeServer server;
};

TEST_F(WhatsNewImageCacheTest, TwoViewsOfOneAddressCauseOneDownloadAndAFile) {
    FakeResponse slow = FakeResponse::text(pngBytes(8, 8), 200, "image/png");
    // The delay keeps the first download running while the second view asks for the same address;
    // otherwise the two requests might not overlap.
    slow.delay = 500ms;
    server.on("GET", "pic.png", slow);
    const QString a = address("pic.png");
    WhatsNewImage one(a, WhatsNewType::Added, WhatsNewFit::Cover, QStringLiteral("offline"));
    WhatsNewImage two(a, WhatsNewType::Added, WhatsNewFit::Contain, QStringLiteral("offline"));
    EXPECT_TRUE(one.loading());
    // The request has to be at the server before the clock is moved past its delay.
    ASSERT_TRUE(server.waitForRequests(1));
    advance(500ms);
    ASSERT_TRUE(pumpUntil([&] { return !one.loading() && !two.loading(); }));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(cache().downloadsStarted(), 1);
    EXPECT_FALSE(one.failed());
    EXPECT_EQ(one.image().size(), QSize(8, 8));
    EXPECT_EQ(files(), QStringList{WhatsNewImageCache::keyOf(a)}) << "no .part left";

    // The next run finds it on disk without the network, and the file's time moves to now.
    cache().resetForTesting();
    const QString path = QDir(folder()).filePath(WhatsNewImageCache::keyOf(a));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // An old date makes the update visible: without it, the comparison at the end could not
        // tell a renewed time from the original one.
        f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC), QFileDevice::FileModificationTime);
    }
    // Emptied so that any request made by the following read would show up.
    server.clearRequests();
    EXPECT_TRUE(await(cache().get(a)).has_value());
    EXPECT_TRUE(server.requests().empty());
    // The expected time is that of the fake clock, so the cache has to stamp files with it and not
    // with the system time.
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), clock.wallNow().toUTC());
}

TEST_F(WhatsNewImageCacheTest, FailedDownloadsLeaveNoFileAndTryAgainLater) {
    // Three kinds of failure are covered: an error status, a connection cut off, and a successful
    // answer with an empty body.
    FakeResponse cut;
    cut.dropConnection = true;
    server.on("GET", "missing.png", FakeResponse::text("no", 404));
    server.on("GET", "cut.png", cut);
    server.on("GET", "empty.png", FakeResponse::text(QByteArray(), 200, "image/png"));
    for (const char *name : {"missing.png", "cut.png", "empty.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(await(cache().get(address(name))).has_value());
        EXPECT_TRUE(files().isEmpty());
        EXPECT_TRUE(QDir(folder()).entryList({"*.part"}, QDir::Files).isEmpty());
    }
    const int before = cache().downloadsStarted();
    // The same address failed in the loop above, so the counter rises only if the cache starts
    // afresh.
    await(cache().get(address("missing.png")));
    EXPECT_EQ(cache().downloadsStarted(), before + 1) << "nothing is remembered of a failure";

    WhatsNewImage view(address("missing.png"), WhatsNewType::Fixed, WhatsNewFit::Cover, QStringLiteral("offline"));
    ASSERT_TRUE(pumpUntil([&] { return !view.loading(); }));
    EXPECT_TRUE(view.failed());
}

TEST_F(WhatsNewImageCacheTest, TrimRemovesTheOldestFilesDownToTheBudget) {
    QDir().mkpath(folder());
    // Creates a file of a given size, dated to a day in January 2026 so that its age does not
    // depend on when the test runs.
    auto make = [&](const QString &name, int size, int day) {
        QFile f(QDir(folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        // Flushed before the date is set, because writing buffered data afterwards would change
        // the modification time again.
        f.flush();
        f.setFileTime(QDateTime(QDate(2026, 1, day), QTime(0, 0), Qt::UTC), QFileDevice::FileModificationTime);
    };
    // Created newest first, so the order of creation cannot pass for age.
    make("c.img", 400, 3);
    make("a.img", 400, 1);
    make("b.img", 400, 2);
    // Large and as old as the oldest picture: if it were counted or eligible for removal, both
    // expectations below would fail.
    make("d.img.part", 5000, 1);
    // Three files of 400 bytes make exactly 1200, and only a total above the budget leads to
    // removal.
    WhatsNewImageCache::trim(folder(), 1200);
    EXPECT_EQ(files().size(), 4) << "exactly at the budget: left alone";
    // From 1200 bytes, removing a.img leaves 800 and removing b.img leaves 400, which fits into
    // 500, so c.img stays.
    WhatsNewImageCache::trim(folder(), 500);
    EXPECT_EQ(files(), (QStringList{"c.img", "d.img.part"})) << "oldest first; a .part is never counted nor removed";
}

} // namespace
} // namespace orvane_whats_new

namespace orvane_whats_new {
namespace {

TEST(WhatsNewZoomTest, ZoomKeepsThePointInPlaceUpToFourTimesAndPanningStaysOnThePicture) {
    const QSizeF view(400, 300);
    WhatsNewZoom z;
    // At scale 1 the pointer is over picture point 100; doubled, that point lies at 200, so the
    // offset must be -100 to keep it at 100.
    z.zoomAt({100, 100}, 2, view);
    EXPECT_DOUBLE_EQ(z.scale, 2);
    EXPECT_EQ(z.offset, QPointF(-100, -100)) << "the point under the pointer stays there";
    // Twice ten would be 20, but the scale stops at the maximum of 4, which makes the 400 by 300
    // view a box of 1600 by 1200.
    z.zoomAt({100, 100}, 10, view);
    EXPECT_DOUBLE_EQ(z.scale, WhatsNewZoom::kMax);
    EXPECT_EQ(z.box(view).size(), QSizeF(1600, 1200));
    struct Pan {
        QPointF by;
        QPointF offset;
    };
    // The middle of the allowed range, which runs from -1200 to 0 across and from -900 to 0 down.
    z.offset = {-600, -450};
    // Each pan continues from the one before: -550 plus 1000 is held at 0, and the last one stops
    // at the opposite corner.
    for (const Pan p : {Pan{{50, 50}, {-550, -400}}, Pan{{1000, 0}, {0, -400}}, Pan{{-5000, -5000}, {-1200, -900}}}) {
        z.panBy(p.by, view);
        EXPECT_EQ(z.offset, p.offset) << p.by.x() << "," << p.by.y();
    }
    // 4 times 0.01 is raised to 1, where the picture fills the view and zero is the only offset
    // left.
    z.zoomAt({0, 0}, 0.01, view);
    EXPECT_DOUBLE_EQ(z.scale, 1) << "never below the whole picture";
    EXPECT_EQ(z.offset, QPointF(0, 0));
}

} // namespace
} // namespace orvane_whats_new
