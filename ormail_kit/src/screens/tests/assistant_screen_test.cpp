/*
 * Drives the assistant chat page with real key and mouse events against a fake mail service, and
 * checks both the requests that arrive there and the messages, widgets and toasts the page shows.
 * A test first queues the service's answer, then opens the page, types a question and presses
 * Enter. The answer comes through a job that the page polls on the test clock, so advance() makes
 * a poll due while pumpUntil() only lets events and requests through. The profile decides whether
 * chat is enabled and what the assistant is called, so it has to be set before a page is opened.
 */
#include "ormail_kit/src/screens/assistant_screen.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "testing/fake_mail_chat.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cmath>

namespace ormail_kit::test {
namespace {

using testing_support::FakeChatTurn;

// One entry for an answer's "results". Its folder is deliberately not INBOX, which lets the reader
// test see that the opened row gets INBOX instead.
Json mailResult(qint64 uid, const char *from, const char *subject) {
    return Json{{"uid", uid},         {"fromName", from},    {"fromAddr", "x@mail.test"}, {"subject", subject},
                {"date", "2026-01-15T08:30:00Z"}, {"folder", "INBOX.Archive"}, {"unread", true}};
}

class AssistantTest : public MailPageTest {
protected:
    // The base set-up comes first because setMe() needs its service and state. Chat is enabled
    // here, as the page's input is disabled without it.
    void SetUp() override {
        MailPageTest::SetUp();
        setMe(Json{{"chatEnabled", true}});
    }
    // The signed-in user with `extra` over the usual profile.
    void setMe(const Json &extra) {
        Json me{{"email", "ana@mail.test"}, {"displayName", "Ana Souza"}, {"initials", "AS"},
                {"accounts", Json::array({"ana@mail.test"})}, {"activeAccount", "ana@mail.test"}};
        // Replaces whole top-level keys: an `extra` with "assistant" sets that complete object, it
        // is not merged into an earlier one.
        for (const auto &[k, v] : extra.items()) me[k] = v;
        // The service must hold the new profile before the state reloads it.
        service->setMe(me);
        finish(state().refreshMe());
        pumpEvents();
        // Drops the requests of the profile load, so a test's counts start with what its page
        // sends.
        service->server().clearRequests();
    }
    AssistantScreen *open() { return push(new AssistantScreen); }
    // Types at the cursor without pumping events afterwards, so the caller decides when the page
    // goes on.
    void type(AssistantScreen *page, const QString &text) {
        page->input()->setFocus();
        QTest::keyClicks(page->input(), text);
    }
    static void key(QWidget *w, Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, k, mods); }
    static void tap(QWidget *w) {
        // The assertion leaves only this helper: with a missing widget the failure is recorded,
        // nothing is clicked and the calling test carries on.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        pumpEvents();
        pumpEvents();
    }
    // Counts by the start of the path, so "chat" covers a question and its "chat/job/" polls
    // together, whereas the tests use service->count("chat") for the questions alone.
    int requests(const char *prefix) const {
        int n = 0;
        for (const RecordedRequest &r : service->received())
            if (r.path.startsWith(FakeMailService::kPrefix + QLatin1String(prefix))) ++n;
        return n;
    }
    // Lets the job polls run: the clock moves 1.2 s at a time until `done`,
    // each time letting the poll it starts reach the service.
    bool pollUntil(const std::function<bool()> &done, int maxPolls = 200) {
        // `done` is checked before each step, so the clock stays put if it already holds. The
        // default of 200 steps covers 200 * 1.2 s = 240 s of clock time, which must be enough for
        // the page to give up on a job that never ends.
        for (int i = 0; i < maxPolls && !done(); ++i) {
            // Taken before the clock moves; a request started by the move itself would otherwise
            // be missed.
            const int before = requests("chat");
            advance(MailApi::kJobPause);
            // A step that starts no request, for example while a delayed refusal is outstanding,
            // just uses up the 250 ms.
            pumpUntil([&] { return done() || requests("chat") > before; }, 250ms);
            // The service sees a request before the page has handled its answer; this short wait
            // lets the answer land before the next step moves the clock.
            pumpUntil(done, 5ms);
        }
        return done();
    }
    QString label(const QString &name) const {
        auto *l = child<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
};

TEST_F(AssistantTest, TheInputShowsAWholeLineUnderTheHostsFieldPadding) {
    const QString hostStyle = qApp->styleSheet();
    // Set before the page opens so the field is built under it. The style sheet belongs to the
    // whole application, so each test that changes it puts the old one back.
    qApp->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #ccc; padding: 10px 12px; }"));
    AssistantScreen *page = open();
    pumpEvents();
    const int shown = page->input()->viewport()->height();
    // One text line plus the document margin above and below, compared with the viewport, which
    // lies inside border and padding. With a line spacing of 17 and a margin of 4, that is 17 + 2
    // * 4 = 25 pixels.
    const int needed = page->input()->fontMetrics().lineSpacing() + 2 * int(page->input()->document()->documentMargin());
    qApp->setStyleSheet(hostStyle);
    EXPECT_GE(shown, needed);
}

TEST_F(AssistantTest, TheInputGrowsToFiveLinesBeforeItScrolls) {
    const QString hostStyle = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("* { font-size: 14px; } QPlainTextEdit { border: 1px solid #ccc; padding: 10px 12px; font-size: 14px; }"));
    AssistantScreen *page = open();
    pumpEvents();
    QStringList lines;
    for (int n = 1; n <= 6; ++n) {
        // The list keeps growing, so pass n sets a text of exactly n lines.
        lines << QStringLiteral("line %1").arg(n);
        page->input()->setPlainText(lines.join(QLatin1Char('\n')));
        pumpEvents();
        EXPECT_EQ(page->input()->verticalScrollBar()->maximum() > 0, n > 5) << n << " lines";
    }
    qApp->setStyleSheet(hostStyle);
}

// The field fits its text also while it is not shown (its frame and padding
// are known before it is laid out), so it never asks for a negative or a
// stale height, and it shows at the height it has.
TEST_F(AssistantTest, TheInputFitsItsTextAlsoWhileHidden) {
    const QString hostStyle = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #ccc; padding: 10px 12px; }"));
    QStringList warnings;
    // A message handler is a plain function pointer, so the lambda cannot capture `warnings`; it
    // reaches the list through this static pointer.
    static QStringList *sink = nullptr;
    sink = &warnings;
    // Keeps only the messages that name the input widget. The rest are not passed on to the
    // previous handler while this one is installed.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (sink && m.contains(QLatin1String("ormail-chat-input"))) *sink << m;
    });
    AssistantScreen *page = open();
    pumpEvents();
    ChatInput *input = page->input();
    input->setPlainText(QStringLiteral("one\ntwo\nthree"));
    pumpEvents();
    const int three = input->height();
    input->clear();
    pumpEvents();
    const int one = input->height();
    // Without a real difference between one and three lines, the height checks below would prove
    // nothing.
    ASSERT_LT(one, three);
    page->hide();
    // Starts from the one-line height left by clear() and passes through two lines, so the
    // three-line height cannot simply be left over from before.
    for (const QString &text : {QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo\nthree")}) input->setPlainText(text);
    // No events are pumped since the text was set, so the field has to fit itself within
    // setPlainText().
    EXPECT_EQ(input->height(), three) << "fitted while hidden";
    page->show();
    pumpEvents();
    EXPECT_EQ(input->height(), three);
    // The handler goes back before `sink` is cleared and before the local list it points to ends.
    qInstallMessageHandler(previous);
    sink = nullptr;
    qApp->setStyleSheet(hostStyle);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AssistantTest, AQuestionWaitsThroughPendingPollsThenShowsTheAnswer) {
    // The 2 is the number of pending answers before the real one. The reply has blanks to trim,
    // and the results mix two objects with a string and a number.
    service->chat().push(FakeChatTurn{Json{{"reply", "  Found two mails.  "},
                                           {"results", Json::array({mailResult(7, "Kenji", "Invoice 12"), "not a row", 5,
                                                                    mailResult(9, "Sofia", "Invoice 13")})}},
                                      2});
    AssistantScreen *page = open();
    EXPECT_TRUE(child(QStringLiteral("ormail-chat-greeting"))->isVisible());
    type(page, QStringLiteral("  find invoices "));
    key(page->input(), Qt::Key_Return);

    // Sent at once with the trimmed question; the field is cleared and the typing row shows.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("chat")) == 1; }));
    pumpEvents();
    EXPECT_EQ(posted(QStringLiteral("chat"))[0], Json::parse(R"({"messages": [{"role": "user", "content": "find invoices"}]})"));
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(page->input()->toPlainText().isEmpty());
    ASSERT_TRUE(child(QStringLiteral("ormail-chat-typing")));
    EXPECT_EQ(label(QStringLiteral("ormail-chat-thinking")), QStringLiteral("Qeli is thinking…"));
    EXPECT_FALSE(child(QStringLiteral("ormail-chat-greeting")));

    // Two pending polls 1.2 s apart, then the answer.
    advance(MailApi::kJobPause - 1ms);
    // One millisecond short of the pause, no poll may have gone out yet.
    EXPECT_EQ(requests("chat/job/"), 0);
    ASSERT_TRUE(pollUntil([&] { return !page->busy(); }));
    // Two polls are answered as pending and the third brings the reply: 2 + 1 = 3.
    EXPECT_EQ(requests("chat/job/"), 3);
    EXPECT_EQ(service->chat().pendingAnswers(), 2);
    ASSERT_EQ(page->messages().size(), 2u);
    const ChatMsg &answer = page->messages()[1];
    EXPECT_EQ(answer.text, QStringLiteral("Found two mails."));
    ASSERT_TRUE(answer.results);
    EXPECT_EQ(answer.results->size(), 2u);  // the entries that are not objects are left out
    EXPECT_FALSE(child(QStringLiteral("ormail-chat-typing")));
    pumpEvents();
    // The number in the name is the index in messages(): 0 is the question, 1 its answer.
    auto *bubble = child(QStringLiteral("ormail-chat-msg-1"));
    ASSERT_TRUE(bubble);
    EXPECT_EQ(int(bubble->findChildren<QWidget *>(QStringLiteral("ormail-chat-result")).size()), 2);

    // The next question carries the conversation (texts only) with the new question last.
    service->chat().push(FakeChatTurn{Json{{"reply", "Sure."}}});
    type(page, QStringLiteral("thanks"));
    key(page->input(), Qt::Key_Enter);
    ASSERT_TRUE(eventually([&] { return page->messages().size() == 4; }));
    EXPECT_EQ(posted(QStringLiteral("chat"))[1], Json::parse(R"({"messages": [
        {"role": "user", "content": "find invoices"}, {"role": "assistant", "content": "Found two mails."},
        {"role": "user", "content": "thanks"}]})"));
}

