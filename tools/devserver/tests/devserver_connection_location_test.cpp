// The demo's connection location as the client's actions see it: the company
// policy with its notice, a ping that becomes the last record, the history's
// pages adding up to what the facets count, and the team with its rules.

#include "tools/devserver/tests/devserver_client.h"

#include "tools/devserver/demo_location_history.h"

#include "framework/clock.h"

namespace devserver_tests {
namespace {

// Checks the connection location actions end to end: a client signs in to freshly started demo
// servers and reads JSON answers over HTTP. Pings change the last record that location_prefs
// returns, the history is followed page by page through the fields in "next", and the admin action
// changes the rules that the team answer repeats. Each test gets its own servers, client and fake
// clock. The clock is installed before the servers start and taken out again in TearDown.
const QString kConnectionPassword = QStringLiteral("connection-password");

class DevserverConnectionLocation : public ::testing::Test {
protected:
    void SetUp() override {
        framework::Clock::install(&clock);
        QString error;
        // These checks stop SetUp at the first failure, so a test body does not run against
        // servers that did not start or a client that is not signed in.
        ASSERT_TRUE(servers.start(workspacePath(), kConnectionPassword, false, error)) << error.toStdString();
        client = std::make_unique<DevClient>(servers);
        ASSERT_EQ(client->signIn(servers.services().email(), kConnectionPassword).status, 200);
    }
    void TearDown() override {
        client.reset();
        // Drops the installed pointer to the fixture's clock before that member is destroyed.
        framework::Clock::install(nullptr);
    }

