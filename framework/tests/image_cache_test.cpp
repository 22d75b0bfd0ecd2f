/*
 * Tests the process-wide ImageCache: concurrent requests for a key share one fetch, failures leave
 * no file behind, and a store replaces the earlier bytes whole. Each test points the singleton at
 * a fresh temporary directory and resets it afterwards. Fetches answer after 500 ms of fake time
 * but files are written on a worker, so a test first advances the clock and then pumps events
 * until its callers have resumed.
 */
#include "framework/image_cache.h"
#include "framework/task.h"

#include "testing/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using framework::ImageCache;

class ImageCacheTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // directory that could not be created.
        ASSERT_TRUE(dir.isValid());
        ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    }
    void TearDown() override {
        // The temporary directory is deleted with the fixture, while the singleton lives on and
        // must not keep pointing at it.
        ImageCache::I().resetForTesting();
        FakeClockTest::TearDown();
    }
    // Takes the bytes by value so that the coroutine frame owns them during the sleep, whatever
    // happens to the lambda that started it.
    static QCoro::Task<QByteArray> later(QByteArray bytes, bool fail) {
        co_await framework::sleepFor(framework::Duration(500));
        if (fail) throw std::runtime_error("offline");
        co_return bytes;
    }
    ImageCache::Fetch fetchOf(QByteArray bytes, bool fail = false) {
        return [this, bytes, fail] {
            // Counts when a fetch is started, not when it ends, so even a download that later
            // fails is included.
            ++asked;
            return later(bytes, fail);
        };
    }
    QTemporaryDir dir;
    int asked = 0;
};

TEST_F(ImageCacheTest, OneDownloadPerKeySharedByConcurrentCallersAndNeverRepeated) {
    const QString key = QStringLiteral("https://h.example/a.png");
    auto first = testing_support::start(ImageCache::I().obtain(key, fetchOf("PNG1")));
    auto second = testing_support::start(ImageCache::I().obtain(key, fetchOf("PNG2")));
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());
    EXPECT_FALSE(ImageCache::I().contains(key));
    advance(std::chrono::milliseconds(500));
    // The file is written on a worker; the callers resume once it is in place.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(first.value(), second.value());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ImageCache::I().read(key), QByteArray("PNG1"));
    EXPECT_EQ(QFileInfo(first.value()).fileName(), ImageCache::I().fileName(key));
    EXPECT_EQ(ImageCache::I().fileName(key).size(), 64);
    // The mask 0x0077 covers the group and other bits of QFile::Permissions; the owner's bits are
    // left out of the check.
    EXPECT_EQ(QFile::permissions(first.value()) & 0x0077, QFile::Permissions());  // nobody else may read it
    // Only the file itself is left: no temporary names.
    EXPECT_EQ(QDir(ImageCache::I().directory()).entryList(QDir::Files), QStringList{ImageCache::I().fileName(key)});

    // Done without advancing the clock or pumping events: a stored file answers at once and the
    // new fetch is not called.
    auto again = testing_support::start(ImageCache::I().obtain(key, fetchOf("PNG3")));
    EXPECT_TRUE(again.done());
    EXPECT_EQ(asked, 1);
}

TEST_F(ImageCacheTest, FailedOrEmptyDownloadsLeaveNoFileAndReachEveryCaller) {
    struct Case {
        const char *name;
        QByteArray bytes;
        bool fail;
    };
    const Case cases[] = {{"network failure", "x", true}, {"empty answer", "", false}};
    for (const Case &c : cases) {
        const QString key = QStringLiteral("k-") + QLatin1String(c.name);
        auto first = testing_support::start(ImageCache::I().obtain(key, fetchOf(c.bytes, c.fail)));
        // This fetch would succeed with "never" if it ran, so an error here shows that the second
        // caller shares the outcome of the first.
        auto joined = testing_support::start(ImageCache::I().obtain(key, fetchOf("never")));
        advance(std::chrono::milliseconds(500));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done() && joined.done(); })) << c.name;
        EXPECT_TRUE(first.error()) << c.name;
        EXPECT_TRUE(joined.error()) << c.name;
        EXPECT_FALSE(ImageCache::I().contains(key)) << c.name;
        // The next attempt downloads again.
        auto retry = testing_support::start(ImageCache::I().obtain(key, fetchOf("ok")));
        advance(std::chrono::milliseconds(500));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return retry.done(); })) << c.name;
        EXPECT_FALSE(retry.error()) << c.name;
        EXPECT_EQ(ImageCache::I().read(key), QByteArray("ok")) << c.name;
    }
}

TEST_F(ImageCacheTest, AStoreReplacesAFileWhole) {
    const QString key = QStringLiteral("k");
    // 4096 bytes followed by one byte: a write over the old file without truncating it would leave
    // 4095 old bytes behind the "b".
    ASSERT_TRUE(ImageCache::I().store(key, QByteArray(4096, 'a')));
    ASSERT_TRUE(ImageCache::I().store(key, "b"));
    EXPECT_EQ(ImageCache::I().read(key), QByteArray("b"));
    EXPECT_NE(ImageCache::I().fileName(key), ImageCache::I().fileName(QStringLiteral("k2")));
    ImageCache::I().setDirectory(dir.filePath(QStringLiteral("file-not-dir")));
    // A plain file now occupies the path set as the directory, so nothing can be stored beneath it
    // and store() has to answer false.
    QFile blocker(dir.filePath(QStringLiteral("file-not-dir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ImageCache::I().store(key, "c"));
}

} // namespace