// A failed question must leave no trace in the conversation, and its text must not be lost, unless
// the user has begun a new one in the field.
TEST_F(AssistantTest, AFailedQuestionGoesBackIntoTheInputWithTheErrorText) {
    struct Case {
        const char *name;
        std::optional<FakeChatTurn> turn;  // else a refusal that arrives after a second
        Json refusal;
        bool typeMeanwhile;
        const char *toast;
    };
    // The turn with -1 stays pending until the page itself gives up, which gives the general
    // connection text; a refusal shows the service's own "message".
    const Case cases[] = {
        {"refusal", {}, Json{{"ok", false}, {"error", "x"}, {"message", "Assistant is busy."}}, false, "Assistant is busy."},
        {"time-out", FakeChatTurn{Json{{"reply", "never"}}, -1}, {}, false, "No connection. Check your internet and try again."},
        {"typed meanwhile", {}, Json{{"ok", false}, {"message", "Nope."}}, true, "Nope."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssistantScreen *page = open();
        if (c.turn) {
            service->chat().push(*c.turn);
        } else {
            FakeResponse refusal = FakeResponse::json(c.refusal, 503);
            // Holds the refusal back, so the question is still listed and the page still busy when
            // the test looks and types on.
            refusal.delay = 1s;
            service->script(QStringLiteral("POST"), QStringLiteral("chat"), refusal);
        }
        type(page, QStringLiteral("hello"));
        key(page->input(), Qt::Key_Return);
        pumpEvents();
        ASSERT_EQ(page->messages().size(), 1u);
        if (c.typeMeanwhile) type(page, QStringLiteral("other"));
        ASSERT_TRUE(pollUntil([&] { return !page->busy(); }));
        EXPECT_TRUE(page->messages().empty());
        // The question returns only to an empty field; "other", typed during the wait, stays as it
        // is.
        EXPECT_EQ(page->input()->toPlainText(), c.typeMeanwhile ? QStringLiteral("other") : QStringLiteral("hello"));
        EXPECT_TRUE(page->input()->hasFocus());
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast));
        EXPECT_FALSE(child(QStringLiteral("ormail-chat-typing")));
        // The page is closed after each case, so the next one starts with an empty conversation.
        nav->pop();
        pumpEvents();
        pumpEvents();
    }
}

