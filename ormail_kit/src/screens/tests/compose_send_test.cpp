/*
 * Takes composed messages through their whole life against a fake mail service, with advance()
 * moving the time: autosaved as drafts, given attachments, sent after an undo window, scheduled,
 * or flushed when the application quits. The fixture drives the page on top of the navigator as a
 * user would, then compares the requests that reached the service with the notices on screen. Send
 * jobs are counted across the process and outlive their pages, so a test should end with none
 * waiting. Many tests overlap a slow draft save with another action, to show that the later
 * request carries the uid the save returned and no second draft appears.
 */
#include "ormail_kit/src/screens/compose_attachments.h"
#include "ormail_kit/src/screens/compose_draft.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/compose_send.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"
#include "ormail_kit/src/screens/tests/schedule_dialog_fixture.h"
#include "ormail_kit/src/widgets/recipient_field.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "testing/fake_file_dialog.h"
#include "testing/scoped_tz.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace ormail_kit::test {
namespace {

using Outgoing = testing_support::FakeMailOutgoing;
using testing_support::FakeSentMail;

// Works on whichever composer is on top of the navigator, because Undo and Open put a new page
// there in place of the one a test opened.
class MailComposeFlowsTest : public MailPageTest {
protected:
    // The check stops the test before its first line, so a leftover job is reported here and not
    // as a wrong count further down.
    void SetUp() override {
        MailPageTest::SetUp();
        // Jobs outlive their pages: one an earlier test left would change every count here.
        ASSERT_EQ(pendingSendJobs(), 0) << "a send job of an earlier test is still waiting";
    }
    // The stored page pointer is not cleared when the page closes; after a send or a close the
    // tests go through current() instead.
    ComposeScreen *open(ComposeArgs args = {}) {
        page = push(new ComposeScreen(std::move(args), nav));
        return page;
    }
    // The cast gives null when the top page is not a composer, for example right after Send.
    // status(), draft() and files() pass that on as an empty result.
    ComposeScreen *current() const { return qobject_cast<ComposeScreen *>(nav->currentPage()); }
    ComposeDraft *draft() const { return current() ? current()->findChild<ComposeDraft *>() : nullptr; }
    ComposeAttachments *files() const { return current() ? current()->findChild<ComposeAttachments *>() : nullptr; }
    // Appends key by key, so "Pla" followed by "n" gives "Plan", and each letter is a change that
    // can restart the autosave.
    void typeSubject(const QString &text) {
        QTest::keyClicks(child<QLineEdit>(QStringLiteral("ormail-compose-subject")), text);
        pumpEvents();
    }
    // Adds a finished recipient straight to the controller. Text that is still being typed takes
    // another path, through setInput().
    void addTo(const QString &email, const QString &name = {}) {
        current()->toController()->add(Recipient{email, name});
        pumpEvents();
    }
    QString status() const {
        return current() ? current()->statusText() : QString();
    }
    void clickIcon(const char *name) {
        QWidget *w = child(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        QTest::mouseClick(w, Qt::LeftButton);
        pumpEvents();
    }
    void pressSend() {
        child<QPushButton>(QStringLiteral("ormail-compose-send"))->click();
        pumpEvents();
    }
    // The action of the snack bar shown now, or none.
    QPushButton *barAction(const QString &key) const {
        // A button can stay in the tree while its bar is hidden, so being found is not enough:
        // only a visible one counts as the action on offer.
        auto *button = toasts->findChild<QPushButton *>(key);
        return button && button->isVisible() ? button : nullptr;
    }
    // Presses the action of the snack bar shown now.
    bool pressBarAction(const QString &key) {
        QPushButton *button = barAction(key);
        if (!button) return false;
        button->click();
        pumpEvents();
        return true;
    }
    // Counts requests, also refused ones, not the drafts the service holds. Two saves of one
    // message give 2 here while outgoing().drafts() has a single entry.
    int drafts() const { return service->count(QStringLiteral("draft")); }
    int sends() const { return service->count(QStringLiteral("send")); }
    // A file of `size` bytes that takes no room on disk.
    QString sparse(const QString &name, qint64 size) {
        const QString path = files_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing any content, so a file at the 25 MB limit costs no time
        // to make.
        EXPECT_TRUE(f.resize(size));
        return path;
    }

    ComposeScreen *page = nullptr;
    QTemporaryDir files_;
};

// ---- draft autosave

TEST_F(MailComposeFlowsTest, AutosaveWaitsForThreeQuietSecondsThenKeepsTheUidItGot) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Pla"));
    advance(2000ms);
    typeSubject(QStringLiteral("n"));
    // By now 4999 ms have passed since "Pla" but only 2999 since the "n". A timer that did not
    // restart would already have saved.
    advance(2999ms);
    EXPECT_EQ(drafts(), 0) << "each change pushes the save 3 s further";
    advance(1ms);
    ASSERT_TRUE(eventually([&] { return status() == QStringLiteral("draft saved"); }));
    ASSERT_EQ(drafts(), 1);
    const Json first = posted(QStringLiteral("draft")).front();
    EXPECT_EQ(first["to"], "bo@x.test");
    EXPECT_EQ(first["subject"], "Plan");
    EXPECT_FALSE(first.contains("draftUid")) << "a new message has no draft yet";
    // The saved notice goes away by itself, so the status line must be empty again after a second
    // and a half.
    advance(1500ms);
    EXPECT_EQ(status(), QString());
    // An address still being typed goes with its header; the uid comes back.
    current()->toController()->setInput(QStringLiteral("cy@x"));
    current()->toController()->inputChanged(QStringLiteral("cy@x"));
    typeSubject(QStringLiteral("!"));
    advance(3000ms);
    ASSERT_TRUE(eventually([&] { return drafts() == 2 && status() == QStringLiteral("draft saved"); }));
    const Json second = posted(QStringLiteral("draft")).back();
    // The half-typed address follows the finished one after a comma, so a draft keeps what the
    // user has not completed yet.
    EXPECT_EQ(second["to"], "bo@x.test, cy@x");
    // The first request held no uid, so value() falls back to null and the expected number is
    // 9001, the one the service gave in its answer.
    EXPECT_EQ(second["draftUid"], first.value("draftUid", Json()).is_null() ? Json(9001) : first["draftUid"]);
    EXPECT_EQ(current()->draftUid(), std::optional<qint64>(9001));
    EXPECT_EQ(service->outgoing().drafts().size(), 1u);
}

TEST_F(MailComposeFlowsTest, ASlowTimerSaveOverlappingCloseLeavesOneDraft) {
    open();
    typeSubject(QStringLiteral("Offer"));
    // The first draft request is answered after two seconds and the second at once. Were the page
    // to send both together, the second would arrive before the uid is known.
    service->delayNext(QStringLiteral("draft"), {2000ms, 0ms});
    advance(3000ms);
    ASSERT_TRUE(pumpUntil([&] { return drafts() == 1; }));
    EXPECT_EQ(status(), QStringLiteral("saving draft…"));
    // Close while the timer's save is still on its way.
    clickIcon("ormail-compose-close");
    QDialog *ask = shownDialog(QStringLiteral("ormail-confirm"));
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton *>(QStringLiteral("ormail-confirm-ok"))->click();
    pumpEvents();
    EXPECT_EQ(drafts(), 1) << "the second save waits for the first";
    // Depth 2 is the composer above the page it was opened from. It has to stay there until its
    // own last save is through.
    EXPECT_EQ(nav->depth(), 2);
    advance(2000ms);
    ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    ASSERT_EQ(drafts(), 2);
    EXPECT_EQ(posted(QStringLiteral("draft")).back()["draftUid"], 9001) << "with the uid the first save returned";
    // Two requests, one stored draft: the uid makes the second save replace the first.
    EXPECT_EQ(service->outgoing().drafts().size(), 1u);
}

TEST_F(MailComposeFlowsTest, AFailedLastSaveKeepsThePageAndNothingClaimsItWasSaved) {
    open();
    typeSubject(QStringLiteral("Keep me"));
    // Scripted for one request only, so the second try below gets the service's normal answer.
    service->script(QStringLiteral("POST"), QStringLiteral("draft"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "imap_down"}, {"message", "Drafts unavailable"}}, 503));
    clickIcon("ormail-compose-minimize");
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    EXPECT_TRUE(toastText().contains(QStringLiteral("Drafts unavailable")));
    EXPECT_EQ(nav->depth(), 2) << "the text stays on screen";
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-compose-subject"))->text(), QStringLiteral("Keep me"));
    EXPECT_EQ(status(), QString());
    // A second try that works leaves with the notice.
    clickIcon("ormail-compose-minimize");
    ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    EXPECT_EQ(toastText(), QStringLiteral("Draft saved in Drafts."));
    EXPECT_EQ(drafts(), 2);
}

