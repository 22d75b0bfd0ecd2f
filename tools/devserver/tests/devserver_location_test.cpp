// The demo's location shares as the client's actions see them: a start posts
// the location message, updates and the stop reach the other members as
// "location_update" events, and a share that is over answers "share_ended".

#include "tools/devserver/tests/devserver_client.h"

#include "framework/clock.h"

namespace devserver_tests {
namespace {

// Follows location shares through the chat actions of running demo servers, with a signed-in
// client and, for the live case, a realtime socket. One test starts, moves and stops a share and
// looks for the result in the answers, the conversation and the pushed events. The other covers
// static points, expiry by the clock and refused requests. The socket must be open before the
// share starts, so that it receives the events of every step.
const QString kLocationPassword = QStringLiteral("location-password");

class DevserverLocation : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the servers start, so that the share's end is measured on a clock the
        // test can move.
        framework::Clock::install(&clock);
        QString error;
        ASSERT_TRUE(servers.start(workspacePath(), kLocationPassword, false, error)) << error.toStdString();
        client = std::make_unique<DevClient>(servers);
        ASSERT_EQ(client->signIn(servers.services().email(), kLocationPassword).status, 200);
    }
    void TearDown() override {
        // The client goes first; the clock is then uninstalled, since the fixture destroys it
        // after this method and the installed pointer would dangle.
        client.reset();
        framework::Clock::install(nullptr);
    }
    // Every start sends the same position, conversation and client_msg_id; only the kind and the
    // minutes differ. The minutes are passed as text and not checked here, so a test can send a
    // value the server refuses.
    Answer start(const char *kind, const char *minutes) {
        return client->chat(QStringLiteral("location_share_start"),
                            {{"conversation_id", "101"}, {"kind", kind}, {"duration_min", minutes}, {"platform", "windows"},
                             {"client_msg_id", "app-loc:1:35.68120"}, {"ui_lang", "en"}, {"lat", "35.6812"},
                             {"lng", "139.7671"}, {"accuracy", "8.4"}});
    }

    framework::FakeClock clock;
    devserver::DemoServers servers;
    std::unique_ptr<DevClient> client;
};

TEST_F(DevserverLocation, ALiveShareStartsMovesAndStops) {
    const Json boot = client->chat(QStringLiteral("bootstrap")).json();
    RealtimeListener live;
    live.open(QUrl(QString::fromStdString(boot["realtime"]["url"].get<std::string>())));

    const Json started = start("live", "15").json();
    ASSERT_TRUE(started.value("ok", false)) << started.dump();
    const Json share = started["share"];
    // The id comes as a number but form fields are text, so it is converted once for the later
    // actions.
    const QString id = QString::number(share["share_id"].get<qint64>());
    EXPECT_EQ(share["kind"], "live");
    EXPECT_TRUE(share["active"].get<bool>());
    // The accuracy is given back in whole metres: 8.4 becomes 8.
    EXPECT_EQ(share["accuracy_m"], 8);
    EXPECT_EQ(share["conversation_id"], 101);
    // The location message is in the conversation.
    const Json room = client->chat(QStringLiteral("open_conversation"), {{"conversation_id", "101"}}).json();
    bool found = false;
    // Messages without a media_type count as empty text, and the location is looked up only once
    // the type matches.
    for (const Json &m : room.value("messages", Json::array()))
        found |= m.value("media_type", "") == "location" && m["location"]["share_id"] == share["share_id"];
    EXPECT_TRUE(found);

    const Json moved = client->chat(QStringLiteral("location_share_update"),
                                    {{"share_id", id}, {"lat", "35.6815"}, {"lng", "139.7671"}, {"accuracy", "6.0"}})
                           .json();
    EXPECT_EQ(moved["share"]["lat"], 35.6815);
    const Json listed = client->chat(QStringLiteral("location_conversation"), {{"conversation_id", "101"}}).json();
    // Exactly one entry shows that the move changed the existing share and did not add a second
    // one.
    ASSERT_EQ(listed["shares"].size(), 1u);
    EXPECT_EQ(listed["shares"][0]["lat"], 35.6815);

    EXPECT_FALSE(client->chat(QStringLiteral("location_share_stop"), {{"share_id", id}}).json()["share"]["active"].get<bool>());
    // Start, move and stop have changed the share three times by now, and at least as many events
    // are awaited. They travel over the socket, apart from the HTTP answers, so they may arrive
    // after the stop has returned.
    ASSERT_TRUE(waitUntil([&] { return live.count("location_update") >= 3; }));
    // Looks at the newest event of any type, so the stop's event has to be the last one received.
    EXPECT_FALSE(live.events.back()["data"]["active"].get<bool>());
    const Answer after = client->chat(QStringLiteral("location_share_update"),
                                      {{"share_id", id}, {"lat", "35.6816"}, {"lng", "139.7671"}, {"accuracy", "6.0"}});
    EXPECT_EQ(after.status, 409);
    EXPECT_EQ(after.json()["error"], "share_ended");
    // The refusal still carries the share, so a client can tell which one is over.
    EXPECT_EQ(after.json()["share"]["share_id"], share["share_id"]);
}

TEST_F(DevserverLocation, StaticPointsExpiryAndRefusals) {
    const Json point = start("static", "60").json();
    EXPECT_EQ(point["share"]["kind"], "static");
    // A static point is not active even right after its start, although a duration of 60 minutes
    // was sent.
    EXPECT_FALSE(point["share"]["active"].get<bool>());

    const Json live = start("live", "15").json();
    // One minute past the 15 the share was given. No stop is sent, so the refusal below comes from
    // the expiry alone.
    clock.advance(std::chrono::minutes(16));
    const Answer late = client->chat(QStringLiteral("location_share_update"),
                                     {{"share_id", QString::number(live["share"]["share_id"].get<qint64>())},
                                      {"lat", "35.6"}, {"lng", "139.7"}, {"accuracy", "5"}});
    EXPECT_EQ(late.json()["error"], "share_ended");

    // 600 minutes is refused with 422, not shortened to a permitted length.
    EXPECT_EQ(start("live", "600").status, 422);
    EXPECT_EQ(client->chat(QStringLiteral("location_share_stop"), {{"share_id", "99999"}}).json()["error"], "share_not_found");
    // No coordinates are sent either, so the 404 shows that the unknown conversation decides the
    // answer.
    EXPECT_EQ(client->chat(QStringLiteral("location_share_start"), {{"conversation_id", "424242"}, {"kind", "static"}}).status,
              404);
}

} // namespace
} // namespace devserver_tests