TEST_F(AssistantTest, ClosingThePageWhilePollingStopsThePolls) {
    service->chat().push(FakeChatTurn{Json{{"reply", "late"}}, -1});
    AssistantScreen *page = open();
    type(page, QStringLiteral("question"));
    key(page->input(), Qt::Key_Return);
    pumpEvents();
    // Two polls prove that the polling was running; otherwise the unchanged count at the end would
    // say nothing.
    ASSERT_TRUE(pollUntil([&] { return requests("chat/job/") >= 2; }));
    // The guarded pointer turns null when the page is deleted, which comes only after the slide
    // and not with pop().
    QPointer<AssistantScreen> alive(page);
    nav->pop();
    for (int i = 0; i < 40 && alive; ++i) advance(50ms);  // the page slides out
    ASSERT_FALSE(alive);
    // The condition is never true, so this pumps events for the full 50 ms.
    pumpUntil([] { return false; }, 50ms);  // a poll in flight lands
    // Counted only after the page is gone and a last poll has landed, so any later request would
    // come from polling that outlived the page.
    const int before = requests("chat/job/");
    // Moves the clock by ten pauses, 12 s in all, in which a surviving poll loop would have sent
    // several requests.
    for (int i = 0; i < 10; ++i) advance(MailApi::kJobPause);
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(requests("chat/job/"), before);
    // Leaving the page is not a failure, so no error text may appear.
    EXPECT_EQ(toastText(), QString());
}