TEST_F(MailComposeFlowsTest, AReadOnlyMailboxSavesNothingAndSaysNothingWasKept) {
    Json me{{"email", "ana@mail.test"}, {"displayName", "Ana"}, {"accounts", Json::array({"ana@mail.test"})},
            {"activeAccount", "ana@mail.test"}, {"readOnlyAccounts", Json::array({"ana@mail.test"})}};
    service->setMe(me);
    finish(state().refreshMe());
    ComposeArgs args;
    // In a read-only mailbox a forward still gets a form with a subject and Minimise, unlike a
    // reply. The draft saving therefore has to hold back by itself.
    args.mode = ComposeMode::forward;
    open(std::move(args));
    typeSubject(QStringLiteral("Fwd: note"));
    advance(3000ms);
    pumpEvents();
    EXPECT_EQ(drafts(), 0);
    // Not only was nothing sent after three seconds, the change to the subject did not start the
    // timer at all.
    EXPECT_FALSE(draft()->timerArmed());
    clickIcon("ormail-compose-minimize");
    pumpEvents();
    EXPECT_EQ(drafts(), 0);
    EXPECT_NE(toastText(), QStringLiteral("Draft saved in Drafts."));
}

// ---- attachments

TEST_F(MailComposeFlowsTest, AttachingTestsSizeThenCountAndStopsAtTheFirstRefusal) {
    testing_support::ScriptedFileDialog dialog;
    open();
    // A file of exactly the limit is accepted and one byte more is refused, which fixes the
    // comparison at the boundary.
    const QString exact = sparse(QStringLiteral("exact.bin"), Outgoing::kMaxFileBytes);
    const QString over = sparse(QStringLiteral("over.bin"), Outgoing::kMaxFileBytes + 1);
    const QString empty = sparse(QStringLiteral("empty.txt"), 0);
    // A too-large file stops the adding there, even when a later one fits.
    dialog.queuePaths({exact, over, empty});
    files()->_pickFiles();
    // Three files were picked and one was added: the second is refused, and the empty third is not
    // tried although it would fit.
    ASSERT_EQ(files()->items().size(), 1u);
    EXPECT_EQ(files()->items()[0].size, Outgoing::kMaxFileBytes);
    EXPECT_EQ(toastText(), QStringLiteral("over.bin · 25.0 MB — is larger than the 25 MB per-file limit"));
    EXPECT_EQ(dialog.asked.back(), platform::FileKind::Any);
    // Twelve more into nine free places: the tenth file fills it, the eleventh gets the toast, the twelfth nothing.
    QStringList twelve;
    // The same path twelve times. With one file already there, nine fit: 1 + 9 = 10, the limit.
    for (int i = 0; i < 12; ++i) twelve << empty;
    dialog.queuePaths(twelve);
    toasts->hideCurrent();
    files()->_pickFiles();
    EXPECT_EQ(files()->items().size(), 10u) << "the same file twice is two attachments";
    EXPECT_EQ(toastText(), QStringLiteral("Limit of 10 files per message"));
    // The chips follow the list through the event loop, so their number is awaited and not read at
    // once.
    ASSERT_TRUE(eventually([&] {
        return child(QStringLiteral("ormail-compose-chips"))->findChildren<QFrame *>(QStringLiteral("ormail-compose-chip")).size() == 10;
    }));
    auto *text = child(QStringLiteral("ormail-compose-chips"))->findChildren<QLabel *>(QStringLiteral("ormail-compose-chip-text")).back();
    EXPECT_EQ(text->toolTip(), QStringLiteral("empty.txt · 0 B"));
    // Removing one keeps the order of the rest; each change arms the autosave.
    EXPECT_TRUE(draft()->timerArmed());
    // Takes out exact.bin, the only file of another name, so the new first entry shows which one
    // went.
    files()->removeAt(0);
    EXPECT_EQ(files()->items().size(), 9u);
    EXPECT_EQ(files()->items()[0].fileName, QStringLiteral("empty.txt"));
}

