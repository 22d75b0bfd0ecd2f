// The composer's page: its bar, Close and Minimise with the save they wait
// for, the form's width, the sending state, the change signals, the
// formatting row and the link dialog.

#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/widgets/recipient_field.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include <QCoro/QCoroSignal>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace ormail_kit::test {
namespace {

// Awaits the push of `page` and keeps what it closed with.
QCoro::Task<void> pushAndKeep(framework::Navigator *nav, QWidget *page, QVariant *result, bool *closed) {
    *result = co_await nav->push(page);
    *closed = true;
}

// A saver that answers at once, or when the test calls answer().
struct ScriptedSaver {
    int calls = 0;
    // While this is false a save hangs on the gate. A test that sets it before the first call gets
    // the outcome without any wait.
    bool answered = false;
    DraftSaveOutcome outcome = DraftSaveOutcome::saved;
    // Needed for its objectNameChanged signal alone, which wakes a save that is waiting in fn().
    QObject gate;
    // The flag goes up before the signal, so a save that starts later does not wait at all. Qt
    // emits objectNameChanged only when the name really changes, so a second answer() wakes nobody
    // and later saves rely on the flag.
    void answer() {
        answered = true;
        gate.setObjectName(QStringLiteral("answered"));
    }
    // The lambda captures this, so the saver object has to outlive the page's use of it and each
    // save still waiting on the gate.
    std::function<QCoro::Task<DraftSaveOutcome>()> fn() {
        return [this]() -> QCoro::Task<DraftSaveOutcome> {
            // Counted before the wait, so a test can tell a save that has begun from one that has
            // ended: calls is 1 while the outcome is still owed.
            ++calls;
            if (!answered) co_await qCoro(&gate, &QObject::objectNameChanged);
            co_return outcome;
        };
    }
};

// Opens composers through a real navigator push and records in result and closed how that push
// ended. Tests read the two to tell a page that has left from one that stayed.
class ComposeScreenTest : public MailPageTest {
protected:
    // Starts the push without awaiting it, because pushAndKeep ends only when the page closes.
    // Neither result nor closed is reset here, so a test that opens a second page and checks
    // closed must clear it first, or it reads what the earlier page left.
    ComposeScreen *open(ComposeArgs args = {}) {
        compose = new ComposeScreen(std::move(args));
        pushing.push_back(testing_support::start(pushAndKeep(nav, compose, &result, &closed)));
        pumpEvents();
        pumpEvents();
        return compose;
    }
    // Sends a mouse press and release to the widget's centre instead of calling a slot, so the
    // click takes the route of a user's click and a disabled widget does not act on it.
    void tapWidget(const QString &name) {
        QWidget *w = child(name);
        // A failed ASSERT returns from this helper only; the calling test records the failure and
        // runs on.
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pumpEvents();
    }
    // Waits for the question before reading it, since the tap or key that leads here only starts
    // the flow that shows it. The wording is checked on each use, whichever button is then
    // pressed.
    void answerConfirm(bool yes) {
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-confirm")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-confirm"));
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(),
                  QStringLiteral("Close this message? The draft stays saved in Drafts."));
        d->findChild<QPushButton *>(yes ? QStringLiteral("ormail-confirm-ok") : QStringLiteral("ormail-confirm-cancel"))->click();
        pumpEvents();
    }

    // The page opened last. It is not cleared when that page is popped, so it must not be used
    // between a close and the next open().
    ComposeScreen *compose = nullptr;
    std::vector<testing_support::Running<void>> pushing;
    QVariant result;
    // Set by pushAndKeep once the push has returned, so it becomes true only after the page has
    // gone and result holds its answer.
    bool closed = false;
};

