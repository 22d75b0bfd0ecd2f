// The demo mail service's General settings pages: the backup estimate, the
// CardDAV connection kept for the run, and the photo flag following an
// upload and a removal.

#include "tools/devserver/tests/devserver_client.h"

#include <gtest/gtest.h>


using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// Two clients are needed: the office signs in with the password and asks for a ticket, and the
// reader trades that ticket for the mail token which the later requests depend on.
TEST(DevserverMailGeneral, BackupEstimateCardDavAndPhoto) {
    auto servers = std::make_unique<devserver::DemoServers>();
    QString error;
    ASSERT_TRUE(servers->start(devserver_tests::workspacePath(), QStringLiteral("mail-password"), false, error)) << error.toStdString();
    DevClient office(*servers);
    ASSERT_EQ(office.signIn(servers->services().email(), QStringLiteral("mail-password")).status, 200);
    const QUrl revave = office.bases["ZELTO_REVAVE_BASE"];
    const QUrl mail = office.bases["ZELTO_MAIL_BASE"];
    const std::string ott =
        office.postJson(revave.resolved(QUrl(QStringLiteral("api/mobile/zelto_mail.php"))), Json{{"action", "webmail_ticket"}}).json().value("ott", std::string());
    DevClient reader(*servers);
    // Paths are resolved against the mail base, so callers pass just what follows the version
    // prefix.
    auto at = [&mail](const QString &path) { return mail.resolved(QUrl(QStringLiteral("api/mobile/v1/") + path)); };
    reader.token = QByteArray::fromStdString(reader.postJson(at(QStringLiteral("auth/sso/exchange")), Json{{"ott", ott}}).json().value("token", std::string()));
    ASSERT_FALSE(reader.token.isEmpty());

    // The fallback of 0 makes a missing field fail, since both figures must be larger; the bytes
    // must pass 1 MiB (1,048,576).
    const Json preview = reader.get(at(QStringLiteral("backup/preview"))).json();
    EXPECT_GT(preview.value("messages", 0), 0) << preview.dump();
    EXPECT_GT(preview.value("bytes", 0), 1024 * 1024);

    // The fallback is the opposite of the expected value here and after the save, so an answer
    // without "configured" fails both times.
    EXPECT_FALSE(reader.get(at(QStringLiteral("carddav"))).json().value("configured", true));
    EXPECT_EQ(reader.postJson(at(QStringLiteral("carddav/save")), Json{{"url", "https://dav.test/"}, {"user", "ana"}, {"password", "pw"}}).status, 200);
    const Json cardDav = reader.get(at(QStringLiteral("carddav"))).json();
    EXPECT_TRUE(cardDav.value("configured", false));
    EXPECT_EQ(cardDav.value("user", std::string()), "ana");
    // The connection reads back with its user, but the password is not handed out again.
    EXPECT_FALSE(cardDav.contains("password"));
    const Json synced = reader.postJson(at(QStringLiteral("carddav/sync")), Json{{"push", false}}).json();
    EXPECT_GT(synced["pulled"].value("added", 0), 0) << synced.dump();
    // The sync must come first: it is what gives lastSync a time, where a missing field would read
    // as 0.
    EXPECT_GT(reader.get(at(QStringLiteral("carddav"))).json().value("lastSync", qint64(0)), 0);

    EXPECT_EQ(reader.postJson(at(QStringLiteral("avatar/remove")), Json::object()).status, 200);
    // The fallback of true means that a settings answer lacking the flag does not pass for a
    // removed photo.
    EXPECT_FALSE(reader.get(at(QStringLiteral("settings"))).json().value("hasAvatar", true));
}

} // namespace
