/*
 * Checks the generated data messages and the live chart data by calling DemoRich directly, without
 * a server or a client. The first test builds the same messages at three points of progress and
 * looks up blocks in them by id. The second uses up the live request allowance of one block, which
 * is shared static state, so it resets the counts before and after.
 */
#include "tools/devserver/demo_rich.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

// Gives a JSON null when no block has the id, so a missing block fails the comparison made on it.
// Every message visited must have rich.blocks, since reading a missing key of a const value is
// undefined.
Json blockOf(const Json &messages, const char *id) {
    for (const Json &m : messages)
        for (const Json &b : m["rich"]["blocks"])
            if (b.value("id", "") == id) return b;
    return nullptr;
}

TEST(DevserverRichData, TheProgressAdvancesAndEachStepIsANewRevision) {
    const Json start = DemoRich::dataMessages(1, "2026-12-16 10:00:00", 0, QStringLiteral("http://127.0.0.1:1/"));
    const Json later = DemoRich::dataMessages(1, "2026-12-16 10:00:00", 70, QStringLiteral("http://127.0.0.1:1/"));
    const Json end = DemoRich::dataMessages(1, "2026-12-16 10:00:00", 400, QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_EQ(blockOf(start, "import")["pct"], 35);
    EXPECT_EQ(blockOf(later, "import")["pct"], 70);
    EXPECT_EQ(blockOf(end, "import")["state"], "done");
    EXPECT_NE(start[0]["rich"]["rev"], later[0]["rich"]["rev"]);
    // one chart of each kind, a live one, a table and slides on the server's address
    for (const char *id : {"orders", "regions", "stock", "visits", "channels", "products", "live-orders", "customers", "catalogue"})
        EXPECT_FALSE(blockOf(start, id).is_null()) << id;
    EXPECT_TRUE(blockOf(start, "live-orders")["live"].is_object());
    EXPECT_EQ(blockOf(start, "catalogue")["slides"][0]["image_url"], "http://127.0.0.1:1/demo/rich/bracket-poster.jpg");
}

TEST(DevserverRichData, LiveDataChangeOnEachRequestThenEnd) {
    DemoRich::resetForTesting();
    const Json first = DemoRich::liveData(933110, QStringLiteral("live-orders"), 1000);
    const Json second = DemoRich::liveData(933110, QStringLiteral("live-orders"), 1010);
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(first["updated_at"], 1000);
    EXPECT_NE(first["series"], second["series"]);
    // Two requests are already spent, so counting from 2 brings the total to exactly
    // kLiveRequests. With a limit of 5, for example, the loop would make three more, and the next
    // request is the first one refused.
    for (int i = 2; i < DemoRich::kLiveRequests; ++i) EXPECT_EQ(DemoRich::liveData(933110, QStringLiteral("live-orders"), 1).value("ok", false), true);
    EXPECT_EQ(DemoRich::liveData(933110, QStringLiteral("live-orders"), 1), (Json{{"ok", false}, {"error", "live_ended"}}));
    // another block counts on its own
    EXPECT_EQ(DemoRich::liveData(933111, QStringLiteral("live-orders"), 1)["ok"], true);
    DemoRich::resetForTesting();
}

} // namespace
} // namespace devserver