TEST_F(ComposeScreenTest, TheBarTitlesEachModeAndTheFormStaysNarrow) {
    struct Case {
        ComposeMode mode;
        const char *title;
    };
    // One page per mode, each popped before the next opens, so that the lookups by object name
    // have a single composer to find.
    for (const Case c : {Case{ComposeMode::newMail, "New message"}, Case{ComposeMode::reply, "Reply"},
                         Case{ComposeMode::replyAll, "Reply all"}, Case{ComposeMode::forward, "Forward"}}) {
        ComposeArgs args;
        args.mode = c.mode;
        open(std::move(args));
        EXPECT_EQ(child<QLabel>(QStringLiteral("ormail-compose-title"))->text(), QString::fromUtf8(c.title));
        // No To given and none derived: the keys go to To from the start.
        EXPECT_EQ(compose->window()->focusWidget(), child<RecipientField>(QStringLiteral("ormail-compose-to"))->input());
        nav->pop();
        pumpEvents();
    }
    ComposeArgs addressed;
    addressed.to = QStringLiteral("bo@x.test");
    open(std::move(addressed));
    // With a recipient given, the focus has to start somewhere other than To. Where it goes is
    // left open here.
    EXPECT_NE(compose->window()->focusWidget(), child<RecipientField>(QStringLiteral("ormail-compose-to"))->input());
    nav->pop();
    pumpEvents();
    // Wide enough for the form's width to matter: 920 pixels in a 1400 pixel window leaves space
    // beside it, while the footer below must still span the whole page.
    root->resize(1400, 800);
    open();
    QWidget *bar = child(QStringLiteral("ormail-compose-bar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 52);
    EXPECT_EQ(child(QStringLiteral("ormail-compose-minimize"))->toolTip(), QStringLiteral("Minimise"));
    EXPECT_EQ(child(QStringLiteral("ormail-compose-close"))->toolTip(), QStringLiteral("Close"));
    QWidget *form = child(QStringLiteral("ormail-compose-form"));
    EXPECT_EQ(form->width(), 920);
    EXPECT_GT(form->x(), 0);  // centred
    QWidget *footer = child(QStringLiteral("ormail-compose-footer"));
    EXPECT_EQ(footer->width(), compose->width());
    EXPECT_GE(child(QStringLiteral("ormail-compose-body"))->height(), 200);
    // isVisibleTo asks whether the bar would show if the page did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(child(QStringLiteral("ormail-compose-progress"))->isVisibleTo(compose));
    // The neighbours' seams sit where they belong.
    EXPECT_TRUE(footer->isAncestorOf(compose->sendButton()));
    EXPECT_TRUE(footer->isAncestorOf(child(QStringLiteral("ormail-compose-status"))));
    EXPECT_TRUE(form->isAncestorOf(child(QStringLiteral("ormail-compose-attachments"))));
}

TEST_F(ComposeScreenTest, CloseAsksOnlyWhenThereIsSomethingAndWaitsForTheSave) {
    // Empty: no question, nothing to save, pops with no.
    ScriptedSaver saver;
    // Answered in advance, so nothing here depends on the gate and the page can leave within the
    // normal event loop.
    saver.answered = true;
    saver.outcome = DraftSaveOutcome::nothing;
    open()->setDraftSaver(saver.fn());
    tapWidget(QStringLiteral("ormail-compose-close"));
    ASSERT_TRUE(eventually([&] { return closed; }));
    // An invalid QVariant also converts to false, so this accepts a page that closed with no value
    // as well as one that closed with an explicit no.
    EXPECT_FALSE(result.toBool());
    EXPECT_FALSE(dialog(QStringLiteral("ormail-confirm")));

    // A subject makes it a message: Cancel keeps the page, Close saves and waits.
    closed = false;
    // Left unanswered on purpose: the save will hang until answer(), which opens the gap in which
    // the page must still be there.
    ScriptedSaver slow;
    open()->setDraftSaver(slow.fn());
    compose->findChild<QLineEdit *>(QStringLiteral("ormail-compose-subject"))->setText(QStringLiteral("Plan"));
    tapWidget(QStringLiteral("ormail-compose-close"));
    answerConfirm(false);
    // No save may start before the question is answered, so Cancel leaves the count at 0.
    EXPECT_EQ(slow.calls, 0);
    EXPECT_EQ(nav->currentPage(), compose);
    tapWidget(QStringLiteral("ormail-compose-close"));
    answerConfirm(true);
    ASSERT_TRUE(eventually([&] { return slow.calls == 1; }));
    // Gives a page that does not wait for its saver the chance to close, without which the next
    // check would pass too easily.
    pumpEvents();
    EXPECT_FALSE(closed);  // still saving
    slow.answer();
    ASSERT_TRUE(eventually([&] { return closed; }));
    EXPECT_FALSE(result.toBool());

    // A failed last save keeps the page and its text.
    closed = false;
    ScriptedSaver failing;
    failing.answered = true;
    failing.outcome = DraftSaveOutcome::failed;
    open()->setDraftSaver(failing.fn());
    // The body alone is enough to make the page worth asking about; the subject stays empty in
    // this part.
    compose->richBody()->setHtml(QStringLiteral("kept"));
    // The back key has to take the same route as the Close button: the same question, then the
    // same wait for the save.
    compose->goBack();  // the back key
    answerConfirm(true);
    ASSERT_TRUE(eventually([&] { return failing.calls == 1; }));
    pumpEvents();
    EXPECT_FALSE(closed);
    EXPECT_EQ(nav->currentPage(), compose);
    EXPECT_EQ(compose->bodyText(), QStringLiteral("kept"));
}

TEST_F(ComposeScreenTest, MinimiseSaysTheDraftWasKeptOnlyWhenItWas) {
    // One row per outcome of the saver. An empty toast means that no notice may be shown, so a
    // page that had nothing to save leaves silently.
    struct Case {
        DraftSaveOutcome outcome;
        bool closes;
        const char *toast;
    };
    const Case cases[] = {
        {DraftSaveOutcome::saved, true, "Draft saved in Drafts."},
        {DraftSaveOutcome::nothing, true, ""},
        {DraftSaveOutcome::failed, false, ""},
    };
    for (const Case &c : cases) {
        // Takes away the notice of the row before; otherwise "Draft saved in Drafts." from the
        // first row would still be read in the second.
        toasts->hideCurrent();
        closed = false;
        ScriptedSaver saver;
        saver.answered = true;
        saver.outcome = c.outcome;
        open()->setDraftSaver(saver.fn());
        tapWidget(QStringLiteral("ormail-compose-minimize"));
        // The saver is asked in all three rows, even when it has nothing to keep, and Minimise
        // shows no question first: nothing here answers one.
        ASSERT_TRUE(eventually([&] { return saver.calls == 1; }));
        pumpEvents();
        EXPECT_EQ(closed, c.closes) << int(c.outcome);
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast)) << int(c.outcome);
        // The failed row leaves its page open, so it is popped by hand.
        if (!c.closes) {
            nav->pop();
            pumpEvents();
        }
    }
}

