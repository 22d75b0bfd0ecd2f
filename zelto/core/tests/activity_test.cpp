/*
 * Plays realtime events into the chat engine and checks the per-conversation lists of running
 * activities it publishes: who is listed, in which phase, with which text and until when. Time is
 * the fake clock's, so lifetimes are tested to the millisecond: an entry carries expiresAt, and
 * the check that drops it runs 100 ms later. The engine is one shared instance, hence the resets
 * around each test. The last tests cover the phase handed over when a conversation is opened and
 * the patches that events make to loaded messages.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/activity.h"
#include "zelto/core/chat_controller.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// Live activity on the fake clock, fed through the realtime entry point as
// the server sends it; the signed-in user is 7. Syncs are recorded, not sent.
class ActivityTest : public ApiFixture {
protected:
    static constexpr qint64 kConv = 5;

    // The seam goes in after the reset and before signing in, so syncs started from here on are
    // recorded. listen() does not report the current value: a later test still expects published
    // to be 0 after ignored events.
    void SetUp() override {
        ApiFixture::SetUp();
        engine().resetForTesting();
        engine().seams.syncConversation = [this](qint64 id, bool) -> QCoro::Task<void> {
            syncs << id;
            co_return;
        };
        signIn();
        sub = engine().activities.listen([this](const auto &) { ++published; });
    }
    // The listener captures this fixture while the engine outlives it, so the subscription goes
    // first, before the reset and the base class's teardown.
    void TearDown() override {
        sub.reset();
        engine().resetForTesting();
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }
    qint64 wallMs() const { return clock.wallMicros() / 1000; }

    void event(Json e) { engine().onRealtime(e); }
    // Sends the user id as text where chunk() sends a number; the engine has to read both. Keys in
    // extra overwrite the defaults in data.
    static Json typing(qint64 user, const char *phase = "typing", Json extra = Json::object()) {
        Json data{{"user_id", std::to_string(user)}, {"phase", phase}};
        for (const auto &[k, v] : extra.items()) data[k] = v;
        return Json{{"type", "typing"}, {"conversation_id", kConv}, {"data", data}};
    }
    // The conversation stands under "stream_conversation_id" here, and text is the whole draft so
    // far, not the piece added since the last chunk.
    static Json chunk(qint64 user, const char *text) {
        return Json{{"type", "agent_stream"}, {"stream_conversation_id", kConv},
                    {"data", {{"user_id", user}, {"text", text}, {"user_name", "Helper"}}}};
    }
    // Null when the user has no entry. The pointer belongs to the map published at the time of the
    // call, so look the entry up again after an event and copy what must outlast it.
    const Activity *entry(qint64 user) const { return activity::find(engine().activities.value(), kConv, user); }
    QList<qint64> users() const {
        QList<qint64> out;
        for (const Activity &a : engine().activities.value().value(kConv)) out << a.userId;
        return out;
    }

    framework::Subscription sub;
    int published = 0;
    QList<qint64> syncs;
};

// With the first event at 0 ms, the second comes at 4000 and moves the end to 10000, checked at
// 10100. The steps stop at 6200, past the first event's check, then at 10099 and 10100, on either
// side of the removal.
TEST_F(ActivityTest, TypingRefreshedKeepsItsLastLifetimeAndStaleTimersDoNothing) {
    event(typing(9));
    advance(4000ms);
    const qint64 second = wallMs();
    event(typing(9));
    EXPECT_EQ(entry(9)->expiresAt, second + 6000);
    advance(2200ms);  // the first event's check (6 100 ms) found another expiresAt
    ASSERT_NE(entry(9), nullptr);
    advance(3899ms);
    ASSERT_NE(entry(9), nullptr);
    advance(1ms);  // 6 100 ms after the second event
    EXPECT_EQ(entry(9), nullptr);
    EXPECT_FALSE(engine().activities.value().contains(kConv));  // an empty list loses its key
}

TEST_F(ActivityTest, PhasesReadTheirFieldsAndFallBack) {
    // The first event below carries no name or avatar, so both must come from this contact.
    engine().contacts.force({ChatUser::fromJson(Json{{"id", 11}, {"name", "Known"}, {"avatar_url", "/a/11.png"}})});
    const qint64 eta = wallMs() + 600000;
    // The phase and the label keys are lowercased and label texts trimmed; the blank "en" label is
    // dropped, the number 3 becomes the text "3", and "1" reads as true.
    event(typing(11, "Thinking", {{"eta_at", eta}, {"is_agent", "1"}, {"labels", {{"PT", " pensando "}, {"en", " "}, {"ja", 3}}},
                                  {"meta", {{"step", 2}}}}));
    const Activity *a = entry(11);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->phase, "thinking");
    EXPECT_EQ(a->userName, "Known");
    EXPECT_EQ(a->userAvatarUrl, "/a/11.png");
    EXPECT_TRUE(a->isAgent);
    EXPECT_EQ(a->labels, (QMap<QString, QString>{{"pt", "pensando"}, {"ja", "3"}}));
    EXPECT_EQ(a->meta, (Json{{"step", 2}}));
    EXPECT_EQ(a->etaAt, eta);
    EXPECT_EQ(a->expiresAt, eta + 120000);  // later than 200 s from now
    const qint64 started = a->startedAt;
    EXPECT_EQ(started, wallMs());

    // Same phase without "started_at" keeps the start; another phase restarts it; unknown phases are typing.
    advance(1000ms);
    // A name in the event wins over the contact's. Without "eta_at" the end falls back to 200 s
    // from now; the earlier expected time no longer counts.
    event(typing(11, "thinking", {{"user_name", "Agent K"}}));
    EXPECT_EQ(entry(11)->startedAt, started);
    EXPECT_EQ(entry(11)->userName, "Agent K");
    EXPECT_EQ(entry(11)->expiresAt, wallMs() + 200000);
    advance(1000ms);
    event(typing(11, "searching"));
    EXPECT_EQ(entry(11)->startedAt, wallMs());
    EXPECT_EQ(entry(11)->userName, "Agent K");  // the previous entry's name
    event(typing(11, "juggling"));
    EXPECT_EQ(entry(11)->phase, "typing");
    EXPECT_EQ(entry(11)->expiresAt, wallMs() + 6000);

    // The thinking entry with an expected end stays until two minutes after it.
    event(typing(12, "thinking", {{"eta_at", wallMs() + 600000}}));
    // The end lies at 600000 + 120000 = 720000 ms, and the entry is still there at that very
    // moment; the check 100 ms later removes it.
    advance(720000ms);
    ASSERT_NE(entry(12), nullptr);
    advance(100ms);
    EXPECT_EQ(entry(12), nullptr);
}

TEST_F(ActivityTest, EventsWithoutAUserOrAboutMeChangeNothing) {
    // In order: no user, the signed-in user, an id that is not a number, the user's own stream, a
    // blank draft, and a stream without a user.
    const Json none[] = {
        Json{{"type", "typing"}, {"conversation_id", kConv}, {"data", {{"phase", "typing"}}}},
        typing(7),
        Json{{"type", "typing"}, {"conversation_id", kConv}, {"data", {{"user_id", "9x"}}}},
        chunk(7, "mine"),
        chunk(9, "  "),
        Json{{"type", "agent_stream"}, {"stream_conversation_id", kConv}, {"data", {{"text", "who"}}}},
    };
    for (const Json &e : none) event(e);
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(engine().activities.value().isEmpty());

    // The top level counts when "data" has no text for a key.
    event(Json{{"type", "user_typing"}, {"conversation_id", kConv}, {"user_id", "9"}, {"state", "start"}, {"data", {{"state", ""}}}});
    EXPECT_NE(entry(9), nullptr);
    // The state is compared without regard to case, and the stop removes the entry at once,
    // without waiting for a timer.
    event(Json{{"type", "user_typing"}, {"conversation_id", kConv}, {"data", {{"user_id", "9"}, {"state", "STOP"}}}});
    EXPECT_EQ(entry(9), nullptr);
}

TEST_F(ActivityTest, EntriesKeepTheirPlacesAndEveryChangePublishesANewMap) {
    event(typing(9));
    event(typing(10));
    event(typing(11));
    const auto before = engine().activities.value();
    // The changed entry is replaced at its index; removing and appending it would give 9, 11, 10.
    event(typing(10, "recording"));
    EXPECT_EQ(users(), (QList<qint64>{9, 10, 11}));
    EXPECT_EQ(entry(10)->phase, "recording");
    EXPECT_EQ(before.value(kConv)[1].phase, "typing");  // the published map was not changed in place
    EXPECT_EQ(published, 4);
    engine().clearActivity(kConv, 99);  // nothing removed, still published
    EXPECT_EQ(published, 5);
}

TEST_F(ActivityTest, StreamedDraftGrowsEndsLingersAndIgnoresLateChunks) {
    // The server's own start, 5 s back, must survive the chunks, which carry no start.
    event(typing(20, "writing", {{"started_at", wallMs() - 5000}}));
    const qint64 started = entry(20)->startedAt;
    event(chunk(20, "Hel"));
    event(chunk(20, "Hello wor"));
    const Activity *a = entry(20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "Hello wor");
    EXPECT_EQ(a->phase, "writing");
    EXPECT_TRUE(a->isAgent);
    EXPECT_EQ(a->startedAt, started);
    EXPECT_EQ(a->userName, "Helper");

    // A new message from the agent ends the draft; it stays 5 s, later chunks are ignored.
    event(Json{{"type", "message_created"}, {"conversation_id", kConv}, {"sender_id", 20}});
    testing_support::pumpEvents();
    EXPECT_EQ(syncs, QList<qint64>{kConv});
    ASSERT_TRUE(entry(20) && entry(20)->ended);
    const qint64 endedAt = wallMs();
    EXPECT_EQ(entry(20)->expiresAt, endedAt + 5000);
    advance(3000ms);
    // Neither the late chunk nor the stop may touch an ended draft: text and end stay as they
    // were. The removal is due at 5000 + 100 ms, that is 3000 + 2099 + 1 after the end.
    event(chunk(20, "Hello world, more"));
    event(Json{{"type", "typing"}, {"conversation_id", kConv}, {"data", {{"user_id", "20"}, {"state", "stop"}}}});
    EXPECT_EQ(entry(20)->text, "Hello wor");
    EXPECT_EQ(entry(20)->expiresAt, endedAt + 5000);
    advance(2099ms);
    ASSERT_NE(entry(20), nullptr);
    advance(1ms);
    EXPECT_EQ(entry(20), nullptr);

    // A draft that never ends goes 200 100 ms after its last chunk; plain activity goes at once on a stop.
    event(chunk(21, "draft"));
    advance(200099ms);
    ASSERT_NE(entry(21), nullptr);
    advance(1ms);
    EXPECT_EQ(entry(21), nullptr);
    event(typing(22, "thinking"));
    // User 22 has no draft text, so the message removes the entry directly; the sender id is text
    // here and a number above.
    event(Json{{"type", "message_created"}, {"conversation_id", kConv}, {"sender_id", "22"}});
    EXPECT_EQ(entry(22), nullptr);
}

TEST_F(ActivityTest, AnOpenedConversationRestoresItsRunningPhase) {
    struct Case {
        const char *name;
        Json phase;
        qint64 startedAgoMs;  // -1: no entry expected
        qint64 lifetimeFromNowMs;
    };
    const qint64 now = wallMs();
    // An entry ends 200 s after its start but at least 30 s from now: started 190 s ago, it would
    // have 10 s left and gets 30; started 10 s ago, it keeps 190. A "user_id" of 0 is passed over
    // for "agent_uid".
    const Case cases[] = {
        {"started long ago: 30 s from now", Json{{"phase", "drawing"}, {"agent_uid", 30}, {"started_at", now - 190000}}, 190000, 30000},
        {"recent: 200 s from its start", Json{{"phase", "drawing"}, {"user_id", 0}, {"agent_uid", "31"}, {"started_at", now - 10000}}, 10000, 190000},
        {"no phase", Json{{"agent_uid", 32}}, -1, 0},
        {"not an object", Json::array({1}), -1, 0},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty engine, or the entry of the case before would still be
        // listed. The clock stands still, so now holds for all of them.
        engine().resetForTesting();
        engine().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        engine().applyOpen(kConv, Json{{"messages", Json::array()}, {"active_phase", c.phase}}, false);
        const auto list = engine().activities.value().value(kConv);
        if (c.startedAgoMs < 0) {
            EXPECT_TRUE(list.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(list.size(), 1) << c.name;
        EXPECT_EQ(list[0].startedAt, now - c.startedAgoMs) << c.name;
        EXPECT_EQ(list[0].expiresAt, now + c.lifetimeFromNowMs) << c.name;
        // The payloads do not say "is_agent": a restored phase counts as an agent's unless it
        // states otherwise, as the false below does.
        EXPECT_TRUE(list[0].isAgent) << c.name;
    }
    const auto normal = activePhaseEvent(Json{{"phase", "image"}, {"user_name", ""}, {"agent_name", "Painter"}, {"is_agent", false}});
    ASSERT_TRUE(normal);
    EXPECT_EQ((*normal)["user_name"], "Painter");
    EXPECT_EQ((*normal)["is_agent"], false);
}

TEST_F(ActivityTest, PatchesReachOnlyLoadedMessages) {
    const Json m{{"id", 40}, {"body", "old body"}, {"created_at", "2026-01-01 09:00:00"}};
    engine().messagesFor(kConv)->force({Message::fromJson(m, kConv)});
    const Json rich{{"rev", 2}, {"blocks", Json::array({{{"type", "progress"}}})}};
    event(Json{{"type", "message_blocks_updated"}, {"conversation_id", kConv}, {"message_id", 40}, {"rich", rich}});
    Message now = engine().messagesFor(kConv)->value().front();
    EXPECT_EQ(now.body, "old body");
    EXPECT_EQ(now.richRev(), 2);
    // The same revision is sent again with a body: the body is taken over, while the event above
    // without one left it alone.
    event(Json{{"type", "message_blocks_updated"}, {"conversation_id", kConv}, {"message_id", 40}, {"rich", rich}, {"body", "new"}});
    EXPECT_EQ(engine().messagesFor(kConv)->value().front().body, "new");
    event(Json{{"type", "message_media_updated"}, {"conversation_id", kConv},
               {"data", {{"message_id", 40}, {"attachment_media", {{"status", "ready"}, {"poster_url", "/p.jpg"}}}}}});
    now = engine().messagesFor(kConv)->value().front();
    ASSERT_TRUE(AttachmentMedia::fromJson(now.attachmentMediaRaw));
    EXPECT_EQ(AttachmentMedia::fromJson(now.attachmentMediaRaw)->posterUrl, "/p.jpg");

    // Unknown message, unloaded conversation, empty payloads: nothing is created or changed.
    const QList<Message> before = engine().messagesFor(kConv)->value();
    // In order: an unknown id, an empty payload whose body must be ignored too, the id 0, and a
    // conversation whose messages were not loaded.
    engine().applyRichBlocks(kConv, 41, rich, QStringLiteral("x"));
    engine().applyRichBlocks(kConv, 40, Json::object(), QStringLiteral("x"));
    engine().applyAttachmentMedia(kConv, 0, Json{{"status", "x"}});
    engine().applyAttachmentMedia(99, 40, Json{{"status", "x"}});
    EXPECT_EQ(engine().messagesFor(kConv)->value(), before);
    EXPECT_FALSE(engine().hasMessageList(99));
}

} // namespace
} // namespace zelto::test