TEST_F(MailComposeFlowsTest, APhotoIsNamedByItsFileAndAVanishedFileIsReported) {
    testing_support::ScriptedFileDialog dialog;
    open();
    const QString photo = sparse(QStringLiteral("holiday.jpg"), 1234);
    // The picked file carries no display name, so the name has to come from the last part of its
    // path.
    dialog.answers << QList<platform::PickedFile>{{photo, QString()}};
    files()->_pickPhotos();
    EXPECT_EQ(dialog.asked.back(), platform::FileKind::Image);
    ASSERT_EQ(files()->items().size(), 1u);
    EXPECT_EQ(files()->items()[0].fileName, QStringLiteral("holiday.jpg")) << "not the whole local path";
    EXPECT_EQ(files()->items()[0].size, 1234);
    // Gone between the pick and the size reading; one without a local path is skipped.
    const QString gone = sparse(QStringLiteral("gone.pdf"), 10);
    QFile::remove(gone);
    // Three picks with three ends: the one without a path is passed over silently, the deleted one
    // raises the notice, and the photo after it is not added because the first refusal ends the
    // round. The list stays at one entry.
    dialog.answers << QList<platform::PickedFile>{{QString(), QStringLiteral("cloud.doc")}, {gone, QStringLiteral("gone.pdf")}, {photo, QString()}};
    files()->_pickFiles();
    EXPECT_EQ(files()->items().size(), 1u);
    EXPECT_EQ(toastText(), QStringLiteral("gone.pdf — Not found."));
    // The dialog itself failing is reported with its own text and leaves the list as it was.
    dialog.fail = true;
    files()->_pickFiles();
    EXPECT_EQ(toastText(), QStringLiteral("no dialog"));
    EXPECT_EQ(files()->items().size(), 1u);
}

// ---- sending

