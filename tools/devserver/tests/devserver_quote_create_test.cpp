// The demo's new-quote form on the devserver: the rule and units, the client
// search, a preview priced from the draft with the demo rule, a refused
// create, and a created quote that heads the quotes module's list.

#include "tools/devserver/tests/devserver_client.h"

using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// The fixture starts the demo servers first and builds the client from them afterwards. A failed
// ASSERT_TRUE in SetUp skips the test body, so the body never uses an unset client.
class DevserverQuoteCreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("quote-password"), false, error))
            << error.toStdString();
        client.emplace(servers);
    }
    QUrl at(const QString &pathAndQuery) const { return client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(pathAndQuery)); }

    // Declared before the client, so on teardown the client is destroyed first, while the servers
    // still exist.
    devserver::DemoServers servers;
    std::optional<DevClient> client;
};

TEST_F(DevserverQuoteCreateTest, TheFormPricesTheDraftAndACreatedQuoteJoinsTheList) {
    const QUrl path = at(QStringLiteral("api/mobile/quote_create.php"));
    // This has to run before the sign-in, because it shows that the form is refused without a
    // session.
    EXPECT_EQ(client->get(at(QStringLiteral("api/mobile/quote_create.php?action=form&ui_lang=en"))).status, 401);
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("quote-password")).status, 200);

    const Json form = client->get(at(QStringLiteral("api/mobile/quote_create.php?action=form&ui_lang=en"))).json();
    EXPECT_GT(form["rule"]["margin_percent"].get<double>(), 0);
    EXPECT_EQ(form["rule"]["hour_rates"].size(), 2u);
    EXPECT_FALSE(form["units"].empty());
    const Json clients = client->get(at(QStringLiteral("api/mobile/quote_create.php?action=clients&q=kato"))).json();
    // An assertion rather than an expectation, since the next line indexes the first item.
    ASSERT_EQ(clients["items"].size(), 1u);
    EXPECT_EQ(clients["items"][0]["name"], "Kato Steel");

    // 1,5 × ¥1,000 of material, 10 % on it, 60 minutes at ¥4,500 an hour, 10 % tax.
    const Json items = Json::array({Json{{"name", "Plate"}, {"quantity", "1,5"}, {"unit", "pc"}, {"unit_price", "1000"}, {"minutes", "60"}, {"notes", ""}},
                                    Json{{"name", ""}, {"quantity", "9"}, {"unit_price", "999"}}});
    // Material is 1.5 × 1000 = 1500, margin 150 and labor 4500, which makes 6150; tax adds 615,
    // giving 6765. The nameless second row is left out, or its 9 × 999 would add 8991 to the
    // material.
    const Json preview = client->postJson(path, Json{{"action", "preview"}, {"margin_percent", "10"}, {"hour_rate", "4500"}, {"items", items}}).json();
    EXPECT_EQ(preview["pricing"]["material"], 1500);
    EXPECT_EQ(preview["pricing"]["margin_total"], 150);
    EXPECT_EQ(preview["pricing"]["labor"], 4500);
    EXPECT_EQ(preview["pricing"]["total"], 6765);

    EXPECT_EQ(client->postJson(path, Json{{"action", "create"}, {"title", ""}, {"items", items}}).json()["ok"], false);
    // The same two rows are sent again, and item_count must be 1 because the nameless one is not
    // stored. The client is given only by id 11, so the name found in the list below was looked up
    // by the server.
    const Json created = client->postJson(path, Json{{"action", "create"}, {"margin_percent", "10"}, {"hour_rate", "4500"}, {"items", items},
                                                     {"title", "Dock plates"}, {"client_id", 11}})
                             .json();
    ASSERT_EQ(created["ok"], true);
    EXPECT_EQ(created["item_count"], 1);
    const Json list = client->get(at(QStringLiteral("api/mobile/quotes.php?ui_lang=en&page=1&per_page=20"))).json();
    EXPECT_EQ(list["items"][0]["id"], created["id"]);
    EXPECT_EQ(list["items"][0]["client"], "Kato Steel");
}

} // namespace