    // Members are destroyed in reverse order, so the clock outlives the servers that ran under it.
    framework::FakeClock clock;
    devserver::DemoServers servers;
    std::unique_ptr<DevClient> client;
};

TEST_F(DevserverConnectionLocation, PolicyPingAndNoticeAsTheServiceReadsThem) {
    // The acknowledgement is set through a free function, not through the client, so the test
    // begins with an open notice whatever ran before it.
    devserver::setDemoLocationNoticeAcknowledged(false);
    Json prefs = client->chat(QStringLiteral("location_prefs")).json();
    EXPECT_EQ(prefs["policy"], "company");
    EXPECT_EQ(prefs["interval_min"], 15);
    EXPECT_TRUE(prefs["notice_ack_at"].is_null()) << "the notice is still to be acknowledged";
    EXPECT_TRUE(prefs["can_view_team"].get<bool>());

    client->chat(QStringLiteral("location_notice_ack"));
    const Json ping = client->chat(QStringLiteral("location_ping"),
                                   {{"lat", "35.6590"}, {"lng", "139.7010"}, {"accuracy", "18.0"}, {"reason", "open"}})
                          .json();
    // The interval of 15 minutes from the policy comes back in seconds: 15 * 60 = 900.
    EXPECT_EQ(ping["next_in_s"], 900);
    prefs = client->chat(QStringLiteral("location_prefs")).json();
    EXPECT_TRUE(prefs["notice_ack_at"].is_string());
    // The place name is worked out by the demo, since the ping sent only coordinates.
    EXPECT_EQ(prefs["last"]["place_en"], "Shibuya, Tokyo, Japan") << prefs["last"].dump();
    EXPECT_EQ(prefs["last"]["accuracy_m"], 18);
    // Without a position the record holds only the connection.
    client->chat(QStringLiteral("location_ping"), {{"source", "ip"}, {"reason", "interval"}});
    EXPECT_EQ(client->chat(QStringLiteral("location_prefs")).json()["last"]["source"], "ip");
}

TEST_F(DevserverConnectionLocation, HistoryPagesAddUpToTheFacetsAndFiltersNarrowThem) {
    // The empty string is the run without a platform filter; the second run must satisfy the same
    // sums with fewer records allowed in.
    for (const char *platform : {"", "android"}) {
        SCOPED_TRACE(platform);
        QList<QPair<QString, QString>> fields{{"period", "30d"}, {"ui_lang", "en"}};
        if (*platform) fields.append({"platform", QString::fromLatin1(platform)});
        int records = 0, pages = 0, facetTotal = -1;
        std::string lastDate;
        for (;;) {
            const Json page = client->chat(QStringLiteral("location_history_days"), fields).json();
            ASSERT_TRUE(page["ok"].get<bool>());
            // The facets are read from the first page only, and -1 marks that this is still to be
            // done. Without a filter the counts of all platforms are added; with one, only the
            // matching platform's count, because the facets go on listing the others.
            if (facetTotal < 0) {
                facetTotal = 0;
                for (const Json &f : page["facets"]["platforms"])
                    if (!*platform || f["id"] == platform) facetTotal += f["count"].get<int>();
                EXPECT_GE(page["facets"]["platforms"].size(), 2u);
                EXPECT_GE(page["facets"]["apps"].size(), 2u);
            }
            for (const Json &day : page["days"]) {
                // An equal date is allowed, so a day may continue on the next page.
                EXPECT_TRUE(lastDate.empty() || day["date"].get<std::string>() <= lastDate) << "days run newest first";
                lastDate = day["date"].get<std::string>();
                int inGroups = 0;
                for (const Json &g : day["groups"]) {
                    inGroups += g["count"].get<int>();
                    EXPECT_EQ(g["items"].size(), std::size_t(g["count"].get<int>()));
                    if (*platform) EXPECT_EQ(g["platforms"], Json::array({platform}));
                }
                // The totals are checked at each level: items against their group, groups against
                // their day, and in the end all days against the facets.
                EXPECT_EQ(inGroups, day["count"].get<int>());
                records += inGroups;
            }
            ++pages;
            if (!page["next"].is_object()) break;
            for (const auto &[key, value] : page["next"].items()) {
                // The old value of a cursor field has to go first, or the second round would send
                // the same key twice. The filter fields stay as they are.
                fields.removeIf([&](const auto &f) { return f.first == QString::fromStdString(key); });
                // dump() writes a number as its plain digits, ready to be a form value; a string
                // would keep its quotes.
                fields.append({QString::fromStdString(key), QString::fromStdString(value.dump())});
            }
        }
        EXPECT_EQ(records, facetTotal);
        EXPECT_GT(pages, 1);
    }
}

TEST_F(DevserverConnectionLocation, TheTeamAndTheCompanyRules) {
    const Json team = client->chat(QStringLiteral("location_team")).json();
    ASSERT_EQ(team["items"].size(), 5u);
    int stale = 0, twoDevices = 0, withoutPin = 0;
    for (const Json &p : team["items"]) {
        // Members without devices, or devices without a stale mark, fall back to an empty list or
        // false, so they add nothing.
        for (const Json &d : p.value("devices", Json::array())) stale += d.value("stale", false) ? 1 : 0;
        twoDevices += p.value("devices", Json::array()).size() == 2 ? 1 : 0;
        withoutPin += p.contains("pin") ? 0 : 1;
    }
    EXPECT_EQ(stale, 1);
    EXPECT_EQ(twoDevices, 1);
    EXPECT_EQ(withoutPin, 2);
    // The server keeps the rules within its bounds and answers with what it kept.
    const Json saved = client->chat(QStringLiteral("location_admin_save"), {{"interval_min", "2"}, {"retention_days", "1000"}}).json();
    // Values out of range are moved to the nearest bound, not refused: 2 minutes becomes 5, and
    // 1000 days become 365.
    EXPECT_EQ(saved["interval_min"], 5);
    EXPECT_EQ(saved["retention_days"], 365);
    EXPECT_EQ(client->chat(QStringLiteral("location_team")).json()["interval_min"], 5);
    // The interval goes back to the 15 minutes that the policy test expects, so no changed
    // interval is left behind.
    client->chat(QStringLiteral("location_admin_save"), {{"interval_min", "15"}, {"retention_days", "45"}});
}

} // namespace
} // namespace devserver_tests