TEST_F(MailComposeFlowsTest, UndoWithinTheWindowSendsNothingAndReopensTheMessage) {
    testing_support::ScriptedFileDialog dialog;
    ComposeArgs args;
    // The page starts out tied to an existing draft. The uid has to survive the round trip through
    // Send and Undo, or the next save would begin a second draft.
    args.draftUid = 77;
    args.quotedHtml = QStringLiteral("<p>Earlier</p>");
    open(std::move(args));
    addTo(QStringLiteral("bo@x.test"), QStringLiteral("Bo"));
    typeSubject(QStringLiteral("Plan"));
    dialog.queuePaths({sparse(QStringLiteral("a.txt"), 5)});
    files()->_pickFiles();
    pressSend();
    EXPECT_EQ(nav->depth(), 1) << "the page goes at once";
    EXPECT_EQ(toastText(), QStringLiteral("Sending in 5 s…"));
    EXPECT_EQ(pendingSendJobs(), 1);
    // Long enough for the autosave that typing the subject had armed. It must not fire once the
    // message has been handed to a send job.
    advance(3000ms);
    EXPECT_EQ(drafts(), 0) << "the autosave ended with Send";
    ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-undo-action")));
    EXPECT_EQ(toastText(), QStringLiteral("Sending cancelled. The message is back for you to edit."));
    ASSERT_EQ(nav->depth(), 2);
    ComposeScreen *again = current();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toController()->header(), QStringLiteral("Bo <bo@x.test>"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-compose-subject"))->text(), QStringLiteral("Plan"));
    EXPECT_EQ(again->draftUid(), std::optional<qint64>(77));
    EXPECT_EQ(again->quotedHtml(), QStringLiteral("<p>Earlier</p>"));
    ASSERT_EQ(files()->items().size(), 1u);
    EXPECT_EQ(files()->items()[0].fileName, QStringLiteral("a.txt"));
    // Runs far past the six seconds at which delivery would have begun, to show that the job was
    // cancelled and not just hidden.
    advance(10000ms);
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(pendingSendJobs(), 0);
}

// The reopened page reads back the HTML the body exported: text that
// exports without a tag is not taken for plain text and escaped again.
TEST_F(MailComposeFlowsTest, AnUndoneMessageComesBackWithTheBodyAsTyped) {
    // Each text holds something that HTML treats specially or that exports without a tag: an
    // apostrophe, an ampersand, quotes, angle brackets, a line break.
    for (const QString &typed : {QStringLiteral("I'll be there"), QStringLiteral("Tom & Jerry"), QStringLiteral("say \"hi\""),
                                 QStringLiteral("a > b"), QStringLiteral("a < b"), QStringLiteral("first line\nsecond line")}) {
        SCOPED_TRACE(typed.toStdString());
        open();
        addTo(QStringLiteral("bo@x.test"));
        auto *editor = child<RichBodyEditor>(QStringLiteral("ormail-compose-body"));
        const QStringList lines = typed.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The line break is entered with Return, as a user makes it, between the typed lines
            // and not before the first.
            if (i > 0) QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[i]);
        }
        pumpEvents();
        // Checked before Send, so a fault in the typing is not taken for one in the round trip.
        ASSERT_EQ(current()->bodyText(), typed);
        pressSend();
        ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-undo-action")));
        ASSERT_TRUE(eventually([&] { return nav->depth() == 2; }));
        EXPECT_EQ(current()->bodyText(), typed);
        current()->close(false);
        ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    }
    EXPECT_EQ(sends(), 0);
}

TEST_F(MailComposeFlowsTest, UndoWhileADraftSaveIsOnItsWayReopensWithTheDraftItReturns) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Second thoughts"));
    service->delayNext(QStringLiteral("draft"), {2000ms});
    advance(3000ms);
    ASSERT_TRUE(pumpUntil([&] { return drafts() == 1; }));
    pressSend();
    ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-undo-action")));
    // No advance() stands here: the delayed answer has to arrive within eventually(). The reopened
    // page needs the uid from that answer, so it comes back only afterwards.
    ASSERT_TRUE(eventually([&] { return nav->depth() == 2; })) << "the message comes back once the save has answered";
    EXPECT_EQ(current()->draftUid(), std::optional<qint64>(9001));
    // Its next save continues the same draft.
    typeSubject(QStringLiteral("!"));
    advance(3000ms);
    ASSERT_TRUE(eventually([&] { return drafts() == 2; }));
    EXPECT_EQ(posted(QStringLiteral("draft")).back()["draftUid"], 9001);
    EXPECT_EQ(service->outgoing().drafts().size(), 1u);
    EXPECT_EQ(sends(), 0);
}

