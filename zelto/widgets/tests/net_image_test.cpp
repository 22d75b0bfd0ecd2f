#include "zelto/core/tests/api_fixture.h"

#include "zelto/widgets/net_image.h"

#include "framework/image_cache.h"

#include <QBuffer>
#include <QImage>

namespace zelto::test {
namespace {

QByteArray pngBytes(QColor color) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class NetImageTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    }
    void TearDown() override {
        framework::ImageCache::I().resetForTesting();
        ApiFixture::TearDown();
    }
};

TEST_F(NetImageTest, ShowsAPrefetchedFileWithoutADownloadAndFetchesAMissingOneOnce) {
    // The signature of a renewed address does not change the key.
    const QString signedUrl = QStringLiteral("/img/a.png?w=2&sig=old&expires=1");
    ASSERT_TRUE(framework::ImageCache::I().store(NetImage::cacheKey(QStringLiteral("/img/a.png?w=2&sig=new&expires=2")),
                                                 pngBytes(Qt::red)));
    NetImage cached;
    cached.setUrl(signedUrl);
    EXPECT_TRUE(cached.loaded());
    EXPECT_TRUE(chatServer.requests().empty());

    chatServer.on("GET", "img/b.png", FakeResponse::text(pngBytes(Qt::blue), 200, "image/png"));
    NetImage first, second;
    first.setUrl(QStringLiteral("/img/b.png"));
    second.setUrl(QStringLiteral("/img/b.png"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.loaded() && second.loaded(); }));
    EXPECT_EQ(chatServer.requests().size(), 1u);
    EXPECT_TRUE(framework::ImageCache::I().contains(NetImage::cacheKey(QStringLiteral("/img/b.png"))));
}

} // namespace
} // namespace zelto::test