TEST_F(ComposeScreenTest, SendingDisablesThePageAndShowsItsProgress) {
    open();
    auto *progress = child<QProgressBar>(QStringLiteral("ormail-compose-progress"));
    compose->setSending(true);
    EXPECT_TRUE(progress->isVisibleTo(compose));
    // Qt draws a progress bar whose minimum and maximum are both 0 as busy, which is the state
    // until the first setProgress().
    EXPECT_EQ(progress->maximum(), 0);  // indeterminate
    for (const char *name : {"ormail-compose-to", "ormail-compose-subject", "ormail-compose-body", "ormail-compose-send",
                             "ormail-compose-close", "ormail-compose-minimize", "ormail-compose-fmt-bold"})
        EXPECT_FALSE(child(QString::fromLatin1(name))->isEnabled()) << name;
    compose->setProgress(0.25);
    // The fraction is shown in thousandths: 0.25 becomes 250.
    EXPECT_EQ(progress->value(), 250);
    // While sending neither Close nor Minimise leaves.
    tapWidget(QStringLiteral("ormail-compose-close"));
    EXPECT_FALSE(closed);
    compose->setSending(false);
    EXPECT_FALSE(progress->isVisibleTo(compose));
    EXPECT_TRUE(child(QStringLiteral("ormail-compose-body"))->isEnabled());
}

TEST_F(ComposeScreenTest, TextChangesAreSignalledButAStyleAloneIsNot) {
    open();
    int body = 0, recipients = 0, subject = 0;
    QObject::connect(compose, &ComposeScreen::bodyChanged, [&] { ++body; });
    QObject::connect(compose, &ComposeScreen::recipientsChanged, [&] { ++recipients; });
    QObject::connect(compose, &ComposeScreen::subjectChanged, [&] { ++subject; });
    auto *editor = child<RichBodyEditor>(QStringLiteral("ormail-compose-body"));
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("hi"));
    // One signal for each key: "h" and "i" make 2.
    EXPECT_EQ(body, 2);
    compose->richBody()->setSelection({0, 2});
    tapWidget(QStringLiteral("ormail-compose-fmt-bold"));
    // flags() holds one number per character, and 1 stands for bold, so both letters of "hi" have
    // changed. The count of body signals below must still be 2.
    EXPECT_EQ(compose->richBody()->flags(), (std::vector<int>{1, 1}));
    EXPECT_EQ(body, 2);
    QTest::keyClicks(child<RecipientField>(QStringLiteral("ormail-compose-to"))->input(), QStringLiteral("a"));
    // Only a lower bound: one key in To may raise the signal more than once.
    EXPECT_GE(recipients, 1);
    QTest::keyClicks(child(QStringLiteral("ormail-compose-subject")), QStringLiteral("s"));
    EXPECT_EQ(subject, 1);
    // The message the saver and the sender read: typed text kept for drafts only.
    const MailDraft draft = compose->message(true);
    // The "a" was typed but never turned into a finished recipient. message(true) includes it so
    // that a draft loses nothing, while message(false) gives an empty To.
    EXPECT_EQ(draft.to, QStringLiteral("a"));
    EXPECT_EQ(compose->message(false).to, QString());
    EXPECT_EQ(draft.bodyHtml, QStringLiteral("<b>hi</b>"));
    EXPECT_FALSE(compose->_essentiallyEmpty());
}

