/*
 * Runs the translation of messages against a fake chat server, from a tap or an automatic run to
 * what the bubble shows, and then checks the plain rules that pick candidates and language names.
 * TranslationStore keeps a state per conversation, message and target language;
 * MessageTranslation::of turns it, together with the settings in TranslationPrefs, into the view
 * under the bubble. Store and settings are shared singletons, so the fixture clears them before
 * and after each test. Many checks count the requests, because showing a known translation again
 * must not ask the server.
 */
#include "zelto/core/tests/chat_engine_fixture.h"

#include "zelto/core/translation_prefs.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/composer_translate.h"
#include "zelto/screens/chat_room/conversation_translation.h"
#include "zelto/widgets/message_translation.h"

namespace zelto::test {
namespace {

// The messages built here and the calls to the store have to name the same conversation, since a
// state is looked up by it.
constexpr qint64 kTrConv = 5;

// A message from somebody else, which is what the link and the automatic runs are for. Keys of
// extra replace the defaults.
Message receivedForTr(qint64 id, const char *body, Json extra = Json::object()) {
    Json m{{"id", id}, {"conversation_id", kTrConv}, {"sender_id", 8}, {"is_mine", false}, {"body", body}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

class MessageTranslationTest : public ChatEngineFixture {
protected:
    void SetUp() override {
        ChatEngineFixture::SetUp();
        signIn();
        // Read before the language is changed, so that TearDown can put it back.
        saved_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        TranslationStore::I().resetForTesting();
        TranslationPrefs::I().apply(std::nullopt);
        // The handler reads answer and delayMs at each request, so a test sets the next reply by
        // assigning them beforehand. The delay goes onto a copy, which leaves answer as the test
        // wrote it. Requests with another action get a plain ok.
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) != u"translate_message") return FakeResponse::json(Json{{"ok", true}});
            FakeResponse a = answer;
            a.delay = std::chrono::milliseconds(delayMs);
            return a;
        });
    }
    // The shared store and settings are cleared while the fixture still stands; its own TearDown
    // comes last.
    void TearDown() override {
        TranslationStore::I().resetForTesting();
        TranslationPrefs::I().apply(std::nullopt);
        AppLang::code().set(saved_);
        ChatEngineFixture::TearDown();
    }
    // Just the translation requests, in the order they arrived, so that other traffic of the
    // engine does not disturb the counts. The list is a new copy at each call.
    QList<RecordedRequest> translateRequests() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == u"translate_message") out << r;
        return out;
    }
    // Empty when the store has nothing for this message and target. It is read anew at each call,
    // so the same expression can be used to wait for a change.
    std::optional<TranslationState> state(const Message &m, const char *target = "en") const {
        return TranslationStore::I().stateOf(kTrConv, m, QLatin1String(target));
    }
    // Replaces the settings with a global switch and English as the target, and no settings for
    // single conversations.
    void autoOn(bool on) {
        TranslationPrefs::I().apply(Json{{"global", {{"auto", on}, {"target_lang", "en"}}}, {"conversations", Json::object()}});
    }

    // The reply until a test assigns another: a translation from Japanese.
    FakeResponse answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", "Done"}, {"source_lang", "ja"}});
    int delayMs = 0;
    QString saved_;
};

