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

TEST(AttachmentNamesTest, SavedNamesStayInsideTheDownloadsFolder) {
    struct Case {
        const char *name;
        const char *saved;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"a/b/c.txt", "c.txt"},
        {"..", "arquivo"},
        {"....", "arquivo"},
        {"", "arquivo"},
        {"   ", "arquivo"},
        {" .hidden ", "hidden"},
        {"x..y.txt", "xy.txt"},
        {"a<b>:c|?*.txt", "abc.txt"},
        {"tab\tname\n.txt", "tabname.txt"},
        {"写真.jpg", "写真.jpg"},
    };
    for (const Case &c : cases) EXPECT_EQ(AttachmentDownload::safeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.saved)) << c.name;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    for (const Case &c : cases) {
        const QString target = AttachmentDownload::targetIn(root, QString::fromUtf8(c.name));
        ASSERT_FALSE(target.isEmpty()) << c.name;
        EXPECT_EQ(QFileInfo(target).absolutePath(), root) << c.name;
    }
    // A taken name gets a number.
    ASSERT_TRUE(AttachmentDownload::save(QDir(root).filePath(QStringLiteral("a.pdf")), "x"));
    EXPECT_EQ(QFileInfo(AttachmentDownload::targetIn(root, QStringLiteral("../a.pdf"))).fileName(), QStringLiteral("a (2).pdf"));
}

TEST(AttachmentNamesTest, ReferencesAndPreviewAddresses) {
    struct Case {
        const char *name;
        Json extra;
        const char *refName;
    };
    const Case cases[] = {
        {"own name", Json::object(), "a.jpg"},
        {"name from the address", {{"attachment_name", ""}, {"attachment_url", "/files/photo-1.png?sig=x"}}, "photo-1.png"},
        {"photo fallback", {{"attachment_name", ""}, {"attachment_url", "/files/"}}, "imagem.jpg"},
        {"video fallback", {{"attachment_name", ""}, {"attachment_url", "/v/"}, {"attachment_mime", "video/mp4"}}, "video.mp4"},
        {"audio fallback", {{"attachment_name", ""}, {"attachment_url", "/v/"}, {"attachment_mime", "audio/mp4"}}, "audio.m4a"},
        {"file fallback", {{"attachment_name", ""}, {"attachment_url", "/v/"}, {"attachment_mime", "application/zip"}}, "arquivo"},
    };
    for (const Case &c : cases) EXPECT_EQ(AttachmentRef::fromMessage(bundleMsg(c.extra), 0).name, QString::fromUtf8(c.refName)) << c.name;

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

class AttachmentDownloadTest : public ApiFixture {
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
    QString notificationUrl() const { return baseOf(revaveServer, "127.0.0.1") + QStringLiteral("notification_object_media.php?o=1"); }
};

TEST_F(AttachmentDownloadTest, NotificationPhotoAccessAsTheRulesSay) {
    const Json good = {{"source", "notification_task"}, {"attachment_url", notificationUrl().toStdString()}, {"attachment_path", "notification-image:3.jpg"}};
    const auto access = notificationPhotoAccess(bundleMsg(good), 7);
    ASSERT_TRUE(access);
    const QUrl thumb(access->thumbnailUrl);
    EXPECT_EQ(thumb.path(), QStringLiteral("/api/mobile/chat_media.php"));
    const QUrlQuery q(thumb);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("kind")), QStringLiteral("notification_image"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("message_id")), QStringLiteral("11"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("conversation_id")), QStringLiteral("5"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("path")), QStringLiteral("notification-image:3.jpg"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("cache_user_id")), QStringLiteral("7"));
    EXPECT_TRUE(notificationPhotoAccess(bundleMsg({{"source", "qeli-humanize:x"}, {"attachment_url", notificationUrl().toStdString()}}), 7));

    const QString other = baseOf(chatServer, "localhost") + QStringLiteral("notification_object_media.php");
    struct Case {
        const char *name;
        Json extra;
    };
    const Case refused[] = {
        {"not a notification", {{"source", "chat"}}},
        {"deleted", {{"deleted", true}}},
        {"no server id", {{"id", 0}}},
        {"another host", {{"attachment_url", other.toStdString()}}},
        {"another path", {{"attachment_url", (baseOf(revaveServer, "127.0.0.1") + "media.php").toStdString()}}},
        {"a user part", {{"attachment_url", QString(notificationUrl()).replace("http://", "http://u:p@").toStdString()}}},
        {"a fragment", {{"attachment_url", (notificationUrl() + "#x").toStdString()}}},
        {"a foreign path", {{"attachment_path", "../secret.jpg"}}},
        {"not an image", {{"attachment_mime", "application/pdf"}, {"attachment_name", "a.pdf"}}},
    };
    for (const Case &c : refused) {
        Json m = good;
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) m[it.key()] = it.value();
        EXPECT_FALSE(notificationPhotoAccess(bundleMsg(m), 7)) << c.name;
    }
    // The reference of a notification photo: the access's address and an image name.
    const AttachmentRef ref = AttachmentRef::fromMessage(bundleMsg({{"source", "notification_task"}, {"attachment_url", notificationUrl().toStdString()}, {"attachment_name", "object"}}), 7);
    EXPECT_TRUE(ref.authorised);
    EXPECT_EQ(ref.name, QStringLiteral("notification-image.jpg"));
}

