// The call-history record rules: how a record reads, how runs of calls fold
// into rows, and the server's permission to start calls.

#include "zelto/calls/call_history.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Feeds literal JSON to the call-history functions and compares the results with values written
// beside each input. Single records go through rec into a CallRecord, while lists and server
// replies go to the free functions that group, filter or read them. Nearly all of this depends on
// the input alone. The display texts also depend on the app language and the time zone, both
// process-wide, so that test pins the two before it reads any text.
CallRecord rec(Json map) { return CallRecord(std::move(map)); }

TEST(CallRecordTest, MissedAndCallableFollowTheirFields) {
    struct Case {
        const char *name;
        Json map;
        bool missed, canCall;
    };
    // When present, can_call overrides everything else: "1" makes even a group without a
    // conversation callable. Without it, a record needs a non-zero conversation, must not be a
    // group and must not come from the phone. Either sign of a missed call is enough, so
    // missed=false with the disposition "missed" still counts as missed.
    const Case cases[] = {
        {"a person with a conversation", {{"conversation_id", 7}}, false, true},
        {"no conversation", {{"conversation_id", 0}}, false, false},
        {"a group", {{"conversation_id", 7}, {"is_group", true}}, false, false},
        {"a phone record", {{"conversation_id", 7}, {"source", "phone"}}, false, false},
        {"the server says no", {{"conversation_id", 7}, {"can_call", false}}, false, false},
        {"the server says yes to a group", {{"is_group", true}, {"can_call", "1"}}, false, true},
        {"missed by disposition", {{"missed", false}, {"disposition", "missed"}, {"conversation_id", "7"}}, true, true},
        {"missed by flag", {{"missed", 1}, {"disposition", "incoming"}}, true, false},
        {"every field malformed", {{"id", Json::array()}, {"conversation_id", "x"}, {"missed", "maybe"}}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CallRecord r = rec(c.map);
        EXPECT_EQ(r.missed(), c.missed);
        EXPECT_EQ(r.canCall(), c.canCall);
    }
    // Not a map at all: an empty record that never fails.
    const CallRecord none(Json::array({1, 2}));
    EXPECT_EQ(none.id(), 0);
    EXPECT_EQ(none.name(), "");
    EXPECT_FALSE(none.canCall());
}

TEST(CallRecordTest, RunsOfTheSamePartyFoldIntoOneGroup) {
    const auto party = [](qint64 id, qint64 conversation, qint64 peer, const char *source = "zelto") {
        return rec(Json{{"id", id}, {"conversation_id", conversation}, {"peer_user_id", peer}, {"source", source}});
    };
    struct Case {
        const char *name;
        QList<CallRecord> records;
        QList<QList<qint64>> groups;  // ids per group
    };
    // Only neighbours fold: in A A B A the last A gets its own group although it matches the first
    // two. The source is part of the match, and a conversation id of "5" equals 5.
    const Case cases[] = {
        {"none", {}, {}},
        {"A A B A", {party(1, 5, 1), party(2, 5, 1), party(3, 6, 2), party(4, 5, 1)}, {{1, 2}, {3}, {4}}},
        {"phone and this system apart", {party(1, 5, 1, "phone"), party(2, 5, 1), party(3, 5, 1)}, {{1}, {2, 3}}},
        {"ids as text", {rec(Json{{"id", 1}, {"conversation_id", "5"}}), rec(Json{{"id", 2}, {"conversation_id", 5}})}, {{1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QList<qint64>> got;
        // Comparing nested id lists checks the order of the groups and the order inside each group
        // as well as the membership.
        for (const QList<CallRecord> &g : groupConsecutiveCalls(c.records)) {
            QList<qint64> ids;
            for (const CallRecord &r : g) ids << r.id();
            got << ids;
        }
        EXPECT_EQ(got, c.groups);
    }
}

TEST(CallRecordTest, StartCallPermissionAndItemsOfAReply) {
    struct Case {
        Json reply;
        bool allowed;
    };
    // Only an explicit refusal denies: a missing key, or a reply that is not even an object,
    // leaves calling allowed.
    const Case cases[] = {
        {Json::object(), true},
        {{{"can_start_call", "0"}}, false},
        {{{"can_start_call", false}}, false},
        {{{"can_start_call", 1}}, true},
        {Json::array(), true},
    };
    for (const Case &c : cases) EXPECT_EQ(callHistoryCanStartCall(c.reply), c.allowed) << c.reply.dump();

    // Entries that are not objects are dropped instead of becoming empty records, so five entries
    // yield two, still in their order.
    const QList<CallRecord> items = callRecordsOf(Json{{"items", Json::array({Json{{"id", 3}}, 4, "x", nullptr, Json{{"id", 5}}})}});
    // Stops the test here on a wrong size, since the indexing below would run past a shorter list.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id(), 3);
    EXPECT_EQ(items[1].id(), 5);
    EXPECT_TRUE(callRecordsOf(Json{{"items", "none"}}).isEmpty());
}

class CallTextsTest : public LanguageRestoringTest {};

TEST_F(CallTextsTest, DurationDateAndKindRead) {
    AppLang::code().set(QStringLiteral("en"));
    // Dates are shown in local time, so the expected strings hold only in a fixed zone; 09:05 at
    // +09:00 is 00:05 in UTC.
    testing_support::ScopedTz tz("UTC");
    struct Case {
        Json map;
        const char *duration, *date, *kind;
    };
    // Minutes do not roll over into hours: 3725 s is 62 * 60 + 5, shown as 62:05. A missing
    // duration counts as zero, a missing mode reads as voice, and a start time that cannot be
    // parsed is shown as it came.
    const Case cases[] = {
        {{{"duration_seconds", 3725}, {"started_at", "2026-12-01T09:05:00Z"}, {"disposition", "incoming"}},
         "Duration: 62:05", "01/12/2026 09:05", "Incoming · Voice"},
        {{{"duration_seconds", 9}, {"started_at", "2026-12-01T09:05:00+09:00"}, {"disposition", "missed"}, {"mode", "video"}},
         "Duration: 0:09", "01/12/2026 00:05", "Missed · Video"},
        {{{"started_at", "yesterday"}, {"disposition", "outgoing"}, {"source", "phone"}}, "Duration: 0:00", "yesterday",
         "Outgoing · Voice · Phone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map.dump());
        const CallRecord r = rec(c.map);
        EXPECT_EQ(callDurationText(r), QString::fromUtf8(c.duration));
        EXPECT_EQ(callDateText(r), QString::fromUtf8(c.date));
        EXPECT_EQ(callKindText(r, true), QString::fromUtf8(c.kind));
    }
}

} // namespace
} // namespace zelto::test
