// The demo mail service: the back office's demo ticket signs in once, the
// token reads the demo mailbox, and signing out ends it.

#include "tools/devserver/tests/devserver_client.h"

#include <gtest/gtest.h>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

TEST(DevserverMail, TheDemoTicketSignsInToTheDemoMailbox) {
    auto servers = std::make_unique<devserver::DemoServers>();
    QString error;
    ASSERT_TRUE(servers->start(devserver_tests::workspacePath(), QStringLiteral("mail-password"), false, error)) << error.toStdString();
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), QStringLiteral("mail-password")).status, 200);
    DevClient office(*servers);
    office.token = client.token;
    const QUrl revave = office.bases["ZELTO_REVAVE_BASE"];
    const QUrl mail = office.bases["ZELTO_MAIL_BASE"];
    ASSERT_TRUE(mail.isValid());

    const Answer ticket = office.postJson(revave.resolved(QUrl(QStringLiteral("api/mobile/zelto_mail.php"))), Json{{"action", "webmail_ticket"}});
    const std::string ott = ticket.json().value("ott", std::string());
    ASSERT_EQ(ott.rfind("demo-ott-", 0), 0u) << ticket.body.toStdString();

    DevClient reader(*servers);
    const QUrl exchange = mail.resolved(QUrl(QStringLiteral("api/mobile/v1/auth/sso/exchange")));
    const Answer signedIn = reader.postJson(exchange, Json{{"ott", ott}, {"deviceId", "zelto-windows-00"}});
    const std::string token = signedIn.json().value("token", std::string());
    ASSERT_FALSE(token.empty()) << signedIn.body.toStdString();
    // A ticket works once; another kind of ticket never.
    EXPECT_EQ(reader.postJson(exchange, Json{{"ott", ott}}).status, 401);
    EXPECT_EQ(reader.postJson(exchange, Json{{"ott", "ott-1"}}).status, 401);

    reader.token = QByteArray::fromStdString(token);
    const Answer me = reader.get(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/me"))));
    EXPECT_EQ(me.json().value("email", std::string()), "demo@zelto.test");
    const Answer meta = reader.get(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/meta"))));
    EXPECT_EQ(meta.json()["brand"].value("accent", std::string()), "#142a44");
    EXPECT_EQ(reader.postJson(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/auth/logout"))), Json::object()).status, 200);
    EXPECT_EQ(reader.get(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/me")))).status, 401);
}

} // namespace