TEST_F(ComposeScreenTest, AFormatButtonLeavesTheTypingInTheBody) {
    open();
    auto *editor = child<RichBodyEditor>(QStringLiteral("ormail-compose-body"));
    editor->window()->activateWindow();
    editor->setFocus();
    // Focus arrives through the event loop, and the keys below go to whichever widget has it, so
    // the test must not start typing earlier.
    ASSERT_TRUE(pumpUntil([&] { return editor->hasFocus(); }));
    // Typing goes to the application's focus widget, not straight to the editor. If a format
    // button took the focus on a tap, the next letter would land there and the body would lack it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a "));
    tapWidget(QStringLiteral("ormail-compose-fmt-bold"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    tapWidget(QStringLiteral("ormail-compose-fmt-bold"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(compose->richBody()->text(), QStringLiteral("a bc"));
    // For "a bc" the flags read a 0, space 0, b 1, c 0: the first tap turned bold on for what came
    // next and the second turned it off again.
    EXPECT_EQ(compose->richBody()->flags(), (std::vector<int>{0, 0, 1, 0}));
}

// What openers pass is HTML, however plain it looks.
TEST_F(ComposeScreenTest, TheInitialBodyIsReadAsHtml) {
    // Entities must come out as the characters they name, also where no tag is present to show
    // that the string is HTML.
    const struct {
        const char *html;
        const char *text;
    } cases[] = {
        {"I&#39;ll be there", "I'll be there"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"a &lt; b", "a < b"},
        {"<b>bold</b> plain", "bold plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.html);
        ComposeArgs args;
        args.bodyHtml = QString::fromUtf8(c.html);
        open(std::move(args));
        EXPECT_EQ(compose->bodyText(), QString::fromUtf8(c.text));
        // Leaves without the question that the Close button would ask for a page with text in it.
        compose->close(false);
        pumpEvents();
    }
}

TEST_F(ComposeScreenTest, TheFormatButtonsFollowTheStyleAtTheCursor) {
    ComposeArgs args;
    args.bodyHtml = QStringLiteral("<b>bold</b> plain");
    open(std::move(args));
    RichBodyController *rich = compose->richBody();
    auto *b = child<FmtBtn>(QStringLiteral("ormail-compose-fmt-bold"));
    auto *i = child<FmtBtn>(QStringLiteral("ormail-compose-fmt-italic"));
    ASSERT_TRUE(b && i);
    EXPECT_EQ(b->toolTip(), QStringLiteral("Bold (Ctrl+B)"));
    // Partly bold: inactive; a tap makes it all bold and the button active.
    rich->setSelection({2, 7});
    EXPECT_FALSE(b->active());
    tapWidget(QStringLiteral("ormail-compose-fmt-bold"));
    EXPECT_TRUE(b->active());
    // The selection covers positions 2 to 6, "ld pl" in "bold plain". Position 6 was plain before
    // the tap, so a 1 there shows that the style reached the selection's last character.
    EXPECT_EQ(rich->flags()[6], 1);
    // A cursor after bold text: active; a tap switches it off for what comes next.
    rich->setSelection(RichSelection::collapsed(3));
    EXPECT_TRUE(b->active());
    tapWidget(QStringLiteral("ormail-compose-fmt-bold"));
    EXPECT_FALSE(b->active());
    tapWidget(QStringLiteral("ormail-compose-fmt-italic"));
    EXPECT_TRUE(i->active());
    // Lists and clearing go through the same row.
    tapWidget(QStringLiteral("ormail-compose-fmt-ul"));
    EXPECT_TRUE(rich->text().startsWith(QStringLiteral("• ")));
    // The numbered list replaces the bullet instead of standing beside it: the text now starts
    // with "1. ", not with "• ".
    tapWidget(QStringLiteral("ormail-compose-fmt-ol"));
    EXPECT_TRUE(rich->text().startsWith(QStringLiteral("1. ")));
    // Clearing has to take away the list marker as well as the styles, which is why both the text
    // and the HTML end as the bare "bold plain".
    tapWidget(QStringLiteral("ormail-compose-fmt-clear"));
    EXPECT_EQ(rich->text(), QStringLiteral("bold plain"));
    EXPECT_EQ(rich->toHtml(), QStringLiteral("bold plain"));
    // No key is bound to the styles: Ctrl+B is the editor's.
    rich->setSelection({0, 4});
    QTest::keyClick(child(QStringLiteral("ormail-compose-body")), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(rich->flags()[0], 0);
}

TEST(LinkAddress, AnswersAsATable) {
    struct Case {
        // No value stands for a dialog that was cancelled, an empty string for one confirmed with
        // nothing in it. Both lead to no link.
        std::optional<QString> answer;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("  https://  "), std::nullopt},
        {QStringLiteral(" zelto.test/plan "), QStringLiteral("https://zelto.test/plan")},
        {QStringLiteral("HTTP://zelto.test"), QStringLiteral("HTTP://zelto.test")},
        {QStringLiteral("https://a.b/?q=1&r=2"), QStringLiteral("https://a.b/?q=1&r=2")},
        // another scheme is not a web address: it gets the secure one in front
        {QStringLiteral("ftp://files"), QStringLiteral("https://ftp://files")},
    };
    for (const Case &c : cases) EXPECT_EQ(linkAddressOf(c.answer), c.url) << c.answer.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(ComposeScreenTest, TheLinkDialogLinksTheSelectionOrInsertsTheAddress) {
    ComposeArgs args;
    args.bodyHtml = QStringLiteral("see the plan");
    open(std::move(args));
    RichBodyController *rich = compose->richBody();
    const auto runDialog = [&](const QString &typed, bool ok) {
        tapWidget(QStringLiteral("ormail-compose-fmt-link"));
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-link-dialog")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-link-dialog"));
        auto *field = d->findChild<QLineEdit *>(QStringLiteral("ormail-link-dialog-field"));
        EXPECT_EQ(field->text(), QStringLiteral("https://"));
        if (!typed.isNull()) field->setText(typed);
        d->findChild<QPushButton *>(ok ? QStringLiteral("ormail-link-dialog-ok") : QStringLiteral("ormail-link-dialog-cancel"))->click();
        // Until the dialog is gone the next run could find this one by its name and press its
        // buttons.
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-link-dialog")) == nullptr; }));
        pumpEvents();
    };
    // Positions 8 to 11 hold "plan" in "see the plan". The selection is set once for the three
    // runs below, so it also has to survive a cancelled and an empty dialog.
    rich->setSelection({8, 12});
    runDialog(QStringLiteral("zelto.test/plan"), false);  // Cancel
    runDialog(QString(), true);                            // the untouched "https://"
    EXPECT_EQ(rich->toHtml(), QStringLiteral("see the plan"));
    runDialog(QStringLiteral("zelto.test/plan"), true);
    EXPECT_EQ(rich->toHtml(), QStringLiteral("see the <a href=\"https://zelto.test/plan\">plan</a>"));
    // At a collapsed cursor the address goes in as linked text.
    rich->setSelection(RichSelection::collapsed(0));
    runDialog(QStringLiteral("HTTPS://a.b "), true);
    EXPECT_EQ(rich->text(), QStringLiteral("HTTPS://a.bsee the plan"));
    EXPECT_EQ(rich->selection(), RichSelection::collapsed(11));
}

TEST_F(ComposeScreenTest, TheReadOnlyPageClosesWithNoAndWithoutAQuestion) {
    // The active account is also listed as read-only, which is what turns a reply into the page
    // checked below. The state has to be refreshed before open(), since the page is built from it.
    service->setMe(Json{{"email", "ana@mail.test"},
                        {"accounts", Json::array({"ana@mail.test", "team@mail.test"})},
                        {"activeAccount", "team@mail.test"},
                        {"readOnlyAccounts", Json::array({"team@mail.test"})}});
    finish(state().refreshMe());
    ComposeArgs args;
    args.mode = ComposeMode::reply;
    // A subject would normally make Close ask first, so the absence of the dialog at the end comes
    // from the read-only page and not from an empty one.
    args.subject = QStringLiteral("not empty");
    open(std::move(args));
    EXPECT_EQ(child<QLabel>(QStringLiteral("ormail-compose-title"))->text(), QStringLiteral("New message"));
    EXPECT_FALSE(child(QStringLiteral("ormail-compose-minimize"))->isVisibleTo(compose));
    EXPECT_FALSE(child(QStringLiteral("ormail-compose-footer"))->isVisibleTo(compose));
    EXPECT_FALSE(child(QStringLiteral("ormail-compose-toolbar"))->isVisibleTo(compose));
    tapWidget(QStringLiteral("ormail-compose-close"));
    ASSERT_TRUE(eventually([&] { return closed; }));
    EXPECT_FALSE(result.toBool());
    EXPECT_FALSE(dialog(QStringLiteral("ormail-confirm")));
}

} // namespace
} // namespace ormail_kit::test
