#include "zelto/core/attachment_bundle.h"

#include "zelto/core/tests/api_fixture.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace zelto::test {
namespace {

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
    const Tiny tiny[] = {
        {"https://h/api/chat_media.php?id=1", "https://h/api/chat_media.php?id=1&preview=160"},
        {"https://h/api/chat_media.php", "https://h/api/chat_media.php?preview=160"},
        {"https://h/x.jpg?preview=1280&a=1", "https://h/x.jpg?preview=160&a=1"},
        {"https://h/x.jpg", ""},
        {"", ""},
    };
    for (const Tiny &t : tiny) EXPECT_EQ(tinyPreviewUrl(QString::fromUtf8(t.in)), QString::fromUtf8(t.out)) << t.in;

    // References: sent, not deleted, no GIF or sticker, with an address or a file.
    const QList<Message> list = {bundleMsg({{"id", 1}}), bundleMsg({{"id", 0}}), bundleMsg({{"id", 2}, {"deleted", true}}),
                                 bundleMsg({{"id", 3}, {"media_type", "gif"}}), bundleMsg({{"id", 4}, {"attachment_url", ""}}),
                                 bundleMsg({{"id", 5}})};
    QList<qint64> ids;
    for (const AttachmentRef &r : AttachmentBundle::refsOf(list)) ids << r.messageId;
    EXPECT_EQ(ids, (QList<qint64>{1, 5}));
}

TEST(AttachmentNamesTest, AlbumOfTakesTheNeighboursWithinFiveMinutes) {
    const QList<Message> list = {bundleMsg({{"id", 1}, {"created_at", "2026-03-04 10:00:00"}}),
                                 bundleMsg({{"id", 2}, {"created_at", "2026-03-04 10:04:00"}}),
                                 bundleMsg({{"id", 3}, {"created_at", "2026-03-04 10:08:30"}}),
                                 bundleMsg({{"id", 4}, {"created_at", "2026-03-04 10:09:00"}, {"sender_id", 9}})};
    QList<qint64> ids;
    for (const Message &m : AttachmentBundle::albumOf(list, list[1])) ids << m.id;
    EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));
    EXPECT_TRUE(AttachmentBundle::albumOf(list, bundleMsg({{"id", 99}})).isEmpty());
}

class AttachmentBundleTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        signIn();
    }
    void TearDown() override {
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
};

TEST_F(AttachmentBundleTest, DownloadsLandInTheDownloadsFolderUnderSafeNames) {
    chatServer.on("GET", "/files/a.jpg", FakeResponse::text("one"));
    chatServer.on("GET", "/files/b.pdf", FakeResponse::text("two"));
    const QString downloads = platform::AppPaths::downloads();

    const QString one = settle(AttachmentDownload::download(AttachmentRef::fromMessage(bundleMsg({{"attachment_name", "../../escape.jpg"}}))));
    EXPECT_EQ(QFileInfo(one).absolutePath(), QFileInfo(downloads).absoluteFilePath());
    EXPECT_EQ(QFileInfo(one).fileName(), QStringLiteral("_.._escape.jpg"));
    QFile f(one);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one"));

    // Several: one zip named after the conversation, folder parts dropped.
    const QList<AttachmentRef> refs = {AttachmentRef::fromMessage(bundleMsg({{"id", 1}})),
                                       AttachmentRef::fromMessage(bundleMsg({{"id", 2}, {"attachment_url", "/files/b.pdf"}, {"attachment_name", "b.pdf"}}))};
    const QString zip = settle(AttachmentBundle::downloadAll(refs, QStringLiteral("../../Team\\..\\Sales")));
    EXPECT_EQ(QFileInfo(zip).absolutePath(), QFileInfo(downloads).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(zip).fileName().startsWith(QStringLiteral("_.._Team_.._Sales-"))) << zip.toStdString();
    EXPECT_TRUE(zip.endsWith(QStringLiteral(".zip")));
    QFile z(zip);
    ASSERT_TRUE(z.open(QIODevice::ReadOnly));
    const QByteArray bytes = z.readAll();
    EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
    EXPECT_TRUE(bytes.contains("a.jpg") && bytes.contains("b.pdf") && bytes.contains("one") && bytes.contains("two"));

    // Over 100: nothing; a failure: nothing saved.
    EXPECT_TRUE(settle(AttachmentBundle::downloadAll(QList<AttachmentRef>(101, refs[0]), QStringLiteral("x"))).isEmpty());
    EXPECT_TRUE(settle(AttachmentDownload::download(AttachmentRef::fromMessage(bundleMsg({{"attachment_url", "/missing.jpg"}})))).isEmpty());
}

} // namespace
} // namespace zelto::test
