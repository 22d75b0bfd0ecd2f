/*
 * Checks the shared store of reply modes, first by handing it summaries directly and then through
 * calls to a fake chat server. A summary replaces the global mode and the modes of single
 * conversations; option() combines the server's options with what the conversation itself rules
 * out. Saves change the store at once, and the answer then confirms or undoes that change. Both
 * fixtures empty the store before and after a test, because it outlives them. The server tests run
 * with immediate and with delayed answers, and where calls overlap they wait for each request to
 * arrive so that the order is fixed. The last test covers the translation preferences as well.
 */
#include "zelto/core/reply_mode_prefs.h"

#include "zelto/core/api.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/session.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/tests/engine_ops_test_fixture.h"
#include "zelto/l10n/tests/language_fixture.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

ReplyModePrefs &modes() { return ReplyModePrefs::I(); }

class ReplyModeStoreTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        modes().apply(std::nullopt);
        // Subscribing after the emptying apply() keeps that change out of the count, so `notified`
        // starts at 0 for the test.
        sub = modes().changes().listen([this](std::uint64_t) { ++notified; });
    }
    void TearDown() override {
        // The callback uses `this`, so the subscription ends before the store is emptied again and
        // the fixture goes away.
        sub.reset();
        modes().apply(std::nullopt);
        LanguageRestoringTest::TearDown();
    }
    int notified = 0;
    framework::Subscription sub;
};

TEST_F(ReplyModeStoreTest, AppliesSummaries) {
    // Negative ids such as -2 are valid, while "0" and "abc" are no ids and are dropped, as is
    // "7", whose value is no object. Conversation 6 keeps an entry, but its unknown mode and its
    // null name both become empty strings.
    modes().apply(Json::parse(R"({"global":{"mode":"suggest"},"conversations":{
        "5":{"mode":"agent","set_by_name":"Bea","set_at":"2026-01-10 09:00:00"},
        "6":{"mode":"other","set_by_name":null},
        "-2":{"mode":"manual"}, "0":{"mode":"manual"}, "abc":{"mode":"manual"}, "7":"suggest"}})"));
    // The whole summary gives one notification, not one for each conversation.
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(modes().serverReady());
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest);
    const QMap<qint64, ConvReplyMode> expected{{-2, {"manual", "", ""}},
                                               {5, {"agent", "Bea", "2026-01-10 09:00:00"}},
                                               {6, {"", "", ""}}};
    EXPECT_EQ(modes().conversations(), expected);
    EXPECT_EQ(modes().effective(5), ReplyMode::agent);
    EXPECT_EQ(modes().effective(6), ReplyMode::suggest) << "a mode the client does not know follows the global one";
    EXPECT_EQ(modes().effective(99), ReplyMode::suggest);
    EXPECT_FALSE(modes().followsGlobal(5));
    EXPECT_TRUE(modes().followsGlobal(6));

    // What is no summary changes nothing and tells nobody.
    for (const Json &nothing : {Json::object(), Json("x"), Json::array({1})}) modes().apply(nothing);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest);

    // A summary replaces what was there instead of being merged: this one names no conversations,
    // so the earlier ones are gone.
    modes().apply(Json{{"global", {{"mode", "agent"}}}});
    EXPECT_EQ(modes().globalMode(), ReplyMode::manual) << "the global mode is never agent";
    EXPECT_TRUE(modes().conversations().isEmpty());

    modes().apply(std::nullopt);
    // The three are the first summary, the one above and this reset. The values that are no
    // summary added none.
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(modes().serverReady());
}

// Starts from a direct chat with user 9. `edit` runs last, so a case can change any field or take
// the other user away again.
Conversation conversation(std::function<void(Conversation &)> edit) {
    Conversation c;
    c.id = 5;
    c.otherUser = ChatUser();
    c.otherUser->id = 9;
    edit(c);
    return c;
}