TEST_F(AssistantTest, EnterSendsShiftEnterBreaksTheLineAndThePreeditKeepsEnter) {
    AssistantScreen *page = open();
    page->input()->setFocus();
    // Enter on an empty field: nothing sent, no line break.
    key(page->input(), Qt::Key_Return);
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("chat")), 0);
    EXPECT_EQ(page->input()->toPlainText(), QString());
    // Shift+Enter breaks the line.
    type(page, QStringLiteral("one"));
    key(page->input(), Qt::Key_Return, Qt::ShiftModifier);
    type(page, QStringLiteral("two"));
    EXPECT_EQ(page->input()->toPlainText(), QStringLiteral("one\ntwo"));
    // While an input method composes, Enter is its own: nothing is sent.
    QInputMethodEvent preedit(QStringLiteral("かな"), {});
    QCoreApplication::sendEvent(page->input(), &preedit);
    EXPECT_TRUE(page->input()->composing());
    // The field passes this Enter on as a line break, which is why the text sent below has a break
    // before the committed word.
    key(page->input(), Qt::Key_Return);
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("chat")), 0);
    // An event with a commit string and no preedit text ends the composition, after which Enter
    // belongs to the page again.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("仮名"));
    QCoreApplication::sendEvent(page->input(), &commit);
    EXPECT_FALSE(page->input()->composing());
    // Then Enter sends the whole text.
    service->chat().push(FakeChatTurn{Json{{"reply", "ok"}}});
    key(page->input(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return page->messages().size() == 2; }));
    EXPECT_EQ(page->messages()[0].text, QStringLiteral("one\ntwo\n仮名"));  // the input method had that Enter
    // While busy, Enter does nothing more.
    service->chat().push(FakeChatTurn{Json{{"reply", "a"}}, 1});
    type(page, QStringLiteral("q1"));
    key(page->input(), Qt::Key_Return);
    // The clock is not moved from here on, so the pending job cannot finish and the page stays
    // busy for the second Enter.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("chat")) == 2; }));
    type(page, QStringLiteral("q2"));
    key(page->input(), Qt::Key_Return);
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(service->count(QStringLiteral("chat")), 2);
    // The refused Enter neither clears the field nor adds a line break.
    EXPECT_EQ(page->input()->toPlainText(), QStringLiteral("q2"));
}