TEST_F(MailComposeFlowsTest, DeliveryAfterSixSecondsSendsTheFilesAndUndoIsThenTooLate) {
    testing_support::ScriptedFileDialog dialog;
    service->outgoing().setSavedToSent(false);
    // Bo is already a saved contact. Together with the user's own address this leaves one
    // recipient to offer at the end.
    service->setContacts({Json{{"email", "bo@x.test"}, {"name", "Bo"}, {"saved", true}}});
    ComposeArgs args;
    args.draftUid = 12;
    open(std::move(args));
    addTo(QStringLiteral("ana@mail.test"));
    addTo(QStringLiteral("bo@x.test"), QStringLiteral("Bo"));
    current()->ccController()->add(Recipient{QStringLiteral("cy@x.test"), QString()});
    typeSubject(QStringLiteral("Numbers"));
    dialog.queuePaths({sparse(QStringLiteral("one.csv"), 3000), sparse(QStringLiteral("two.pdf"), 7)});
    files()->_pickFiles();
    // Taken before Send, so that the comparison below shows exactly one step from this delivery.
    const int version = state().dataVersion();
    pressSend();
    // The notice speaks of 5 s, but delivery starts at 6: nothing may leave at 5999 ms, and the
    // next millisecond starts it.
    advance(5999ms);
    EXPECT_EQ(sends(), 0);
    advance(1ms);
    EXPECT_FALSE(pressBarAction(QStringLiteral("ormail-send-undo-action"))) << "the undo bar went when delivery began";
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Sent ✓"); }));
    ASSERT_EQ(sends(), 1);
    const RecordedRequest sent = service->requestsTo(QStringLiteral("send")).front();
    QStringList names;
    // A plain field is listed by its name and an attachment as name and file name, such as
    // "files:one.csv". The list checks the order of the parts too, on which the indexes below
    // rest.
    for (const auto &p : sent.parts) names << (p.fileName.isEmpty() ? p.name : p.name + QLatin1Char(':') + p.fileName);
    // No HTML part for an empty body.
    EXPECT_EQ(names, (QStringList{"to", "cc", "subject", "body", "draftUid", "files:one.csv", "files:two.pdf"}));
    EXPECT_EQ(sent.parts[0].bytes, "ana@mail.test, Bo <bo@x.test>");
    EXPECT_EQ(sent.parts[4].bytes, "12");
    EXPECT_EQ(sent.parts[5].bytes.size(), 3000);
    // One delivery raises the data version once, however many files and notices go with it.
    EXPECT_EQ(state().dataVersion(), version + 1);
    advance(400ms);
    EXPECT_EQ(toastText(), QStringLiteral("Sent, but I could not save it to Sent right now"));
    // The offer: not the user, not the saved contact Bo, but Cy.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("contacts")) == 2; }));
    advance(3000ms);
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Add cy@x.test to contacts?"); }));
    ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-contact-action")));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Contact added ✓"); }));
    const Json saved = posted(QStringLiteral("contacts/save")).back();
    // Cy was added without a name, so the contact is saved with an empty one and the key is still
    // sent.
    EXPECT_EQ(saved, (Json{{"email", "cy@x.test"}, {"name", ""}}));
    EXPECT_EQ(pendingSendJobs(), 0);
}

TEST_F(MailComposeFlowsTest, ASendMadeWhileADraftSaveIsOnItsWayNamesTheDraftItReturns) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Race"));
    service->delayNext(QStringLiteral("draft"), {2000ms});
    advance(3000ms);
    ASSERT_TRUE(pumpUntil([&] { return drafts() == 1; }));
    // Send is pressed while the draft request is still unanswered. The page leaves at once, so the
    // job has to take over the wait for the uid.
    pressSend();
    EXPECT_EQ(nav->depth(), 1);
    advance(2000ms);
    ASSERT_TRUE(eventually([&] { return service->outgoing().drafts().size() == 1u; }));
    // With the two seconds above this makes the six at which the job delivers, by which time the
    // uid is known.
    advance(4000ms);
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Sent ✓"); }));
    const FakeSentMail &sent = service->outgoing().sent().back();
    EXPECT_EQ(sent.fields.at(QStringLiteral("draftUid")), QStringLiteral("9001"));
    // The service can drop the draft only because the mail named its uid; without it the saved
    // copy would stay behind.
    EXPECT_TRUE(service->outgoing().drafts().empty()) << "no draft is left beside the sent mail";
}

TEST_F(MailComposeFlowsTest, TwoJobsWaitAtOnceAndEachKeepsItsOwnUndo) {
    // The second Send comes 3 s after the first. When the loop ends, 6 s have passed for the first
    // job and 3 s for the second, so one is due and the other can still be undone.
    for (const char *subject : {"First", "Second"}) {
        open();
        addTo(QStringLiteral("bo@x.test"));
        typeSubject(QString::fromLatin1(subject));
        pressSend();
        advance(3000ms);
    }
    EXPECT_EQ(pendingSendJobs(), 2);
    // The first delivers at 6 s, and neither its delivery nor its answer takes the second's undo bar.
    ASSERT_TRUE(eventually([&] { return sends() == 1 && pendingSendJobs() == 1; }));
    pumpEvents();
    EXPECT_TRUE(pressBarAction(QStringLiteral("ormail-send-undo-action"))) << "the second can still be undone";
    advance(10000ms);
    pumpEvents();
    EXPECT_EQ(sends(), 1);
    ASSERT_EQ(nav->depth(), 2);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-compose-subject"))->text(), QStringLiteral("Second"));
    // With no copy recipients the parts begin with to and subject, so index 1 is the subject here.
    EXPECT_EQ(QString::fromUtf8(service->requestsTo(QStringLiteral("send")).front().parts[1].bytes), QStringLiteral("First"));
}