TEST_F(MessageTranslationTest, ManualTranslationMovesThroughItsStates) {
    const Message m = receivedForTr(11, "できました");
    using S = BubbleTranslation::State;
    // No state: the link, worth translating into English.
    ASSERT_TRUE(MessageTranslation::of(kTrConv, m));
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Link);
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->text, QStringLiteral("Translate"));

    // The delay holds the answer back, so that the loading state can be seen.
    delayMs = 200;
    MessageTranslation::tap(kTrConv, m);
    // No events have run since the tap: the state is there as soon as tap returns.
    ASSERT_TRUE(state(m));
    EXPECT_TRUE(state(m)->loading && state(m)->visible);
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Loading);
    MessageTranslation::tap(kTrConv, m);  // a second tap while loading does nothing
    // The request must have reached the server before the test advances by the 200 ms of its
    // delay.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return state(m) && !state(m)->loading; }));
    // One request for two taps, as the second one came while loading.
    EXPECT_EQ(translateRequests().size(), 1);
    const RecordedRequest r = translateRequests()[0];  // a copy: the list is a temporary
    EXPECT_EQ(r.formValue(QStringLiteral("message_id")), QStringLiteral("11"));
    EXPECT_EQ(r.formValue(QStringLiteral("target_lang")), QStringLiteral("en"));
    EXPECT_EQ(r.formValue(QStringLiteral("auto")), QString()) << "no \"auto\" for a manual run";
    auto shown = MessageTranslation::of(kTrConv, m);
    EXPECT_EQ(shown->state, S::Done);
    EXPECT_EQ(shown->text, QStringLiteral("Done"));
    EXPECT_EQ(shown->footer, QStringLiteral("Translated from Japanese"));
    EXPECT_EQ(shown->action, QStringLiteral("See original"));

    // "See original" hides it; the link then shows it again without asking.
    MessageTranslation::tap(kTrConv, m);
    EXPECT_FALSE(state(m)->visible);
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->text, QStringLiteral("Show translation"));
    MessageTranslation::tap(kTrConv, m);
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Done);
    EXPECT_EQ(translateRequests().size(), 1);

    // An edited message has a fresh state; a failure shows the red panel, Retry asks again.
    const Message edited = receivedForTr(11, "編集しました");
    // The id is still 11, so it is the changed body that keeps the old translation from being
    // used.
    EXPECT_FALSE(state(edited));
    delayMs = 0;
    answer = FakeResponse::json(Json{{"error", "quota"}}, 500);
    // toggle is what settle waits for, so the failure is in the store when it returns and no
    // pumping is needed, unlike after a tap.
    settle(TranslationStore::I().toggle(kTrConv, edited));
    EXPECT_EQ(MessageTranslation::of(kTrConv, edited)->state, S::Failed);
    // The panel has its own sentence; the "quota" from the server does not appear in it.
    EXPECT_EQ(MessageTranslation::of(kTrConv, edited)->text, QStringLiteral("Could not translate now. Try again."));
    EXPECT_EQ(MessageTranslation::of(kTrConv, edited)->action, QStringLiteral("Retry"));
    // The flag comes as the number 1 here and as true in the automatic test; both count. The "x"
    // sent with it is not shown.
    answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", "x"}, {"same_language", 1}});
    MessageTranslation::tap(kTrConv, edited);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return state(edited) && !state(edited)->loading; }));
    EXPECT_EQ(MessageTranslation::of(kTrConv, edited)->state, S::Same);
    EXPECT_EQ(MessageTranslation::of(kTrConv, edited)->text, QStringLiteral("Already in your language."));
    // The first translation, the failed one of the edited text, and its retry.
    EXPECT_EQ(translateRequests().size(), 3);

    // A refusal ("ok": false) is a failure, never a translation.
    const Message refused = receivedForTr(12, "ありがとう");
    answer = FakeResponse::json(Json{{"ok", false}, {"message", "No quota"}});
    settle(TranslationStore::I().toggle(kTrConv, refused));
    // The text under "message" in the reply becomes the error of the state.
    EXPECT_EQ(state(refused)->error, QStringLiteral("No quota"));
}