TEST_F(AssistantTest, AResultOpensTheReaderOnItsRowInTheInbox) {
    service->chat().push(FakeChatTurn{Json{{"reply", ""}, {"results", Json::array({mailResult(7, "Kenji", "Invoice 12")})}}});
    AssistantScreen *page = open();
    type(page, QStringLiteral("invoice"));
    key(page->input(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return page->messages().size() == 2; }));
    pumpEvents();
    auto *bubble = child(QStringLiteral("ormail-chat-msg-1"));
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->findChild<QLabel *>(QStringLiteral("ormail-chat-text")));  // an empty reply shows no text
    tap(bubble->findChild<QWidget *>(QStringLiteral("ormail-chat-result")));
    auto *reader = qobject_cast<ReaderScreen *>(nav->currentPage());
    ASSERT_TRUE(reader);
    // The result named INBOX.Archive, yet both the reader and its row are given INBOX.
    EXPECT_EQ(reader->folder(), QStringLiteral("INBOX"));
    EXPECT_EQ(reader->row().uid, 7);
    EXPECT_EQ(reader->row().folder, QStringLiteral("INBOX"));
    EXPECT_EQ(reader->row().subject, QStringLiteral("Invoice 12"));
    // The reader is opened on this single row, with no list of neighbours.
    EXPECT_FALSE(reader->rows());
}

TEST_F(AssistantTest, DraftsOpenInTheComposerAndActionsOnlyShowTheirNotice) {
    // The body has outer blanks, HTML characters and a blank line: the message keeps it trimmed
    // but otherwise as it is, and only the composer gets it escaped.
    service->chat().push(FakeChatTurn{Json{{"reply", "Here is a reply."},
                                           {"draft", Json{{"body", "  Hi <Ana> & \"team\",\nsee you.\n\nBest  "}}},
                                           {"action", " spam "}}});
    AssistantScreen *page = open();
    type(page, QStringLiteral("reply for me"));
    key(page->input(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return page->messages().size() == 2; }));
    pumpEvents();
    const ChatMsg &m = page->messages()[1];
    EXPECT_EQ(m.draft, QStringLiteral("Hi <Ana> & \"team\",\nsee you.\n\nBest"));
    EXPECT_EQ(m.action, QStringLiteral("spam"));
    auto *bubble = child(QStringLiteral("ormail-chat-msg-1"));
    ASSERT_TRUE(bubble);
    // The draft's text is not shown in the bubble.
    EXPECT_EQ(bubble->findChild<QLabel *>(QStringLiteral("ormail-chat-text"))->text().contains(QStringLiteral("see you")), false);
    // Counts requests of every kind, so anything sent by the two taps below would show.
    const int before = int(service->received().size());

    tap(bubble->findChild<QWidget *>(QStringLiteral("ormail-chat-draft-send")));
    EXPECT_EQ(toastText(), QStringLiteral("Open the email you want to reply to"));
    tap(bubble->findChild<QWidget *>(QStringLiteral("ormail-chat-action-do")));
    EXPECT_EQ(toastText(), QStringLiteral("Open the email you want to reply to"));
    EXPECT_EQ(bubble->findChild<QPushButton *>(QStringLiteral("ormail-chat-action-do"))->findChild<QLabel *>()->text(),
              QStringLiteral("Move to Spam"));
    EXPECT_EQ(int(service->received().size()), before);  // nothing is carried out

    tap(bubble->findChild<QWidget *>(QStringLiteral("ormail-chat-draft-review")));
    auto *compose = qobject_cast<ComposeScreen *>(nav->currentPage());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->args().mode, ComposeMode::newMail);
    // Each line break becomes its own <br>, so the blank line before "Best" gives two, and the
    // characters special to HTML are escaped.
    EXPECT_EQ(compose->args().bodyHtml,
              QStringLiteral("<div>Hi &lt;Ana&gt; &amp; &quot;team&quot;,<br>see you.<br><br>Best</div>"));
    // Accepts an unset recipient or subject as well as an empty one.
    EXPECT_EQ(compose->args().to.value_or(QString()), QString());
    EXPECT_EQ(compose->args().subject.value_or(QString()), QString());
    EXPECT_TRUE(compose->args().attachments.empty());
    // The chat page has to be the current one again before its buttons are tapped.
    nav->remove(compose);
    pumpEvents();
    pumpEvents();

    // Discard and Cancel: the buttons go; the draft leaves its line, the action nothing.
    tap(child(QStringLiteral("ormail-chat-msg-1"))->findChild<QWidget *>(QStringLiteral("ormail-chat-draft-discard")));
    pumpEvents();
    tap(child(QStringLiteral("ormail-chat-msg-1"))->findChild<QWidget *>(QStringLiteral("ormail-chat-action-cancel")));
    pumpEvents();
    // Looked up anew, as after each tap: a changed message may get a new bubble, and the earlier
    // pointer would then be stale.
    bubble = child(QStringLiteral("ormail-chat-msg-1"));
    EXPECT_TRUE(page->messages()[1].discarded);
    EXPECT_TRUE(page->messages()[1].handled);
    EXPECT_FALSE(bubble->findChild<QWidget *>(QStringLiteral("ormail-chat-draft-review")));
    EXPECT_FALSE(bubble->findChild<QWidget *>(QStringLiteral("ormail-chat-action-do")));
    EXPECT_EQ(bubble->findChild<QLabel *>(QStringLiteral("ormail-chat-draft-discarded"))->text(), QStringLiteral("Draft discarded."));
}