// A refused first message and a second one: the failure bar does not take
// the second's Undo, and nothing the second shows takes the first's Open.
TEST_F(MailComposeFlowsTest, AFailedMessagesOpenAndAWaitingMessagesUndoKeepEachOther) {
    // The rows place the second Send before or after the first one's refusal, which comes at 6 s,
    // and then either deliver it or undo it.
    const struct {
        const char *name;
        std::chrono::milliseconds secondAt;  // after the first's Send, which is refused at 6 s
        bool undoSecond;
    } cases[] = {
        {"the second waiting when the first fails, then delivered", 2000ms, false},
        {"the second waiting when the first fails, then undone", 2000ms, true},
        {"the second sent while the failure shows, then delivered", 7000ms, false},
    };
    const auto send = [&](const char *subject) {
        open();
        addTo(QStringLiteral("bo@x.test"));
        typeSubject(QString::fromLatin1(subject));
        pressSend();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The service keeps its counts from row to row, so the checks compare with the values at
        // the start of the row.
        const int sendsBefore = sends();
        const size_t sentBefore = service->outgoing().sent().size();
        // Holds for one request, and the message called First is the next to reach the service, so
        // it alone is refused.
        service->script(QStringLiteral("POST"), QStringLiteral("send"),
                        FakeResponse::json(Json{{"ok", false}, {"error", "smtp"}, {"message", "Try later"}}, 500));
        send("First");
        advance(c.secondAt);
        // Only in the row with 7000 ms has the first message already failed, so its failure bar
        // has to be up before the second is sent.
        if (c.secondAt > kUndoWindow) {
            ASSERT_TRUE(eventually([&] { return pendingSendJobs() == 0; }));
            pumpEvents();
            ASSERT_TRUE(barAction(QStringLiteral("ormail-send-failed-action")));
        }
        send("Second");
        // Brings the first message past its refusal while the second still waits. At 2000 ms this
        // adds 5000, which puts the first at 7 s and the second at 5 s; at 7000 ms the difference
        // is 0, so the minimum of 1000 applies.
        advance(std::max(7000ms - c.secondAt, 1000ms));
        ASSERT_TRUE(eventually([&] { return sends() == sendsBefore + 1 && pendingSendJobs() == 1; }));
        pumpEvents();
        // The waiting message's bar stands in front although the failure came later or was already
        // showing.
        EXPECT_EQ(toastText(), QStringLiteral("Sending in 5 s…"));
        if (c.undoSecond) {
            ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-undo-action"))) << "the second can still be undone";
            ASSERT_TRUE(eventually([&] { return nav->depth() == 2; }));
            current()->close(false);
            ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
        } else {
            // Looks at the action without pressing it, because in this branch the second message
            // has to go out.
            EXPECT_TRUE(barAction(QStringLiteral("ormail-send-undo-action"))) << "the second can still be undone";
            advance(kUndoWindow);
            ASSERT_TRUE(eventually([&] { return pendingSendJobs() == 0 && service->outgoing().sent().size() == sentBefore + 1; }));
            pumpEvents();
        }
        // A notice with a time limit would be gone after this. The failure bar has to come back
        // once the second message is done, and then stay.
        advance(20000ms);
        pumpEvents();
        EXPECT_EQ(toastText(), QStringLiteral("Failed to send: Try later"));
        ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-failed-action"))) << "the first can still be opened";
        ASSERT_EQ(nav->depth(), 2);
        EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-compose-subject"))->text(), QStringLiteral("First"));
        current()->close(false);
        ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
        // The first request always counts, being refused by the service and not by the page. The
        // second adds one unless it was undone: 1 or 2 in all.
        EXPECT_EQ(sends(), sendsBefore + (c.undoSecond ? 1 : 2));
    }
}

TEST_F(MailComposeFlowsTest, AnAccountChangeBeforeDeliveryOrDuringItSendsNothingAndOffersNoOpen) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Quiet"));
    pressSend();
    // The change begins and ends inside the undo window. The job notices it when it comes to
    // deliver, so the cancellation is reported only after the six seconds.
    state().beginMailIdentityChange();
    state().endMailIdentityChange(true);
    advance(6000ms);
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("Sending cancelled because the account changed."));
    EXPECT_EQ(sends(), 0);
    EXPECT_EQ(nav->depth(), 1);

    // A refusal that comes back after the mailbox changed is reported the same way.
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Late"));
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"error", "smtp"}, {"message", "Try later"}}, 502);
    // The delay keeps the request open long enough for the mailbox to change between its departure
    // and the refusal.
    refused.delay = 1000ms;
    service->script(QStringLiteral("POST"), QStringLiteral("send"), refused);
    pressSend();
    advance(6000ms);
    ASSERT_TRUE(pumpUntil([&] { return sends() == 1; }));
    state().beginMailIdentityChange();
    state().endMailIdentityChange(true);
    advance(1000ms);
    ASSERT_TRUE(eventually([&] { return pendingSendJobs() == 0; }));
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("Sending cancelled because the account changed."));
    // Open would bring back a message of the former mailbox, so no failure bar may be offered.
    EXPECT_FALSE(pressBarAction(QStringLiteral("ormail-send-failed-action")));

    // The first try is refused with 401; while the kit signs in again the
    // mailbox switches, so the check right before the repeat leaves stops it.
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Retry"));
    service->script(QStringLiteral("POST"), QStringLiteral("send"), FakeResponse::json(Json{{"error", "unauthorized"}}, 401));
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/switch"), FakeResponse::json(Json{{"ok", true}}));
    // Slows the new sign-in, which opens the gap in which the account can be switched before the
    // repeat.
    host.delay = 1000ms;
    const int mintsBefore = host.mints;
    pressSend();
    advance(6000ms);
    // Two sends so far: the refused one of the part above and the first try of this one. The
    // additional mint shows that the new sign-in has started.
    ASSERT_TRUE(pumpUntil([&] { return sends() == 2 && host.mints == mintsBefore + 1; }));
    auto switching = testing_support::start(MailApi(state()).switchAccount(QStringLiteral("team@mail.test")));
    settle(switching);
    ASSERT_TRUE(eventually([&] { return pendingSendJobs() == 0; }));
    pumpEvents();
    EXPECT_EQ(sends(), 2) << "the repeat never left";
    EXPECT_EQ(toastText(), QStringLiteral("Sending cancelled because the account changed."));
    EXPECT_FALSE(pressBarAction(QStringLiteral("ormail-send-failed-action")));
}