TEST_F(MessageTranslationTest, AutomaticRunsServerTranslationsAndTheSetting) {
    using S = BubbleTranslation::State;
    const Json pre{{"source_text", "obrigado"}, {"target_lang", "en"}, {"translated_text", "thanks (pre)"}, {"source_lang", "pt"}};
    // The body has spaces around it and source_text has none, and still the two count as the same
    // text.
    const Message withPre = receivedForTr(20, " obrigado ", Json{{"pretranslation", pre}});
    const Message candidate = receivedForTr(21, "おはようございます");
    const Message same = receivedForTr(22, "ありがとうございます");
    autoOn(true);
    // The message's own translation needs no request.
    EXPECT_EQ(MessageTranslation::of(kTrConv, withPre)->text, QStringLiteral("thanks (pre)"));
    MessageTranslation::scheduleAuto(kTrConv, withPre);
    MessageTranslation::scheduleAuto(kTrConv, candidate);
    // scheduleAuto just notes the message and returns; the run starts once the test advances, here
    // by 0 ms.
    EXPECT_FALSE(state(candidate)) << "after the current frame";
    advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return state(candidate) && !state(candidate)->loading; }));
    // Two messages were scheduled, but the one with its own translation sends nothing, so the
    // single request belongs to candidate.
    ASSERT_EQ(translateRequests().size(), 1);
    EXPECT_EQ(translateRequests()[0].formValue(QStringLiteral("auto")), QStringLiteral("1"));
    EXPECT_TRUE(state(candidate)->automatic && state(candidate)->visible);
    EXPECT_EQ(MessageTranslation::of(kTrConv, candidate)->state, S::Done);

    // The server finds the text in the target already: nothing under the bubble.
    answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", ""}, {"same_language", true}});
    // Nothing is shown here, while a manual run with the same reply says "Already in your
    // language.": the user did not ask for this one.
    settle(TranslationStore::I().autoRun(kTrConv, same, QStringLiteral("en")));
    EXPECT_FALSE(MessageTranslation::of(kTrConv, same));

    // Off hides the automatic ones at once; on shows them again without requests.
    autoOn(false);
    // The translation is still in the store and is merely hidden, which is why it can come back
    // below without a request.
    EXPECT_EQ(MessageTranslation::of(kTrConv, candidate)->state, S::Link);
    const auto preNow = MessageTranslation::of(kTrConv, withPre);
    EXPECT_TRUE(!preNow || preNow->state == S::Link) << "the message's own translation only while automatic";
    // A text that would be a candidate, scheduled while the setting is off. It must not be asked
    // for now, nor after the setting is on again.
    MessageTranslation::scheduleAuto(kTrConv, receivedForTr(23, "こんにちは"));
    advance(std::chrono::milliseconds(0));
    autoOn(true);
    EXPECT_EQ(MessageTranslation::of(kTrConv, candidate)->state, S::Done);
    // Gives a request that should not exist the chance to go out before the count.
    testing_support::pumpEvents();
    // The requests for candidate and same; message 23 and the return of the setting added none.
    EXPECT_EQ(translateRequests().size(), 2);

    // An automatic failure stays hidden behind the link and is not retried by itself.
    const Message failing = receivedForTr(24, "すみません");
    answer = FakeResponse::json(Json{{"error", "x"}}, 500);
    settle(TranslationStore::I().autoRun(kTrConv, failing, QStringLiteral("en")));
    // A link and not the red panel, which a manual failure gets.
    EXPECT_EQ(MessageTranslation::of(kTrConv, failing)->state, S::Link);
    EXPECT_EQ(MessageTranslation::of(kTrConv, failing)->text, QStringLiteral("Translate"));
    MessageTranslation::scheduleAuto(kTrConv, failing);
    advance(std::chrono::milliseconds(0));
    testing_support::pumpEvents();
    // The third is the failed run itself; scheduling the message again sent no other.
    EXPECT_EQ(translateRequests().size(), 3);

    // The user's own messages never get the link; the menu's toggle still works.
    Message mine = receivedForTr(25, "おはよう", Json{{"is_mine", true}, {"sender_id", 7}});
    autoOn(false);
    EXPECT_FALSE(MessageTranslation::of(kTrConv, mine));
    answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", "Morning"}});
    settle(TranslationStore::I().toggle(kTrConv, mine));
    EXPECT_EQ(MessageTranslation::of(kTrConv, mine)->text, QStringLiteral("Morning"));
    // This reply has no source_lang, so the footer names the target language instead of the
    // source.
    EXPECT_EQ(MessageTranslation::of(kTrConv, mine)->footer, QStringLiteral("Translated to English"));

    // Once automatic translation is off, the first "Show translation" shows the automatic one again,
    // and so does the menu's toggle; neither asks the server.
    for (const Message &hidden : {receivedForTr(26, "おやすみなさい"), receivedForTr(27, "また明日")}) {
        autoOn(true);
        answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", "Good night"}});
        settle(TranslationStore::I().autoRun(kTrConv, hidden, QStringLiteral("en")));
        autoOn(false);
        EXPECT_EQ(MessageTranslation::of(kTrConv, hidden)->text, QStringLiteral("Show translation"));
        // Taken after the automatic run, so any request caused by showing the text again would
        // change the count.
        const qsizetype asked = translateRequests().size();
        if (hidden.id == 26) MessageTranslation::tap(kTrConv, hidden);
        else settle(TranslationStore::I().toggle(kTrConv, hidden));
        EXPECT_EQ(MessageTranslation::of(kTrConv, hidden)->state, S::Done) << hidden.id;
        EXPECT_EQ(translateRequests().size(), asked) << hidden.id;
        MessageTranslation::tap(kTrConv, hidden);  // "See original"
        EXPECT_EQ(MessageTranslation::of(kTrConv, hidden)->state, S::Link) << hidden.id;
    }
}