TEST_F(ReplyModeStoreTest, LocalBlocksAndOptionsOverConversationShapes) {
    // This makes the store ready but brings no options for any conversation, which is why "server"
    // shows up below as the reason.
    modes().apply(Json{{"global", {{"mode", "manual"}}}});
    struct Case {
        const char *name;
        std::optional<Conversation> conversation;
        const char *suggest;  // reason of localBlock, "" for none
        const char *agent;
    };
    // An outsider gets "permission", unless the conversation comes from the site. A business
    // context counts as a group. An "external" object counts whatever its kind, but an empty one
    // leaves the conversation an ordinary direct chat.
    const Case cases[] = {
        {"none", std::nullopt, "permission", "permission"},
        {"direct", conversation([](Conversation &) {}), "", ""},
        {"not a participant", conversation([](Conversation &c) { c.isParticipant = false; }), "permission", "permission"},
        {"a website visitor, not a participant", conversation([](Conversation &c) { c.isParticipant = false; c.source = "site"; }), "", "external"},
        {"a bot", conversation([](Conversation &c) { c.otherUser->isBot = true; }), "bot", "bot"},
        {"a group", conversation([](Conversation &c) { c.type = "group"; c.otherUser.reset(); }), "", "group"},
        {"a business context", conversation([](Conversation &c) { c.source = "context"; }), "", "group"},
        {"a portal thread", conversation([](Conversation &c) { c.raw = fields::share(Json{{"external", {{"kind", "portal"}}}}); }), "", "external"},
        {"an outside party", conversation([](Conversation &c) { c.raw = fields::share(Json{{"external", {{"kind", "site"}}}}); }), "", "external"},
        {"an empty outside object", conversation([](Conversation &c) { c.raw = fields::share(Json{{"external", Json::object()}}); }), "", ""},
    };
    for (const Case &c : cases) {
        // A null pointer means no conversation. Even then manual stays available, while both other
        // modes are blocked.
        const Conversation *conv = c.conversation ? &*c.conversation : nullptr;
        EXPECT_EQ(ReplyModePrefs::localBlock(ReplyMode::manual, conv), "") << c.name;
        EXPECT_EQ(ReplyModePrefs::localBlock(ReplyMode::suggest, conv), c.suggest) << c.name;
        EXPECT_EQ(ReplyModePrefs::localBlock(ReplyMode::agent, conv), c.agent) << c.name;
        EXPECT_EQ(modes().option(ReplyMode::manual, conv), (ReplyModeOption{true, "", ""})) << c.name;
        // The local reason comes first. Where the conversation itself blocks nothing, as in a
        // direct chat, the missing options give "server" instead.
        const QString agentReason = *c.agent ? QString::fromLatin1(c.agent) : QStringLiteral("server");  // no options loaded
        EXPECT_EQ(modes().option(ReplyMode::agent, conv), (ReplyModeOption{false, agentReason, ""})) << c.name;
    }
    const Conversation self = conversation([](Conversation &c) { c.type = "self"; });
    const Conversation bot = conversation([](Conversation &c) { c.otherUser->isBot = true; });
    const Conversation direct = conversation([](Conversation &) {});
    // The selector is hidden without a conversation, in the chat with oneself and with a bot.
    EXPECT_FALSE(ReplyModePrefs::showSelector(nullptr));
    EXPECT_FALSE(ReplyModePrefs::showSelector(&self));
    EXPECT_FALSE(ReplyModePrefs::showSelector(&bot));
    EXPECT_TRUE(ReplyModePrefs::showSelector(&direct));

    // The reason texts depend on the app language, so it is fixed before they are compared.
    AppLang::code().set("en");
    const Conversation group = conversation([](Conversation &c) { c.type = "group"; c.otherUser.reset(); });
    EXPECT_EQ(modes().option(ReplyMode::agent, &group).reasonText(), "Not available in group chats");
    // Nothing in a direct chat blocks suggest, so this is the text for "server".
    EXPECT_EQ(modes().option(ReplyMode::suggest, &direct).reasonText(), "Not enabled on the server yet");
    EXPECT_EQ(modes().option(ReplyMode::manual, &direct).reasonText(), "");
}