TEST_F(AssistantTest, AnswersOfOddShapesReadSafely) {
    struct Case {
        const char *answer;
        const char *text;
        int results;  // -1: no results block
        bool draft;
        const char *action;
    };
    // In the second row an empty list still counts as a block with 0 entries, while a blank draft
    // or action is dropped. In the third the number 12 becomes text and a draft that is no object
    // is ignored. In the last only the object among the three entries counts, even with an
    // unreadable uid, and a body of 5 still makes a draft.
    const Case cases[] = {
        {R"({})", "", -1, false, ""},
        {R"({"reply": null, "results": [], "draft": {"body": "   "}, "action": "  "})", "", 0, false, ""},
        {R"({"reply": 12, "results": "rows", "draft": "text", "action": "delete"})", "12", -1, false, "delete"},
        {R"({"reply": "x", "results": [[1], {"uid": "nine"}, null], "draft": {"body": 5}})", "x", 1, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        const ChatMsg m = ChatMsg::fromAnswer(Json::parse(c.answer));
        EXPECT_EQ(m.role, QStringLiteral("assistant"));
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
        EXPECT_EQ(m.results ? int(m.results->size()) : -1, c.results);
        EXPECT_EQ(m.draft.has_value(), c.draft);
        EXPECT_EQ(m.action.value_or(QString()), QString::fromUtf8(c.action));
    }
    // An empty list says "Nothing found."; no list shows no block.
    service->chat().push(FakeChatTurn{Json{{"reply", "none"}, {"results", Json::array()}}});
    service->chat().push(FakeChatTurn{Json{{"reply", "plain"}, {"bugFiled", true}}});
    AssistantScreen *page = open();
    type(page, QStringLiteral("a"));
    key(page->input(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return page->messages().size() == 2; }));
    type(page, QStringLiteral("b"));
    key(page->input(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return page->messages().size() == 4; }));
    pumpEvents();
    EXPECT_EQ(child(QStringLiteral("ormail-chat-msg-1"))->findChild<QLabel *>(QStringLiteral("ormail-chat-notfound"))->text(),
              QStringLiteral("Nothing found."));
    EXPECT_FALSE(child(QStringLiteral("ormail-chat-msg-3"))->findChild<QWidget *>(QStringLiteral("ormail-chat-results")));
    // This toast comes from "bugFiled" in the second answer.
    EXPECT_EQ(toastText(), QStringLiteral("🐞 I reported this problem to the team."));
}