// A click on a shown translation must not hide it by accident; of the points tried, just "See
// original" does.
TEST_F(MessageTranslationTest, AShownTranslationStaysUntilSeeOriginal) {
    const Message m = receivedForTr(13, "了解です", Json{{"created_at", "2026-03-04 09:07:00"}});
    // The single request of this test; the clicks below hide and show what it brought.
    settle(TranslationStore::I().toggle(kTrConv, m));
    // What the room does with a click on the bubble: a tap on the translation goes to its view.
    const auto clickAt = [&](const std::function<QPointF(const BubbleLayout &)> &where) {
        // Built anew for each click, because a tap changes what is shown and with it the rects of
        // the box.
        BubbleParams p;
        p.message = m;
        p.translation = MessageTranslation::of(kTrConv, m);
        const BubbleLayout l = MessageBubble::layout(p, 700, 1200);
        EXPECT_FALSE(l.translationBox.isEmpty());
        const QPointF at = where(l);
        // Makes sure the point is in the box, so that a click without effect is due to the part
        // that was hit and not to a wrong point.
        EXPECT_TRUE(l.translationBox.contains(at));
        // Just a hit on the Translation part is passed on as a tap, so the points on plain
        // translated text leave the state alone.
        if (MessageBubble::hitAt(l, at).part == BubbleHit::Part::Translation) MessageTranslation::tap(kTrConv, m);
    };
    using S = BubbleTranslation::State;
    ASSERT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Done);
    // The translated text is for reading and selecting: a click there keeps it.
    clickAt([](const BubbleLayout &l) { return l.translationTextPos + QPointF(6, 6); });
    clickAt([](const BubbleLayout &l) { return l.translationFooterPos + QPointF(4, 6); });
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Done);
    // "See original" hides it; the link shows it again.
    clickAt([](const BubbleLayout &l) { return l.translationFooterPos + QPointF(l.translationActionOffset + 6, 6); });
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Link);
    // The same offsets as in the first click, which did nothing: with the translation hidden, this
    // text is the link.
    clickAt([](const BubbleLayout &l) { return l.translationTextPos + QPointF(6, 6); });
    EXPECT_EQ(MessageTranslation::of(kTrConv, m)->state, S::Done);
    EXPECT_EQ(translateRequests().size(), 1);
}