TEST_F(MailComposeFlowsTest, AServerRefusalShowsTheFailureBarWhoseOpenRestoresTheDraft) {
    service->script(QStringLiteral("POST"), QStringLiteral("send"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "attachment_too_large"}, {"message", "too big"}}, 400));
    ComposeArgs args;
    args.draftUid = 5;
    open(std::move(args));
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Big"));
    pressSend();
    advance(6000ms);
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed to send: ")); }));
    // The error code decides the wording: the kit's own sentence appears, not the service's "too
    // big".
    EXPECT_EQ(toastText(), QStringLiteral("Failed to send: is larger than the 25 MB per-file limit"));
    advance(20000ms);
    ASSERT_TRUE(pressBarAction(QStringLiteral("ormail-send-failed-action"))) << "kept until acted on";
    ASSERT_EQ(nav->depth(), 2);
    // The restored page is still tied to the draft it was opened with, so saving it again does not
    // create another.
    EXPECT_EQ(current()->draftUid(), std::optional<qint64>(5));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("ormail-compose-subject"))->text(), QStringLiteral("Big"));
}

TEST_F(MailComposeFlowsTest, QuittingInsideTheUndoWindowDeliversTheWaitingMessage) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Before I go"));
    pressSend();
    advance(1000ms);
    ASSERT_EQ(pendingSendJobs(), 1);
    // Does not wait for the rest of the window: one second has passed, and the mail has left by
    // the time this call returns.
    EXPECT_TRUE(drainSendJobsForShutdown());
    EXPECT_EQ(sends(), 1);
    EXPECT_EQ(pendingSendJobs(), 0);
    ASSERT_EQ(service->outgoing().sent().size(), 1u);
    EXPECT_EQ(service->outgoing().sent()[0].fields.at(QStringLiteral("subject")), QStringLiteral("Before I go"));
}

TEST_F(MailComposeFlowsTest, QuittingSavesAPendingDraftOnceAndAfterCloseNothingMore) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Unsaved"));
    // Less than the three seconds of the autosave, so the change exists only on the page when the
    // drain begins.
    advance(1000ms);
    EXPECT_TRUE(drainComposeForShutdown());
    ASSERT_EQ(drafts(), 1) << "the change the timer had not saved yet";
    EXPECT_EQ(posted(QStringLiteral("draft")).back()["subject"], "Unsaved");
    // Past the time at which the timer would have fired: the drain's save has to count for it as
    // well.
    advance(5000ms);
    EXPECT_TRUE(drainComposeForShutdown());
    EXPECT_EQ(drafts(), 1) << "saved once";

    // Closed, the page makes its own last save; quitting then adds none.
    typeSubject(QStringLiteral("!"));
    advance(1000ms);
    clickIcon("ormail-compose-close");
    QDialog *ask = shownDialog(QStringLiteral("ormail-confirm"));
    ASSERT_TRUE(ask);
    ask->findChild<QPushButton *>(QStringLiteral("ormail-confirm-ok"))->click();
    ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    ASSERT_EQ(drafts(), 2);
    EXPECT_EQ(posted(QStringLiteral("draft")).back()["draftUid"], 9001);
    // The closed page has made its last save and left, so the drain finds nothing to do and the
    // count stays at 2.
    EXPECT_TRUE(drainComposeForShutdown());
    advance(5000ms);
    EXPECT_EQ(drafts(), 2);
}

TEST_F(MailComposeFlowsTest, QuittingAfterAFailedAutosaveTriesTheDraftOnceMore) {
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Offline"));
    service->script(QStringLiteral("POST"), QStringLiteral("draft"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "imap_down"}, {"message", "Drafts unavailable"}}, 503));
    advance(3000ms);
    // All three are awaited because the request is counted before its answer is handled: the
    // failure has to be recorded and the saving notice gone.
    ASSERT_TRUE(eventually([&] { return drafts() == 1 && draft()->lastFailure() && status().isEmpty(); }));
    // Nothing changed since: only the failure says the text is not in Drafts.
    EXPECT_FALSE(draft()->timerArmed());
    // The drain cannot go by the timer alone, which is idle here. It also has to look at the last
    // failure, or this text would be lost on quitting.
    EXPECT_TRUE(drainComposeForShutdown());
    ASSERT_EQ(drafts(), 2) << "the text the failed save held";
    EXPECT_EQ(posted(QStringLiteral("draft")).back()["subject"], "Offline");
    EXPECT_EQ(service->outgoing().drafts().size(), 1u);
    EXPECT_TRUE(drainComposeForShutdown());
    EXPECT_EQ(drafts(), 2) << "saved now: a later quit adds none";
}

