#include "zelto/core/media_auto_download.h"

#include "zelto/core/models/message.h"
#include "zelto/core/net.h"

#include "platform/connectivity.h"
#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto {
namespace {

class MediaAutoDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        MediaAutoDownload::I().resetForTesting();
        Net::I().resetForTesting();
        platform::Connectivity::I().setKinds({});
    }
    void TearDown() override {
        MediaAutoDownload::I().resetForTesting();
        Net::I().resetForTesting();
        platform::Connectivity::I().setKinds({});
        pumpEvents();
        platform::Preferences::useFile(QString());
    }

    MediaAutoDownload &media() { return MediaAutoDownload::I(); }
    QTemporaryDir dir;
};

TEST_F(MediaAutoDownloadTest, StartReadsTheKeptItemsAndFollowsTheNetwork) {
    platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), {QStringLiteral("m7")});
    platform::Connectivity::I().setKinds({QStringLiteral("mobile")});
    await(media().start());
    EXPECT_EQ(media().manualItems(), (QSet<QString>{QStringLiteral("m7")}));
    EXPECT_EQ(media().network().value(), "mobile");

    // A change of connection kinds announced by Net.
    platform::Connectivity::I().setKinds({QStringLiteral("wifi")});
    Net::I().report({QStringLiteral("wifi")});
    ASSERT_TRUE(pumpUntil([&] { return media().network().value() == u"wifi"; }));

    // Back in the foreground after the kinds changed unannounced.
    platform::Connectivity::I().setKinds({QStringLiteral("mobile"), QStringLiteral("vpn")});
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    pumpEvents();
    EXPECT_EQ(media().network().value(), "wifi") << "only a return to the foreground detects again";
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(pumpUntil([&] { return media().network().value() == u"mobile"; }));

    // A second start reads nothing again.
    platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), {QStringLiteral("m8")});
    await(media().start());
    EXPECT_EQ(media().manualItems(), (QSet<QString>{QStringLiteral("m7")}));
}

TEST_F(MediaAutoDownloadTest, NetworkKindOfConnectionKinds) {
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("wifi")}, QStringLiteral("wifi")},
        {{QStringLiteral("ethernet"), QStringLiteral("mobile")}, QStringLiteral("wifi")},
        {{QStringLiteral("mobile")}, QStringLiteral("mobile")},
        {{QStringLiteral("mobile"), QStringLiteral("vpn")}, QStringLiteral("mobile")},
        {{QStringLiteral("vpn")}, QStringLiteral("wifi")},
        {{QStringLiteral("none")}, QStringLiteral("wifi")},
        {{}, QStringLiteral("wifi")},
    };
    for (const auto &[kinds, expected] : cases) EXPECT_EQ(MediaAutoDownload::networkFor(kinds), expected) << kinds.join(',').toStdString();
}

Message mediaMessage(const char *name, const char *mime) {
    Message m;
    m.id = 10;
    m.conversationId = 5;
    m.attachmentUrl = QStringLiteral("https://files.example/a");
    m.attachmentName = QString::fromUtf8(name);
    m.attachmentMime = QString::fromUtf8(mime);
    return m;
}

TEST_F(MediaAutoDownloadTest, AllowsByOwnerKeptItemsConversationAndNetwork) {
    platform::Preferences::I().setStringList(QStringLiteral("zelto_media_manual_v1"), {QStringLiteral("m11")});
    platform::Connectivity::I().setKinds({QStringLiteral("mobile")});
    await(media().start());
    media().apply(Json{{"global", {{"mobile", Json::array({"photo"})}}}, {"conversations", {{"6", "on"}, {"7", "off"}}}});

    struct Case {
        const char *name;
        std::function<void(Message &)> edit;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"no attachment", [](Message &m) { m = Message(); }, true},
        {"a photo on mobile", [](Message &) {}, true},
        {"a video on mobile", [](Message &m) { m.attachmentMime = QStringLiteral("video/mp4"), m.attachmentName = QStringLiteral("clip.mp4"); }, false},
        {"a document on mobile", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"); }, false},
        {"own message", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.isMine = true; }, true},
        {"sent from this machine", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.localAttachmentPath = QStringLiteral("/tmp/a.pdf"); }, true},
        {"fetched by hand", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.id = 11; }, true},
        {"a voice note", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("VOZ-20260101.ogg"); }, true},
        {"other audio", [](Message &m) { m.attachmentMime = QStringLiteral("audio/ogg"), m.attachmentName = QStringLiteral("song.ogg"); }, false},
        {"conversation on", [](Message &m) { m.attachmentMime = QStringLiteral("application/pdf"), m.attachmentName = QStringLiteral("a.pdf"), m.conversationId = 6; }, true},
        {"conversation off", [](Message &m) { m.conversationId = 7; }, false},
    };
    for (const Case &c : cases) {
        Message m = mediaMessage("p.jpg", "image/jpeg");
        c.edit(m);
        EXPECT_EQ(media().allows(m), c.allowed) << c.name;
    }

    // On Wi-Fi every kind is allowed by default.
    platform::Connectivity::I().setKinds({QStringLiteral("wifi")});
    await(media().refreshNetwork());
    Message video = mediaMessage("clip.mp4", "video/mp4");
    EXPECT_TRUE(media().allows(video));
    EXPECT_FALSE([&] { video.conversationId = 7; return media().allows(video); }());
}

TEST_F(MediaAutoDownloadTest, ManualKeyIsStableAcrossRuns) {
    Message m = mediaMessage("a.pdf", "application/pdf");
    EXPECT_EQ(MediaAutoDownload::manualKey(m), "m10");
    m.id = 0;
    m.attachmentUrl = QStringLiteral("abc");
    EXPECT_EQ(MediaAutoDownload::manualKey(m), "u96354");
    m.attachmentUrl = QStringLiteral("https://files.example/a-very-long-address/that-wraps");
    const QString key = MediaAutoDownload::manualKey(m);
    EXPECT_TRUE(key.startsWith(u'u'));
    EXPECT_EQ(MediaAutoDownload::manualKey(m), key);
}

} // namespace
} // namespace zelto