TEST_F(MessageTranslationTest, NeverMoreThanTwoRequestsInFlight) {
    // Long enough that the first two requests still hold their slots while the test looks for a
    // third.
    delayMs = 300;
    std::vector<testing_support::Running<void>> runs;
    // Started one after the other without waiting. The handles are kept in the vector so that the
    // end of the last run can be checked.
    for (qint64 id : {31, 32, 33}) runs.push_back(testing_support::start(TranslationStore::I().autoRun(kTrConv, receivedForTr(id, "おはよう"), QStringLiteral("en"))));
    ASSERT_TRUE(chatServer.waitForRequests(2));
    // The condition is false at each check, so this pumps for the full 150 ms and gives a third
    // request time to appear if nothing held it back.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(translateRequests().size(), 2) << "the third waits for a free slot";
    // Lets the first two answers arrive, which frees the slots.
    advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(chatServer.waitForRequests(3));
    // Index 2 is the third request to arrive, so it must be the message that had to wait.
    EXPECT_EQ(translateRequests()[2].formValue(QStringLiteral("message_id")), QStringLiteral("33"));
    advance(std::chrono::milliseconds(300));
    // The last run has its own 300 ms of delay, so it needed the second advance to finish.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return runs.back().done(); }));
}

// Plain functions without server or store, so there is no fixture, and the test saves and restores
// the language by itself.
TEST(TranslationRules, CandidatesGuessesAndNames) {
    // One usual candidate, then cases that each change one thing about it. The target "jp" counts
    // as Japanese although the guess for such a text is "ja", so nothing is left to translate. The
    // last two cases share the Latin script, and still just the Portuguese one is worth
    // translating into English.
    const struct {
        Json extra;
        const char *body;
        const char *target;
        bool candidate;
    } cases[] = {
        {Json::object(), "おはようございます", "en", true},
        {Json::object(), "おはようございます", "jp", false},
        {Json{{"is_mine", true}}, "おはようございます", "en", false},
        {Json{{"deleted", true}}, "おはようございます", "en", false},
        {Json{{"id", 0}}, "おはようございます", "en", false},
        {Json::object(), "   ", "en", false},
        {Json{{"source", "notification_task"}}, "おはようございます", "en", false},
        {Json{{"display_kind", "internal_note"}}, "おはようございます", "en", false},
        {Json{{"display_kind", "auto_to_client"}}, "おはようございます", "en", false},
        {Json{{"media_type", "location"}}, "おはようございます", "en", false},
        {Json::object(), "Bom dia, você pode enviar o orçamento?", "en", true},
        {Json::object(), "Good morning, could you send the quote today?", "en", false},
    };
    for (const auto &c : cases) {
        Json m{{"id", 9}, {"conversation_id", 1}, {"sender_id", 8}, {"body", c.body}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it) m[it.key()] = it.value();
        EXPECT_EQ(autoTranslateCandidate(Message::fromJson(m), QLatin1String(c.target)), c.candidate) << c.extra.dump() << " " << c.body;
    }
    // For Latin script the guess names the script and not the language: Portuguese and English
    // both give "latin". A text as short as "ok" gives no guess.
    const struct {
        const char *text;
        const char *guess;
    } guesses[] = {{"おはようございます", "ja"}, {"Bom dia, tudo bem com você?", "latin"}, {"Good morning to you all", "latin"},
                   {"ok", ""}, {"", ""}};
    for (const auto &g : guesses) EXPECT_EQ(guessTextLang(QString::fromUtf8(g.text)), QLatin1String(g.guess)) << g.text;
    const QString saved = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    // A known language has its own name, "日本語" even with an English interface. A code without a
    // name, such as "es", and an empty one fall back to a general phrase.
    const struct {
        const char *code;
        const char *name;
    } names[] = {{"ja", "日本語"}, {"en", "English"}, {"pt", "Português"}, {"es", "My language"}, {"", "My language"}};
    for (const auto &n : names) EXPECT_EQ(trLangName(QLatin1String(n.code)), QString::fromUtf8(n.name)) << n.code;
    // The fallback phrase follows the language of the interface.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(trLangName(QString()), QStringLiteral("自分の言語"));
    AppLang::code().set(saved);
}

} // namespace
} // namespace zelto::test
