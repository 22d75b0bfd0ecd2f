/*
 * Drives the reader's AI panel through summaries, translations and reply drafts, against a test
 * service and a clock that the tests move by hand. A ReaderController loads a message, a ReaderAi
 * attached to it starts a request with _ai(), and the service answers at once or hands out a job
 * that is polled until it ends. A request has to reach the service before the clock moves, or its
 * delay starts late. TranslationCache is shared by all readers in the process, so it is cleared
 * around each test; several tests check what may enter it and when it must be empty.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/reader_ai.h"
#include "ormail_kit/src/screens/reader_controller.h"

namespace ormail_kit::test {
namespace {

// Portuguese text counts as foreign for the English interface, so automatic translation acts on
// it; one test switches the panel to Portuguese to see it left alone.
const char *const kPortuguese = "Bom dia, segue anexo o relatório de vendas para você revisar";

class ReaderAiTest : public MailKitTest {
protected:
    // The profile is set before signIn() with automatic translation off, so opening a message
    // sends no AI request by itself. A test that changes the profile later has to call refreshMe()
    // before the app state sees it.
    void SetUp() override {
        MailKitTest::SetUp();
        TranslationCache::I().clear();
        service->setMe(me(false));
        signIn();
        service->setRows(QStringLiteral("INBOX"), {FakeMailService::row(7, QStringLiteral("Relatório"))});
        service->setMessage(QStringLiteral("INBOX"), 7,
                            Json{{"uid", 7}, {"folder", "INBOX"}, {"subject", "Relatório"}, {"fromName", "Ana"},
                                 {"fromAddr", "ana@x.com"}, {"to", "me@mail.test"}, {"text", kPortuguese}});
    }
    void TearDown() override {
        TranslationCache::I().clear();
        MailKitTest::TearDown();
    }
    static Json me(bool autoTranslate, const char *email = "me@mail.test") {
        return Json{{"email", email},
                    {"activeAccount", email},
                    {"accounts", Json::array({"me@mail.test", "other@mail.test"})},
                    {"aiEnabled", true},
                    {"autoTranslate", autoTranslate}};
    }
    // A reader of uid 7 with its message loaded, and its AI panel.
    struct Reader {
        std::unique_ptr<ReaderController> c;
        // Created with the controller as its parent, so it is deleted along with `c` and must not
        // be touched after c.reset().
        ReaderAi *ai = nullptr;
    };
    Reader open() {
        Reader r;
        r.c = std::make_unique<ReaderController>(MailRow::fromJson(FakeMailService::row(7, QStringLiteral("Relatório"))),
                                                 QStringLiteral("INBOX"));
        // The panel is attached before load() so that it is there when the message arrives. With
        // automatic translation on, that arrival is what starts the request.
        r.ai = new ReaderAi(r.c.get());
        finish(r.c->load());
        return r;
    }
    // Lets each poll of a job fall due (the poll's own pause is the next timer), until `running` ends.
    template <typename R>
    void runPolls(R &running) {
        // The cap stops a job that never ends from hanging the test. It has to stay above the 125
        // polls that the time limit test goes through.
        for (int i = 0; i < 200 && !running.done(); ++i) {
            // Waits until the pause is the next timer, which means the previous reply has been
            // taken in. Moving the clock earlier would use up the step before the pause had begun.
            const bool waiting = pumpUntil([&] { return running.done() || clock.nextDue() == MailApi::kJobPause; });
            // A failed ASSERT leaves just this helper; the calling test carries on with its own
            // checks.
            ASSERT_TRUE(waiting);
            if (!running.done()) advance(MailApi::kJobPause);
        }
        ASSERT_TRUE(running.done());
    }
    QStringList aiPaths() const {
        QStringList out;
        for (const RecordedRequest &r : service->received()) {
            // The fixed prefix is cut off, and `ai` is matched either whole or followed by a
            // slash, so another path that merely begins with those letters is left out. A poll
            // reads as "GET ai/job/job-1".
            const QString p = r.path.mid(FakeMailService::kPrefix.size());
            if (p == QLatin1String("ai") || p.startsWith(QLatin1String("ai/"))) out << r.method + QLatin1Char(' ') + p;
        }
        return out;
    }
};

TEST_F(ReaderAiTest, APendingJobIsPolledUntilItsAnswer) {
    // The 2 is the number of polls answered as still pending. The POST is thus followed by three
    // GETs: two pending and a third with the text.
    service->setAiAnswer(Json{{"ok", true}, {"pending", false}, {"text", "**Resumo:** vendas"}, {"engine", "tivra"}}, 2);
    Reader r = open();
    auto running = testing_support::start(r.ai->_ai(QStringLiteral("summarize")));
    // The panel opens and turns busy before runPolls() lets the first poll fall due, so the user
    // sees progress while the job is still pending.
    EXPECT_TRUE(r.ai->aiOpen());
    EXPECT_TRUE(r.ai->aiBusy());
    EXPECT_EQ(r.ai->aiBusyText(), QStringLiteral("summarising with AI…"));
    runPolls(running);
    EXPECT_EQ(aiPaths(), QStringList({"POST ai", "GET ai/job/job-1", "GET ai/job/job-1", "GET ai/job/job-1"}));
    const Json sent = *service->requestsTo(QStringLiteral("ai")).front().json;
    // Comparing the dumps pins the whole body, so an extra key fails too. A summary carries no
    // instruction.
    EXPECT_EQ(sent.dump(), Json({{"action", "summarize"},
                                 {"thread", ReaderAi::_threadText(*r.c->msg()).toStdString()},
                                 {"refs", Json::array({Json{{"folder", "INBOX"}, {"uid", 7}}})}})
                               .dump());
    EXPECT_FALSE(r.ai->aiBusy());
    EXPECT_EQ(r.ai->aiText(), QStringLiteral("**Resumo:** vendas"));
    EXPECT_EQ(r.ai->aiEngine(), QStringLiteral("tivra"));
    EXPECT_FALSE(r.ai->aiCanDraft());
    EXPECT_EQ(TranslationCache::I().size(), 0u);  // summaries are not kept

    // A reply draft sends its instruction, even an empty one; a blank answer is no draft.
    service->setAiAnswer(Json{{"ok", true}, {"text", "Olá Ana,\nobrigado."}});
    auto reply = testing_support::start(r.ai->_ai(QStringLiteral("reply"), false, QString()));
    settle(reply);
    // The fallback "absent" tells a missing key from an empty instruction, which would otherwise
    // look the same. An empty string passed to _ai() is sent, while leaving the argument out sends
    // no key.
    EXPECT_EQ(service->requestsTo(QStringLiteral("ai")).back().json->value("instruction", std::string("absent")), "");
    EXPECT_EQ(r.ai->aiBusyText(), QStringLiteral("drafting a reply with AI…"));
    EXPECT_TRUE(r.ai->aiCanDraft());
    service->setAiAnswer(Json{{"ok", true}, {"text", "  "}});
    auto blank = testing_support::start(r.ai->_ai(QStringLiteral("reply"), false, QStringLiteral("curto")));
    settle(blank);
    // The draft before this one had set the flag to true, so a blank answer has to take it back
    // and not just leave it alone.
    EXPECT_FALSE(r.ai->aiCanDraft());
}

TEST_F(ReaderAiTest, RefusalsFailuresAndTheTimeLimitShowInThePanel) {
    Reader r = open();
    struct Case {
        FakeResponse reply;
        const char *error;
    };
    // The last case has both an error and a message and expects "Broken.": a failed request shows
    // its message, while a refusal in an ordinary reply shows its error.
    const Case cases[] = {
        {FakeResponse::json(Json{{"ok", false}, {"error", "Quota exceeded"}}), "Quota exceeded"},
        // A refusal without its text: the generic one; a failed request: its own text.
        {FakeResponse::json(Json{{"ok", false}}), "Couldn't finish. Please try again."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "boom"}, {"message", "Broken."}}, 500), "Broken."},
    };
    for (const Case &c : cases) {
        service->script(QStringLiteral("POST"), QStringLiteral("ai"), c.reply);
        auto running = testing_support::start(r.ai->_ai(QStringLiteral("translate"), false, std::nullopt, QStringLiteral("en")));
        settle(running);
        EXPECT_FALSE(r.ai->aiBusy());
        EXPECT_EQ(r.ai->aiError(), QString::fromUtf8(c.error));
        EXPECT_TRUE(r.ai->aiText().isEmpty());
    }
    // None of the three translations succeeded, so none may be kept.
    EXPECT_EQ(TranslationCache::I().size(), 0u);

    // A job still pending after 150 s.
    service->setAiAnswer(Json{{"ok", true}, {"text", "late"}}, 1000);
    auto slow = testing_support::start(r.ai->_ai(QStringLiteral("summarize")));
    runPolls(slow);
    EXPECT_EQ(r.ai->aiError(), QStringLiteral("the AI took too long; please try again"));
    // 125 polls over 150 s is one every 1.2 s. A change to the pause or to the limit changes this
    // count.
    EXPECT_EQ(service->count(QStringLiteral("ai/job/job-1")), 125);
}

TEST_F(ReaderAiTest, OfTwoRequestsTheOneFinishingLastSetsThePanel) {
    Reader r = open();
    auto late = [](const char *text, std::chrono::milliseconds delay) {
        FakeResponse f = FakeResponse::json(Json{{"ok", true}, {"text", text}});
        f.delay = delay;
        return f;
    };
    for (const bool firstIsSlow : {true, false}) {
        // Scripted replies are handed out in the order they are queued, so the translation started
        // first gets "first" and the summary gets "second", whichever is slower.
        service->script(QStringLiteral("POST"), QStringLiteral("ai"), late("first", firstIsSlow ? 500ms : 100ms));
        service->script(QStringLiteral("POST"), QStringLiteral("ai"), late("second", firstIsSlow ? 100ms : 500ms));
        const int asked = service->count(QStringLiteral("ai"));
        auto first = testing_support::start(r.ai->_ai(QStringLiteral("translate"), false, std::nullopt, QStringLiteral("jp")));
        auto second = testing_support::start(r.ai->_ai(QStringLiteral("summarize")));
        // both requests at the service before its clock moves, so their delays start together
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("ai")) == asked + 2; }));
        // One answer at a time, each taken in before the clock moves on: two answers written
        // at once may be read in either order.
        advance(100ms);
        ASSERT_TRUE(pumpUntil([&] { return first.done() || second.done(); }));
        // 100 ms and 400 ms make the 500 ms of the slow reply. With firstIsSlow the summary is in
        // after the first step and the translation after the second, so the panel ends on "first".
        advance(400ms);
        ASSERT_TRUE(pumpUntil([&] { return first.done() && second.done(); }));
        EXPECT_EQ(r.ai->aiText(), firstIsSlow ? QStringLiteral("first") : QStringLiteral("second"));
        EXPECT_FALSE(r.ai->aiBusy());
    }
}

// Next moves on to B while an answer for A is on its way: the panel keeps
// B's translation, and "Use this draft" never offers A's reply for B.
TEST_F(ReaderAiTest, AnAnswerForTheMessageBeforeNextIsNotShown) {
    service->setMe(me(true));
    finish(state().refreshMe());
    service->setRows(QStringLiteral("INBOX"), {FakeMailService::row(7, QStringLiteral("Relatório")), FakeMailService::row(8, QStringLiteral("Proposta"))});
    service->setMessage(QStringLiteral("INBOX"), 8,
                        Json{{"uid", 8}, {"folder", "INBOX"}, {"subject", "Proposta"}, {"fromName", "Rui"}, {"text", kPortuguese}});
    // Puts a translation into the cache without a request. The key is made of the mailbox scope,
    // folder, uid and language, and "en" is the language the panel looks for when the message
    // opens.
    const auto cache = [](qint64 uid, const char *text) {
        MailMessage m;
        m.uid = uid;
        m.folder = QStringLiteral("INBOX");
        TranslationCache::I().put(TranslationCache::key(AppState::I().cacheScope(), m.folder, uid, QStringLiteral("en")),
                                  AiResult{true, QString::fromUtf8(text), QStringLiteral("tivra"), {}}, AppState::I().sendGeneration());
    };
    // In the translate pass A is not cached, so loading it starts the late request. In the reply
    // pass A is cached and loading sends nothing, so the late request is the reply. Either way
    // exactly one request is on its way when the reader moves on.
    for (const char *action : {"translate", "reply"}) {
        SCOPED_TRACE(action);
        TranslationCache::I().clear();
        cache(8, "B in English");
        const bool reply = QLatin1String(action) == QLatin1String("reply");
        if (reply) cache(7, "A in English");  // A opens translated at once; the user then asks for a reply
        FakeResponse late = FakeResponse::json(Json{{"ok", true}, {"text", reply ? "Reply to A" : "A in English"}, {"engine", "tivra"}});
        late.delay = 500ms;
        service->script(QStringLiteral("POST"), QStringLiteral("ai"), late);
        const std::vector<MailRow> rows{MailRow::fromJson(service->rows(QStringLiteral("INBOX"))[0]),
                                        MailRow::fromJson(service->rows(QStringLiteral("INBOX"))[1])};
        // The two rows and the index 0 give the controller a position in the list, which go(+1)
        // needs to step from uid 7 to uid 8.
        ReaderController c(rows[0], QStringLiteral("INBOX"), rows, 0);
        auto *ai = new ReaderAi(&c);
        const int asked = service->count(QStringLiteral("ai"));
        finish(c.load());
        std::optional<testing_support::Running<void>> replying;
        if (reply) replying.emplace(testing_support::start(ai->_ai(QStringLiteral("reply"), false, QStringLiteral("ok"))));
        // A's request must have reached the service before the step to B, or there would be no
        // late answer to test.
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("ai")) == asked + 1; }));
        ASSERT_TRUE(ai->aiBusy());

        auto next = testing_support::start(c.go(+1));
        ASSERT_TRUE(pumpUntil([&] { return next.done(); }));  // the clock stays: A's answer still waits
        ASSERT_EQ(c.msg()->uid, 8);
        EXPECT_EQ(ai->aiText(), QStringLiteral("B in English"));
        // A's answer falls due now, with B on screen. The panel must not change, and in the reply
        // pass it must not offer the draft either.
        advance(500ms);
        if (replying) settle(*replying);
        ASSERT_TRUE(pumpUntil([&] { return TranslationCache::I().size() == 2u; })) << "A's translation is kept all the same";
        pumpEvents();
        EXPECT_EQ(ai->aiText(), QStringLiteral("B in English"));
        EXPECT_TRUE(ai->aiAuto());
        EXPECT_FALSE(ai->aiBusy());
        EXPECT_FALSE(ai->aiCanDraft());
    }
}

TEST_F(ReaderAiTest, AJobOfAClosedReaderIsPolledNoFurther) {
    service->setAiAnswer(Json{{"ok", true}, {"text", "Translated"}}, 3);
    Reader r = open();
    auto running = testing_support::start(r.ai->_ai(QStringLiteral("translate"), false, std::nullopt, QStringLiteral("en")));
    ASSERT_TRUE(pumpUntil([&] { return clock.nextDue() == MailApi::kJobPause; }));
    advance(MailApi::kJobPause);
    // One poll is done and the next pause is running, so the reader is closed between two polls.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("ai/job/job-1")) == 1 && clock.nextDue() == MailApi::kJobPause; }));
    r.c.reset();  // the reader goes, its panel with it
    // Three polls are left at this point, two pending and one with the text. Five pauses would be
    // enough for all of them, so a count still at 1 shows that the polling stopped.
    for (int i = 0; i < 5; ++i) advance(MailApi::kJobPause);
    // The task has to end by itself even though its reader is gone.
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    EXPECT_EQ(service->count(QStringLiteral("ai/job/job-1")), 1);
    EXPECT_EQ(TranslationCache::I().size(), 0u);
}

TEST_F(ReaderAiTest, AutomaticTranslationUsesTheCacheOfItsOwnMailboxOnly) {
    service->setMe(me(true));
    finish(state().refreshMe());
    service->setAiAnswer(Json{{"ok", true}, {"text", "Good morning, the sales report is attached"}, {"engine", "tivra"}});
    Reader first = open();
    ASSERT_TRUE(eventually([&] { return !first.ai->aiBusy() && !first.ai->aiText().isEmpty(); }));
    EXPECT_TRUE(first.ai->aiAuto());
    // The target comes from the interface language, since the test asked for no translation
    // itself.
    EXPECT_EQ(service->requestsTo(QStringLiteral("ai")).front().json->value("target", std::string()), "en");
    EXPECT_EQ(TranslationCache::I().size(), 1u);

    // Another reader of the same message: the kept translation at once, no request.
    Reader again = open();
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("ai")), 1);
    EXPECT_TRUE(again.ai->aiOpen());
    EXPECT_TRUE(again.ai->aiAuto());
    EXPECT_FALSE(again.ai->aiBusy());
    EXPECT_EQ(again.ai->aiText(), QStringLiteral("Good morning, the sales report is attached"));
    EXPECT_EQ(again.ai->aiEngine(), QStringLiteral("tivra"));

    // In Portuguese the message is the user's own language: nothing to do.
    again.ai->setLanguage(L(QStringLiteral("pt")));
    // The panel still shows the cached translation, so it is cleared first; otherwise aiOpen()
    // would be true whatever the next call decides.
    again.ai->reset();
    again.ai->_maybeAutoTranslate(*again.c->msg());
    EXPECT_FALSE(again.ai->aiOpen());

    // Another mailbox with the same folder and uid gets its own translation.
    service->setAiAnswer(Json{{"ok", true}, {"text", "Other mailbox"}, {"engine", "tivra"}});
    finish(MailApi(state()).switchAccount(QStringLiteral("other@mail.test")));
    // Switching the account empties the cache. The next reader has the same folder and uid, so a
    // leftover entry could show the first mailbox's text.
    EXPECT_EQ(TranslationCache::I().size(), 0u);
    Reader other = open();
    ASSERT_TRUE(eventually([&] { return other.ai->aiText() == QLatin1String("Other mailbox"); }));
    EXPECT_EQ(service->count(QStringLiteral("ai")), 2);
}

TEST_F(ReaderAiTest, ATranslationFinishingAfterASwitchIsNotKept) {
    service->setAiAnswer(Json{{"ok", true}, {"text", "Translated"}}, 1);
    Reader r = open();
    auto running = testing_support::start(r.ai->_ai(QStringLiteral("translate"), false, std::nullopt, QStringLiteral("jp")));
    // The switch is made while the job waits for its next poll, so the answer arrives under the
    // other account.
    ASSERT_TRUE(pumpUntil([&] { return clock.nextDue() == MailApi::kJobPause; }));
    finish(MailApi(state()).switchAccount(QStringLiteral("other@mail.test")));
    runPolls(running);
    // The open panel still gets its text; it is just the cache that must refuse it, since the
    // entry was asked for under the previous account.
    EXPECT_EQ(r.ai->aiText(), QStringLiteral("Translated"));
    EXPECT_EQ(TranslationCache::I().size(), 0u);
}

TEST_F(ReaderAiTest, TheSwitchSavesTheSettingThenReloadsTheProfile) {
    Reader r = open();
    auto on = testing_support::start(r.ai->_toggleAutoTranslate());
    std::vector<QString> notices;
    // Connected after the task was started, which relies on the task not finishing inside start():
    // the save still has to be answered, and that happens in settle().
    QObject::connect(r.ai, &ReaderAi::notice, r.ai, [&](const QString &k) { notices.push_back(k); });
    settle(on);
    EXPECT_EQ(service->requestsTo(QStringLiteral("settings")).back().json->dump(), R"({"ai":{"autoTranslate":true}})");
    ASSERT_TRUE(state().me());
    // The flag is read from the profile in the app state, which the test never sets, so true means
    // that the profile was loaded again after the save.
    EXPECT_TRUE(state().me()->autoTranslate);
    EXPECT_EQ(notices, std::vector<QString>({QStringLiteral("ai_auto_on")}));
    // Turned on with a message open: it is translated at once.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("ai")) == 1 && !r.ai->aiBusy(); }));
    EXPECT_TRUE(r.ai->aiAuto());

    // A failure leaves the setting as it was.
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "boom"}, {"message", "Broken."}}, 500));
    std::exception_ptr failure;
    QObject::connect(r.ai, &ReaderAi::failed, r.ai, [&](std::exception_ptr e) { failure = e; });
    // The setting is on by now, so this toggle tries to turn it off. The error arrives through
    // failed(), the profile keeps its value and no second notice is sent.
    auto off = testing_support::start(r.ai->_toggleAutoTranslate());
    settle(off);
    EXPECT_TRUE(failure);
    EXPECT_TRUE(state().me()->autoTranslate);
    EXPECT_EQ(notices.size(), 1u);
}

} // namespace
} // namespace ormail_kit::test