TEST_F(ReplyModeStoreTest, FailureTextsAndUnsupportedServers) {
    AppLang::code().set("en");
    struct Case {
        const char *name;
        std::exception_ptr failure;
        bool unsupported;
        const char *text;
    };
    // Wraps the failure in an exception_ptr, because errorText has to handle more than
    // ApiException. `message` is the exception's own text and `body` the server's answer; the
    // cases tell the two apart.
    const auto api = [](int status, Json body, const char *message = "") {
        return std::make_exception_ptr(ApiException(status, QString::fromUtf8(message), std::move(body)));
    };
    // A message in the body wins over its reason, so the first case shows "Limit reached" and not
    // the text for "role". Next comes the reason, and an unfamiliar one reads like "server".
    // Status 0 means offline. "Slow down" is just the exception's own text and isn't shown; the
    // user sees the general sentence.
    const Case cases[] = {
        {"a server message", api(400, {{"message", "Limit reached"}, {"reason", "role"}}), false, "Limit reached"},
        {"a reason", api(403, {{"reason", "role"}}), false, "Your role doesn't allow this mode"},
        {"the protected reason", api(403, {{"reason", "ceo"}}), false, "Protected conversation: AI doesn't reply here"},
        {"a reason outside the table", api(403, {{"reason", "weird"}}), false, "Not enabled on the server yet"},
        {"not found", api(404, Json::object()), true, "Not enabled on the server yet"},
        {"an unknown action", api(400, Json::object(), "Unknown action"), true, "Not enabled on the server yet"},
        {"an invalid code", api(400, {{"error", "INVALID_ACTION"}}), true, "Not enabled on the server yet"},
        {"another bad request", api(400, {{"error", "too_many"}}, "Slow down"), false, "Could not save. Try again."},
        {"no network", api(0, Json::object(), "timeout"), false, "Offline right now"},
        {"a server fault", api(500, Json::object()), false, "Could not save. Try again."},
        {"another failure", std::make_exception_ptr(std::runtime_error("x")), false, "Could not save. Try again."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReplyModePrefs::errorText(c.failure), c.text) << c.name;
        try {
            // unsupported() takes an ApiException, so the failure is thrown again to get its type
            // back. The runtime_error case ends in the empty handler and has only its text
            // checked.
            std::rethrow_exception(c.failure);
        } catch (const ApiException &e) {
            EXPECT_EQ(ReplyModePrefs::unsupported(e), c.unsupported) << c.name;
        } catch (...) {
        }
    }
    // A message given by the server is trimmed and used in place of the table's text for "group".
    EXPECT_EQ(replyModeReasonText("group", "  Ask an admin "), "Ask an admin");
    AppLang::code().set("ja");
    EXPECT_EQ(replyModeReasonText("offline"), "現在オフラインです");
    EXPECT_EQ(replyModeLabel(ReplyMode::suggest), "返信候補");
}

// ---- against the chat server

class ReplyModeWireTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        modes().apply(std::nullopt);
        // The app's code is "ja", but requests carry it as ui_lang "jp"; the field comparisons
        // below rely on this setting.
        AppLang::code().set("ja");
    }
    void TearDown() override {
        modes().apply(std::nullopt);
        EngineOpsTest::TearDown();
    }
    // Left at its default, `conversations` is an empty object, so every conversation follows the
    // global mode.
    static Json summary(const char *global, Json conversations = Json::object()) {
        return Json{{"global", {{"mode", global}}}, {"conversations", std::move(conversations)}};
    }
    using Fields = QList<QPair<QString, QString>>;
};