TEST_F(AttachmentDownloadTest, TheTokenGoesOnlyToTheChatServerOrAnAuthorisedPhoto) {
    chatServer.on("GET", "/files/a.jpg", FakeResponse::text("chat-bytes"));
    revaveServer.on("GET", "/elsewhere/a.jpg", FakeResponse::text("other-bytes"));
    revaveServer.on("GET", "/api/mobile/chat_media.php", FakeResponse::text("thumb"));

    EXPECT_EQ(settle(AttachmentDownload::fetch(AttachmentRef::fromMessage(bundleMsg({})))), QByteArray("chat-bytes"));
    ASSERT_FALSE(chatServer.requests().empty());
    EXPECT_EQ(chatServer.requests().back().header("Authorization"), QByteArray("Bearer tok-1"));

    const QString elsewhere = baseOf(revaveServer, "127.0.0.1") + QStringLiteral("elsewhere/a.jpg");
    EXPECT_EQ(settle(AttachmentDownload::fetch(AttachmentRef::fromMessage(bundleMsg({{"attachment_url", elsewhere.toStdString()}})))), QByteArray("other-bytes"));
    ASSERT_FALSE(revaveServer.requests().empty());
    EXPECT_EQ(revaveServer.requests().back().path, QStringLiteral("/elsewhere/a.jpg"));
    EXPECT_FALSE(revaveServer.requests().back().hasHeader("Authorization"));

    const auto photo = AttachmentRef::fromMessage(bundleMsg({{"source", "notification_task"}, {"attachment_url", notificationUrl().toStdString()}}));
    EXPECT_EQ(settle(AttachmentDownload::fetch(photo)), QByteArray("thumb"));
    EXPECT_EQ(revaveServer.requests().back().path, QStringLiteral("/api/mobile/chat_media.php"));
    EXPECT_EQ(revaveServer.requests().back().header("Authorization"), QByteArray("Bearer tok-1"));
}

TEST_F(AttachmentDownloadTest, DownloadsLandInTheDownloadsFolderUnderSafeNames) {
    chatServer.on("GET", "/files/a.jpg", FakeResponse::text("one"));
    chatServer.on("GET", "/files/b.pdf", FakeResponse::text("two"));
    const QString downloads = platform::AppPaths::downloads();

    const QString one = settle(AttachmentDownload::download(AttachmentRef::fromMessage(bundleMsg({{"attachment_name", "../../escape.jpg"}}))));
    EXPECT_EQ(QFileInfo(one).absolutePath(), QFileInfo(downloads).absoluteFilePath());
    EXPECT_EQ(QFileInfo(one).fileName(), QStringLiteral("escape.jpg"));
    QFile f(one);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("one"));

    // Several: one zip named after the conversation, folder parts dropped.
    const QList<AttachmentRef> refs = {AttachmentRef::fromMessage(bundleMsg({{"id", 1}})),
                                       AttachmentRef::fromMessage(bundleMsg({{"id", 2}, {"attachment_url", "/files/b.pdf"}, {"attachment_name", "b.pdf"}}))};
    const QString zip = settle(AttachmentBundle::downloadAll(refs, QStringLiteral("../../Team\\..\\Sales")));
    EXPECT_EQ(QFileInfo(zip).absolutePath(), QFileInfo(downloads).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(zip).fileName().startsWith(QStringLiteral("Sales-"))) << zip.toStdString();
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