TEST_F(MailComposeFlowsTest, WithoutASnackBarHostTheMessageGoesAtOnceAndAFailureKeepsIt) {
    // Without a host there is no bar to carry an Undo, so the message is sent straight from the
    // page, with no job and no waiting time.
    toasts.reset();
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Now"));
    service->script(QStringLiteral("POST"), QStringLiteral("send"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "attachment_count_limit"}}, 400));
    pressSend();
    // sending() falls back to false after the refusal, which makes the page usable again for the
    // second press.
    ASSERT_TRUE(pumpUntil([&] { return sends() == 1 && !current()->sending(); }));
    EXPECT_EQ(nav->depth(), 2) << "the page stays with its content";
    pressSend();
    ASSERT_TRUE(pumpUntil([&] { return nav->depth() == 1; }));
    // One refused request and one accepted; only the accepted one closes the page.
    EXPECT_EQ(sends(), 2);
    EXPECT_EQ(pendingSendJobs(), 0);
}

TEST(MailSendErrors, TheImmediateSendNamesTheRefusal) {
    const L l;
    // Known attachment codes get the kit's own words even when the service sent a text. For a
    // read-only mailbox the service's text comes first and the kit's is the fallback, and an
    // unknown code shows what the service said.
    const std::pair<ApiError, const char *> cases[] = {
        {ApiError(400, QStringLiteral("attachment_too_large"), QStringLiteral("x")), "is larger than the 25 MB per-file limit"},
        {ApiError(400, QStringLiteral("attachment_count_limit")), "Limit of 10 files per message"},
        {ApiError(403, QStringLiteral("read_only_mailbox"), QStringLiteral("Archive only")), "Archive only"},
        {ApiError(403, QStringLiteral("read_only_mailbox")), "This mailbox is a shared archive: you can read and forward, but not reply."},
        {ApiError(500, QStringLiteral("boom"), QStringLiteral("Server said no")), "Server said no"},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(_sendError(l, std::make_exception_ptr(error)), QString::fromUtf8(text)) << error.code.toStdString();
}

// ---- scheduling

TEST_F(MailComposeFlowsTest, ScheduleWarnsAboutFilesAndSendsTheTimeWithoutThem) {
    // The dialog takes local time, so the zone is fixed to make 09:30 there equal to 09:30 UTC in
    // the expected moment.
    testing_support::ScopedTz tz("UTC");
    testing_support::ScriptedFileDialog dialog;
    ComposeArgs args;
    args.draftUid = 31;
    open(std::move(args));
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Later"));
    dialog.queuePaths({sparse(QStringLiteral("a.txt"), 5)});
    files()->_pickFiles();
    clickIcon("ormail-compose-schedule");
    QDialog *d = shownDialog(QStringLiteral("ormail-schedule-dialog"));
    ASSERT_TRUE(d);
    // The warning shows because a file is attached: a scheduled mail goes without its files, and
    // the user has to learn this before confirming.
    ASSERT_TRUE(d->findChild<QLabel *>(QStringLiteral("ormail-schedule-warning")));
    ASSERT_TRUE(pickScheduleTime(d, QDate(2026, 1, 16), QTime(9, 30)));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
    ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    EXPECT_EQ(toastText(), QStringLiteral("Scheduled for 1/16 09:30"));
    const Json body = posted(QStringLiteral("schedule")).back();
    // The moment travels as milliseconds since the epoch, so it does not depend on the zone in
    // which the service reads it.
    EXPECT_EQ(body["fireAt"], QDateTime(QDate(2026, 1, 16), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(body["draftUid"], 31);
    EXPECT_EQ(body["to"], "bo@x.test");
    ASSERT_EQ(service->scheduled().size(), 1u);
    // Scheduling takes a path of its own and must not start a normal send beside it.
    EXPECT_EQ(sends(), 0);
}

TEST_F(MailComposeFlowsTest, AScheduleMadeWhileADraftSaveIsOnItsWayNamesTheDraftItReturns) {
    testing_support::ScopedTz tz("UTC");
    open();
    addTo(QStringLiteral("bo@x.test"));
    typeSubject(QStringLiteral("Race"));
    service->delayNext(QStringLiteral("draft"), {2000ms});
    advance(3000ms);
    ASSERT_TRUE(pumpUntil([&] { return drafts() == 1; }));
    clickIcon("ormail-compose-schedule");
    QDialog *d = shownDialog(QStringLiteral("ormail-schedule-dialog"));
    ASSERT_TRUE(d);
    ASSERT_TRUE(pickScheduleTime(d, QDate(2026, 1, 16), QTime(9, 30)));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
    // Lets the confirmed dialog run as far as it can, so that the zero below means the schedule is
    // held back and not that it has yet to start.
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("schedule")), 0) << "the schedule waits for the save on its way";
    ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    EXPECT_EQ(posted(QStringLiteral("schedule")).back()["draftUid"], 9001);
    // As with a normal send, the uid in the request is what lets the service remove the saved
    // copy.
    EXPECT_TRUE(service->outgoing().drafts().empty()) << "no draft is left beside the scheduled mail";
}

} // namespace
} // namespace ormail_kit::test