TEST_P(ReplyModeWireTest, LoadsTheSummaryAndAConversationsOptions) {
    // The first answer is for reload(), the second for loadConversation(5). Its options include
    // "other", which is no mode the client knows and must not reach the store.
    script("reply_mode", {FakeResponse::json(Json{{"ok", true}, {"summary", summary("suggest")}}),
                          FakeResponse::json(Json{{"ok", true},
                                                  {"summary", summary("suggest", {{"5", {{"mode", "manual"}}}})},
                                                  {"options", {{"suggest", {{"available", true}}},
                                                               {"agent", {{"available", false}, {"reason", "role"}, {"message", "Ask HR"}}},
                                                               {"other", {{"available", true}}}}}})});
    finish(modes().reload());
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest);
    finish(modes().loadConversation(5));
    // The local variable has the same name as the fixture's method, so the call needs `this->`.
    const auto sent = this->sent("reply_mode");
    ASSERT_EQ(sent.size(), 2u);
    // reload() asks for conversation 0, which stands for the summary alone.
    EXPECT_EQ(fieldsOf(sent[0]), (Fields{{"conversation_id", "0"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(fieldsOf(sent[1]), (Fields{{"conversation_id", "5"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(modes().of(5).mode, "manual");
    const ReplyModePrefs::Options expected{{ReplyMode::suggest, {true, "", ""}}, {ReplyMode::agent, {false, "role", "Ask HR"}}};
    EXPECT_EQ(modes().options().value(5), expected);
    const Conversation direct = conversation([](Conversation &) {});
    // The server's own message is preferred to the text that belongs to the reason "role".
    EXPECT_EQ(modes().option(ReplyMode::agent, &direct).reasonText(), "Ask HR");
    EXPECT_TRUE(modes().option(ReplyMode::suggest, &direct).available);
}

TEST_P(ReplyModeWireTest, AServerWithoutTheActionsIsNotReady) {
    modes().apply(summary("manual"));
    // The first answer gives conversation 5 its options; the second refuses the request for
    // conversation 6.
    script("reply_mode", {FakeResponse::json(Json{{"ok", true}, {"summary", summary("manual")}, {"options", {{"suggest", {{"available", true}}}}}}),
                          FakeResponse::json(Json{{"ok", false}, {"message", "Unknown action reply_mode"}}, 400)});
    finish(modes().loadConversation(5));
    ASSERT_TRUE(modes().options().contains(5));
    // An unknown action says something about the server, not about conversation 6, so the options
    // already loaded for 5 are dropped too.
    finish(modes().loadConversation(6));
    EXPECT_FALSE(modes().serverReady());
    EXPECT_TRUE(modes().options().isEmpty()) << "every conversation's options go";

    // Other failures leave the conversation without options, and the store ready.
    modes().apply(summary("manual"));
    // Removes the answers scripted above so that the two new ones are used from the start.
    scripts.clear();
    script("reply_mode", {FakeResponse::json(Json{{"ok", true}, {"summary", summary("manual")}, {"options", {{"suggest", {{"available", true}}}}}}),
                          FakeResponse::json(Json::object(), 500)});
    finish(modes().loadConversation(5));
    // The second load of the same conversation fails, and the options from the first are removed
    // rather than kept as possibly outdated.
    finish(modes().loadConversation(5));
    EXPECT_TRUE(modes().serverReady());
    EXPECT_FALSE(modes().options().contains(5));
}

TEST_P(ReplyModeWireTest, SavesShowAtOnceAndGoBackWhenRefused) {
    modes().apply(summary("manual", {{"5", {{"mode", "suggest"}}}}));
    // One answer for each save that reaches the server: the global mode, conversation 5, then the
    // refusal for conversation 6.
    script("reply_mode_set", {FakeResponse::json(Json{{"ok", true}, {"summary", summary("suggest", {{"5", {{"mode", "suggest"}}}})}}),
                              FakeResponse::json(Json{{"ok", true}, {"summary", summary("suggest")}, {"options", {{"manual", {{"available", true}}}}}}),
                              FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Limit reached"}})});
    // The mode is read before complete() waits for the answer, so it shows the change made by the
    // call itself.
    auto global = testing_support::start(modes().setGlobal(ReplyMode::suggest));
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest) << "at once";
    complete(global);
    EXPECT_EQ(global.value(), std::nullopt);

    // std::nullopt takes away the conversation's own mode so that it follows the global one; on
    // the wire this is sent as mode "global".
    auto own = testing_support::start(modes().setConversation(5, std::nullopt));
    EXPECT_TRUE(modes().followsGlobal(5)) << "at once";
    complete(own);
    EXPECT_EQ(own.value(), std::nullopt);
    EXPECT_TRUE(modes().options().contains(5));

    // A refusal in a 2xx answer is a refusal.
    EXPECT_EQ(finish(modes().setConversation(6, ReplyMode::suggest)), "Limit reached");
    // Conversation 6 had no entry before the save, so undoing it means removing the entry, not
    // leaving an empty one behind.
    EXPECT_FALSE(modes().conversations().contains(6));

    // Asking for agent as the global mode reports no error, sends nothing and leaves suggest in
    // place.
    EXPECT_EQ(finish(modes().setGlobal(ReplyMode::agent)), std::nullopt);
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest);

    const auto sent = this->sent("reply_mode_set");
    ASSERT_EQ(sent.size(), 3u) << "agent is never sent as the global mode";
    EXPECT_EQ(fieldsOf(sent[0]), (Fields{{"scope", "global"}, {"mode", "suggest"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(fieldsOf(sent[1]), (Fields{{"scope", "conversation"}, {"conversation_id", "5"}, {"mode", "global"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(fieldsOf(sent[2]), (Fields{{"scope", "conversation"}, {"conversation_id", "6"}, {"mode", "suggest"}, {"ui_lang", "jp"}}));

    scripts.clear();
    FakeResponse dropped;
    // A lost connection counts as a failed save: the offline text comes back in the app's language
    // and the mode returns from manual to suggest.
    dropped.dropConnection = true;
    script("reply_mode_set", {dropped});
    EXPECT_EQ(finish(modes().setGlobal(ReplyMode::manual)), "現在オフラインです");
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest);
}

TEST_P(ReplyModeWireTest, AFailedSaveDoesNotUndoANewerState) {
    constexpr std::chrono::milliseconds kSlow{5000};
    // Both start as manual, which is what an undo would bring back. Any other value after the
    // refusals shows that nothing was undone.
    modes().apply(summary("manual", {{"5", {{"mode", "manual"}}}, {"6", {{"mode", "manual"}}}}));
    FakeResponse refusal = FakeResponse::json(Json{{"ok", false}, {"message", "No"}}, 400);
    refusal.delay = kSlow;
    // This one refusal answers each save until scripts.clear(): the two for conversation 5 and the
    // global one.
    script("reply_mode_set", {refusal});
    script("reply_mode", Json{{"ok", true}, {"summary", summary("suggest", {{"5", {{"mode", "agent"}}}})}});

    // The saves wait for the server while the realtime event's reload lands.
    auto own = testing_support::start(modes().setConversation(5, ReplyMode::suggest));
    auto global = testing_support::start(modes().setGlobal(ReplyMode::suggest));
    // Both saves have to be at the server before the reload starts; otherwise its summary wouldn't
    // be newer than they are.
    ASSERT_TRUE(waitRequests(2));
    auto reload = testing_support::start(modes().reload());
    ASSERT_TRUE(waitRequests(3));
    // The reload finishes while the saves still wait out their five seconds.
    ASSERT_TRUE(deliver([&] { return reload.done(); }));
    EXPECT_EQ(modes().of(5).mode, "agent");
    advance(kSlow);
    ASSERT_TRUE(drive([&] { return own.done() && global.done(); }));
    EXPECT_EQ(own.value(), "No");
    EXPECT_EQ(global.value(), "No");
    EXPECT_EQ(modes().of(5).mode, "agent") << "the reload's value stays";
    // The save had set suggest and the reload says suggest too. An undo would have put manual
    // back, so the value shows that the newer summary was respected.
    EXPECT_EQ(modes().globalMode(), ReplyMode::suggest);

    // Without a newer summary the save's own change, and only it, goes back:
    // another save that went through meanwhile keeps its value.
    modes().apply(summary("manual", {{"5", {{"mode", "manual"}}}}));
    auto first = testing_support::start(modes().setConversation(5, ReplyMode::suggest));
    ASSERT_TRUE(waitRequests(4));
    // The refusal for conversation 5 is already on its way, so clearing the scripts affects later
    // requests only. The save for conversation 6 isn't refused and goes through.
    scripts.clear();
    EXPECT_EQ(finish(modes().setConversation(6, ReplyMode::suggest)), std::nullopt);
    advance(kSlow);
    ASSERT_TRUE(drive([&] { return first.done(); }));
    EXPECT_EQ(first.value(), "No");
    // Had the whole earlier state been restored, the mode of conversation 6 would be lost. Only
    // the entry for 5 returns to manual.
    EXPECT_EQ(modes().of(5).mode, "manual");
    EXPECT_EQ(modes().of(6).mode, "suggest");
}

// An answer of the first user's session lands after the sign-out and the
// next user's sign-in: each store stays as empty as the new session began.
TEST_P(ReplyModeWireTest, AnswersOfAnEndedSessionAreDropped) {
    constexpr std::chrono::milliseconds kSlow{5000};
    TranslationPrefs &translation = TranslationPrefs::I();
    // Each part differs from an empty store: the global mode, conversation 5 and the options. If
    // the late answer were applied, at least one check at the end of the loop would see it.
    const Json modesOfA{{"ok", true},
                        {"summary", summary("suggest", {{"5", {{"mode", "agent"}}}})},
                        {"options", {{"suggest", {{"available", true}}}}}};
    const Json translationOfA{
        {"ok", true},
        {"summary", {{"global", {{"auto", true}, {"target_lang", "pt"}}}, {"conversations", {{"5", {{"auto", "always"}}}}}}}};
    // `call` is a plain function pointer, so the lambdas capture nothing and reach the stores
    // through I().
    struct Case {
        const char *name;
        QString action;
        Json answer;
        QCoro::Task<void> (*call)();
    };
    const std::vector<Case> cases = {
        {"reply modes reload", "reply_mode", modesOfA, [] { return modes().reload(); }},
        {"a conversation's reply modes", "reply_mode", modesOfA, [] { return modes().loadConversation(5); }},
        {"reply mode save", "reply_mode_set", modesOfA,
         []() -> QCoro::Task<void> { co_await modes().setConversation(5, ReplyMode::suggest); }},
        {"translation reload", "translation_prefs", translationOfA, [] { return TranslationPrefs::I().reload(); }},
        {"translation save", "translation_prefs_set", translationOfA,
         []() -> QCoro::Task<void> { co_await TranslationPrefs::I().saveGlobal({.autoTranslate = true}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round ends with user 8 signed in, so the first user has to sign in again.
        signIn(QStringLiteral("tok-a"), 7);
        scripts.clear();
        FakeResponse late = FakeResponse::json(c.answer);
        late.delay = kSlow;
        script(c.action, {late});
        // The server's record runs on across the rounds, and some cases share an action. Counting
        // from here makes the wait below look for this round's request.
        const std::size_t asked = sent(c.action).size();
        auto running = testing_support::start(c.call());
        // The request has to be out before the sign-out, or there would be no answer of the old
        // session to drop.
        ASSERT_TRUE(waitRequests(c.action, asked + 1));

        // Sign-out empties the stores (as the engine's stop does), then another user signs in.
        settle(Session::I().logout());
        modes().apply(std::nullopt);
        translation.apply(std::nullopt);
        signIn(QStringLiteral("tok-b"), 8);
        // The late answer is released only now, with user 8 signed in. Driving until the call is
        // done makes sure it has been dealt with before the stores are checked.
        advance(kSlow);
        ASSERT_TRUE(drive([&] { return running.done(); }));

        // Both stores are checked in each round, whichever of them made the call. An applied
        // answer would show, for instance, as suggest here instead of manual.
        EXPECT_FALSE(modes().serverReady());
        EXPECT_EQ(modes().globalMode(), ReplyMode::manual);
        EXPECT_TRUE(modes().conversations().isEmpty());
        EXPECT_TRUE(modes().options().isEmpty());
        EXPECT_FALSE(translation.globalAuto());
        EXPECT_TRUE(translation.conversations().isEmpty());
    }
}

// The flag picks the server's timing and gives each run a readable name, so a failure shows at
// once which timing caused it.
INSTANTIATE_TEST_SUITE_P(ServerTiming, ReplyModeWireTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