TEST_F(AssistantTest, WithoutChatThePageIsUnavailableAndThePersonaNamesItself) {
    // An empty name must fall back to "Qeli" and not leave the title blank.
    setMe(Json{{"chatEnabled", false}, {"assistant", Json{{"name", ""}}}});
    AssistantScreen *page = open();
    EXPECT_TRUE(child(QStringLiteral("ormail-chat-unavailable"))->isVisible());
    EXPECT_FALSE(page->input()->isEnabled());
    EXPECT_EQ(label(QStringLiteral("ormail-chat-name")), QStringLiteral("Qeli"));
    // Called directly because the disabled field takes no keys; send() itself has to refuse.
    page->send();
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("chat")), 0);
    EXPECT_LT(qobject_cast<QGraphicsOpacityEffect *>(child(QStringLiteral("ormail-chat-send"))->graphicsEffect())->opacity(), 0.6);
    nav->pop();
    pumpEvents();

    // The profile is changed between two pages, so the second one is built with the new name.
    setMe(Json{{"chatEnabled", true}, {"assistant", Json{{"name", "Mira"}, {"icon", "✨"}}}});
    page = open();
    auto *greeting = child(QStringLiteral("ormail-chat-greeting"));
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->text(), QStringLiteral("Mira, your assistant"));
    EXPECT_EQ(greeting->findChild<QLabel *>(QStringLiteral("ormail-empty-subtitle"))->text(),
              QStringLiteral("Hi! I am Mira 💬 — I help with your email, answer questions about ORVANE and report any webmail bug "
                             "to the team. How can I help?"));
    EXPECT_EQ(page->input()->placeholderText(), QStringLiteral("Talk to Mira…"));
}

TEST_F(AssistantTest, TheTypingDotsAndTheScrollStepOnTheClock) {
    // Dot i rises for the first 30 % of its cycle, 0.2 of a cycle after dot i-1.
    struct Case {
        double v;
        int dot;
        double opacity;
        double lift;
    };
    // With t as the dot's place in its own cycle, the values fit 0.25 + 0.65 * t / 0.3 for the
    // opacity and 10 * t for the lift. Dot 2 at 0.5 has t = 0.5 - 2 * 0.2 = 0.1, which gives
    // 0.4667 and 1.0. At t = 0.3 the dot is already back at rest, so the end of the rise is
    // exclusive.
    const Case cases[] = {{0.0, 0, 0.25, 0}, {0.15, 0, 0.575, 1.5}, {0.3, 0, 0.25, 0}, {0.35, 1, 0.575, 1.5},
                          {0.1, 2, 0.25, 0}, {0.95, 2, 0.25, 0},    {0.5, 2, 0.4666, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " dot " << c.dot);
        EXPECT_NEAR(typingDot(c.v, c.dot).opacity, c.opacity, 1e-3);
        EXPECT_NEAR(typingDot(c.v, c.dot).lift, c.lift, 1e-3);
    }
    // Half the time covers about nine tenths of the way: the scroll starts fast and settles
    // slowly.
    EXPECT_NEAR(ClockAnimation::scrollCurve().valueForProgress(0.5), 0.9, 0.06);

    // Five pending polls keep the typing row in place while the clock is moved below.
    service->chat().push(FakeChatTurn{Json{{"reply", "ok"}}, 5});
    AssistantScreen *page = open();
    type(page, QStringLiteral("hello"));
    key(page->input(), Qt::Key_Return);
    pumpEvents();
    pumpEvents();
    // The list moves to its end in 240 ms of the clock.
    EXPECT_TRUE(page->scrolling());
    advance(ClockAnimation::kScrollDuration);
    EXPECT_FALSE(page->scrolling());
    auto *dots = child<TypingDots>(QStringLiteral("ormail-chat-dots"));
    ASSERT_TRUE(dots);
    EXPECT_TRUE(dots->running());
    // The cycle's start is not known here, so the checks that follow compare with this first
    // value.
    const double first = dots->value();
    advance(ClockAnimation::kDotsCycle);  // one whole cycle later, the same place
    EXPECT_NEAR(dots->value(), first, 0.02);
    advance(ClockAnimation::kDotsCycle / 4);
    // A value past the end of the cycle wraps: from 0.9, a quarter more is 1.15, so 0.15 is
    // expected.
    EXPECT_NEAR(dots->value(), std::fmod(first + 0.25, 1.0), 0.02);
}

} // namespace
} // namespace ormail_kit::test
