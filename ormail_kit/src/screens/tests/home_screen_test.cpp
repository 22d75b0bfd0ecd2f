/*
 * Drives the whole HomeScreen with mouse events and window sizes against the fake mail service,
 * and checks which widgets show, which page is on top and what is requested. The fixture's open()
 * sets the width and pushes the screen, loaded() waits for the first load, and rowRect() and
 * swipe() turn a row number into pointer positions in the list. Loads, dialogs and page changes
 * finish later than the click that causes them, so the tests wait for a visible effect before the
 * next step. List counts include the footer, one more than the threads.
 */
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "ormail_kit/src/core/notifications.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/compose_send.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/thread_list.h"
#include "ormail_kit/src/widgets/folder_drawer.h"
#include "ormail_kit/src/widgets/mail_row_tile.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace ormail_kit::test {
namespace {

// Uids run from 100 down and every row has a thread of its own, so list row i shows uid 100 - i:
// row 2 is uid 98.
std::vector<Json> inbox(int n) {
    std::vector<Json> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(FakeMailService::row(100 - i, QStringLiteral("Mail %1").arg(100 - i), QStringLiteral("t%1").arg(i)));
    return rows;
}

class MailHomeScreenTest : public MailPageTest {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp so that it is in place when that runs.
        firstRoute.clear();  // the home is the first page
        MailPageTest::SetUp();
    }
    HomeScreen *open(int width) {
        // The width comes before the screen is built and shown, so the first layout is already the
        // narrow or wide one under test.
        root->resize(width, 800);
        home = new HomeScreen({}, nav);
        // The window is made active at a moment of its own, which the home
        // takes as a resume and reloads on: these tests start every load.
        QObject::disconnect(qApp, &QGuiApplication::applicationStateChanged, home, nullptr);
        framework::detach(nav->push(home, QStringLiteral("mail-home")));
        root->show();
        pumpEvents();
        return home;
    }
    // The counts are asked after the rows are in, so a request for them shows that the first load
    // got that far. This needs a load that succeeds; tests with a failing first load wait for
    // something else.
    bool loaded() {
        return eventually([&] { return !home->controller().loading() && service->count(QStringLiteral("counts")) > 0; });
    }
    // Gives null when there is no such child, which shown() accepts and treats as not visible.
    template <typename W = QWidget>
    W *child(const char *name) const { return home->findChild<W *>(QString::fromLatin1(name)); }
    // Asks about visibility relative to the window, so hidden parents count but the state of the
    // window itself does not.
    static bool shown(QWidget *w) { return w && w->isVisibleTo(w->window()); }
    // In viewport coordinates at the current scroll position, so it has to be read again after the
    // list scrolls or changes.
    QRect rowRect(int row) const {
        return home->list()->visualRect(home->list()->model().index(row));
    }
    // Presses in the middle of the row, drags sideways by dx and lets go there. A negative dx
    // swipes to the left.
    void swipe(int row, int dx) {
        QWidget *vp = home->list()->viewport();
        const QPoint start = rowRect(row).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, start);
        // The pointer travels in quarters, so dx = -240 passes -60, -120 and -180, and the list
        // sees a drag and not a jump.
        for (int step = 1; step <= 4; ++step) {
            // A move has no button that caused it, but the left one must be among the buttons
            // held, or the list could not tell a drag from a hovering pointer.
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx * step / 4, 0)), vp->mapToGlobal(QPointF(start + QPoint(dx * step / 4, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }

    HomeScreen *home = nullptr;
};

TEST_F(MailHomeScreenTest, NarrowBelowAThousandPixelsWideFromThere) {
    service->setRows(QStringLiteral("INBOX"), inbox(3));
    // 999 is the last narrow width; the resize to 1000 further down is the first wide one.
    open(999);
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(home->controller().wide());
    EXPECT_TRUE(shown(child("ormail-home-compose")));
    EXPECT_TRUE(shown(child("ormail-home-menu")));
    EXPECT_FALSE(shown(child("ormail-home-side")));
    EXPECT_FALSE(shown(child("ormail-home-pane")));
    EXPECT_EQ(child<QLabel>("ormail-home-title")->text(), QStringLiteral("Inbox"));
    EXPECT_TRUE(shown(child("ormail-tab-principal")));
    EXPECT_TRUE(shown(child("ormail-filter-unread")));
    EXPECT_EQ(home->list()->model().count(), 4);  // three threads and the footer
    EXPECT_EQ(home->list()->model().at(3).footerText, QStringLiteral("3 / 3"));

    // The menu opens the slide-in drawer; a folder closes it and switches.
    QTest::mouseClick(child("ormail-home-menu"), Qt::LeftButton);
    pumpEvents();
    ASSERT_TRUE(home->drawer());
    EXPECT_FALSE(home->drawer()->permanent());
    // Clicks near the item's top left corner, inside its area, instead of at its centre.
    QTest::mouseClick(home->drawer()->findChild<QWidget *>(QStringLiteral("ormail-drawer-folder-INBOX.Trash")), Qt::LeftButton, {},
                      QPoint(20, 20));
    pumpEvents();
    EXPECT_FALSE(home->drawer());
    // rowsFolder() names the folder of the rows on screen, so it changes when the new page is in
    // and not at the click.
    ASSERT_TRUE(eventually([&] { return home->controller().rowsFolder() == QLatin1String("INBOX.Trash"); }));
    ASSERT_TRUE(eventually([&] { return shown(child("ormail-home-empty")); }));
    EXPECT_EQ(child<QLabel>("ormail-home-title")->text(), QStringLiteral("Trash"));
    EXPECT_EQ(child("ormail-home-empty")->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->text(), QStringLiteral("No messages."));
    // The tabs belong to the inbox, so they go away with it.
    EXPECT_FALSE(shown(child("ormail-home-tabs")));

    // Wide: the folder column, the list column and the pane's placeholder.
    root->resize(1000, 800);
    pumpEvents();
    EXPECT_TRUE(home->controller().wide());
    EXPECT_TRUE(shown(child("ormail-home-side")));
    EXPECT_TRUE(shown(child("ormail-home-pane")));
    EXPECT_TRUE(shown(child("ormail-pane-placeholder")));
    EXPECT_FALSE(shown(child("ormail-home-compose")));
    EXPECT_FALSE(shown(child("ormail-home-menu")));
    ASSERT_TRUE(home->sideDrawer());
    EXPECT_TRUE(home->sideDrawer()->permanent());
    EXPECT_EQ(child("ormail-home-list-column")->width(), HomeScreen::kListWidth);
}

TEST_F(MailHomeScreenTest, ListCasesSpinnerErrorAndEmptySent) {
    FakeResponse slow = FakeResponse::json(Json{{"ok", false}, {"error", "imap_down"}, {"message", "Mailbox unavailable."}}, 503);
    // Without the delay the answer could arrive while open() pumps events, and the spinner would
    // be gone before the check.
    slow.delay = 1000ms;
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), slow);
    open(480);
    EXPECT_TRUE(shown(child("ormail-home-spinner")));
    ASSERT_TRUE(eventually([&] { return shown(child("ormail-home-error")); }));
    // Its retry loads again.
    service->setRows(QStringLiteral("INBOX"), inbox(2));
    QTest::mouseClick(child("ormail-home-error")->findChild<QPushButton *>(QStringLiteral("ormail-retry")), Qt::LeftButton);
    // The scripted failure is used up by the first load, so the retry gets the two rows, which
    // with the footer make three entries.
    ASSERT_TRUE(eventually([&] { return shown(home->list()) && home->list()->model().count() == 3; }));

    home->controller().goFolder(QStringLiteral("INBOX.Sent"), QString());
    ASSERT_TRUE(eventually([&] { return shown(child("ormail-home-empty")); }));
    // Sent has an empty text of its own, unlike Trash in the test before.
    EXPECT_EQ(child("ormail-home-empty")->findChild<QLabel *>(QStringLiteral("ormail-empty-title"))->text(), QStringLiteral("Nothing in"));
}

// The program comes back to the front while the first list is still loading,
// and the reload that starts then fails as well: the list's error shows, not
// an empty mailbox.
TEST_F(MailHomeScreenTest, AReloadThatTakesOverTheFirstLoadShowsItsFailure) {
    FakeResponse slow = FakeResponse::json(Json{{"ok", false}, {"error", "imap_down"}, {"message", "Mailbox unavailable."}}, 503);
    slow.delay = 1000ms;
    // Queued twice: one answer for the first load and one for the reload that takes over from it.
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), slow);
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), slow);
    open(480);
    // The first load must be under way when the program resumes; its answer is due only after 1000
    // ms, so the two overlap.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("messages")) == 1; }));
    home->controller().onResumed();
    // Waits for the second request as well, because the end of loading alone could be that of the
    // first load.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("messages")) == 2 && !home->controller().loading(); }));
    pumpEvents();
    EXPECT_TRUE(shown(child("ormail-home-error")));
    EXPECT_FALSE(shown(child("ormail-home-empty")));
}

TEST_F(MailHomeScreenTest, LongPressSelectsAndTheBarMarksRead) {
    service->setRows(QStringLiteral("INBOX"), inbox(4));
    open(480);
    ASSERT_TRUE(loaded());
    QWidget *vp = home->list()->viewport();
    // Rows 0, 2 and 3 are uids 100, 98 and 97. Row 1 is left out to show that the others do not
    // depend on being neighbours.
    for (int row : {0, 2, 3}) {
        if (row == 0) {
            QTest::mousePress(vp, Qt::LeftButton, {}, rowRect(row).center());
            // Moves the test clock while the button is down; the release that follows must not
            // count as a tap and take the row out again.
            advance(ThreadListView::kLongPress);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, rowRect(row).center());
        } else {
            // While selecting, a tap toggles.
            QTest::mouseClick(vp, Qt::LeftButton, {}, rowRect(row).center());
        }
        pumpEvents();
    }
    EXPECT_EQ(home->controller().selected(), (std::vector<qint64>{100, 98, 97}));
    EXPECT_TRUE(shown(child("ormail-home-selection")));
    EXPECT_FALSE(shown(child("ormail-home-bar")));
    EXPECT_EQ(child<QLabel>("ormail-sel-count")->text(), QStringLiteral("3"));
    EXPECT_TRUE(home->list()->model().at(0).selected);
    // Row 1 is not selected, yet it has to know that a selection is going on, since a tap now
    // toggles it.
    EXPECT_TRUE(home->list()->model().at(1).selecting);

    // Cancelling the trash question sends nothing and keeps the selection.
    QTest::mouseClick(child("ormail-sel-trash"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    // The question is answered before the selection is touched, so the same three rows are still
    // there for the read action below.
    dialog()->findChild<QPushButton *>(QStringLiteral("ormail-confirm-cancel"))->click();
    pumpEvents();
    EXPECT_EQ(home->controller().selected().size(), 3u);
    EXPECT_EQ(service->count(QStringLiteral("action/bulk")), 0);

    QTest::mouseClick(child("ormail-sel-read"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("action/bulk")) == 1; }));
    EXPECT_EQ(service->requestsTo(QStringLiteral("action/bulk"))[0].json->dump(), R"({"uids":[100,98,97],"op":"read","folder":"INBOX"})");
    // A finished action ends the selection, which brings the normal bar back; reading removes no
    // rows.
    EXPECT_TRUE(home->controller().selected().empty());
    EXPECT_EQ(home->controller().rows().size(), 4u);
    EXPECT_TRUE(shown(child("ormail-home-bar")));
}

TEST_F(MailHomeScreenTest, SwipesArchiveAndTrashWholeThreads) {
    std::vector<Json> rows = inbox(4);
    rows[1]["threadKey"] = "t0";
    rows[2]["threadKey"] = "t0";  // a thread of three: 100, 99, 98
    service->setRows(QStringLiteral("INBOX"), rows);
    open(480);
    ASSERT_TRUE(loaded());
    // The three joined messages are one entry, uid 97 is the second and the footer the third.
    ASSERT_EQ(home->list()->model().count(), 3);
    const int width = home->list()->viewport()->width();

    // A short drag springs back.
    swipe(0, -width / 5);
    pumpEvents();
    EXPECT_FALSE(dialog());

    // Leftwards: trash, after the question, all three uids in one bulk request.
    swipe(0, -width / 2);
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    dialog()->findChild<QPushButton *>(QStringLiteral("ormail-confirm-ok"))->click();
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("action/bulk")) == 1; }));
    EXPECT_EQ(service->requestsTo(QStringLiteral("action/bulk"))[0].json->dump(), R"({"uids":[100,99,98],"op":"trash","folder":"INBOX"})");
    // One thread and the footer remain. The next swipe has to wait for this, as it aims at row 0
    // and means uid 97.
    ASSERT_TRUE(eventually([&] { return home->list()->model().count() == 2; }));

    // Rightwards: a single message is archived with one "action".
    swipe(0, width / 2);
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("action")) == 1; }));
    EXPECT_EQ(service->requestsTo(QStringLiteral("action"))[0].json->dump(), R"({"uid":97,"op":"archive","folder":"INBOX"})");
    ASSERT_TRUE(eventually([&] { return home->controller().rows().empty() && shown(child("ormail-home-empty")); }));
    EXPECT_EQ(service->rows(QStringLiteral("INBOX.Archive")).size(), 1u);
}

TEST_F(MailHomeScreenTest, OpeningInThePaneADraftInTheComposerAndANotificationByUid) {
    service->setRows(QStringLiteral("INBOX"), inbox(3));
    // Wide enough for the pane, so a click shows the message beside the list and pushes no page.
    open(1200);
    ASSERT_TRUE(loaded());
    QTest::mouseClick(home->list()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
    pumpEvents();
    ASSERT_TRUE(home->controller().paneRow());
    EXPECT_EQ(home->controller().paneRow()->uid, 99);
    auto *reader = child<ReaderScreen>("ormail-reader");
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->embedded());
    // The reader gets the thread's place in the list, here row 1, along with the message.
    EXPECT_EQ(reader->index(), 1);
    EXPECT_TRUE(home->list()->model().at(1).active);

    // A notification for a mail beyond page 1 opens that mail, by uid.
    Notifications::instance().handleTap(QStringLiteral("INBOX|7"));
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("message/7")) >= 1; }));
    pumpEvents();
    // The tap is cleared once taken, so it cannot open the same mail a second time.
    EXPECT_FALSE(Notifications::instance().tapped.value());
    // It is gone (404): nothing opens, the pane keeps its mail.
    EXPECT_EQ(home->controller().paneRow()->uid, 99);
    // The same uid now exists in another folder, and the notification that names this folder finds
    // it.
    service->setRows(QStringLiteral("INBOX.Archive"), {FakeMailService::row(7, "Old one")});
    Notifications::instance().handleTap(QStringLiteral("INBOX.Archive|7"));
    ASSERT_TRUE(eventually([&] { return home->controller().paneRow() && home->controller().paneRow()->uid == 7; }));

    // Drafts open in the composer with their body, in the wide layout too:
    // the HTML however plain it looks, else the plain text as it stands.
    const struct {
        // The second draft's HTML has no tags, yet its entities are decoded. The third has no
        // HTML, so its text is shown with the entity and the tags left as written.
        const char *html;
        const char *text;
        const char *shown;
    } drafts[] = {
        {"<p>Hi <b>Bob</b></p>", "plain", "Hi Bob"},
        {"I&#39;ll be there &amp; back", "plain", "I'll be there & back"},
        {"", "Tom &amp; <b>Jerry</b>\nbye", "Tom &amp; <b>Jerry</b>\nbye"},
    };
    std::vector<Json> rows;
    for (int i = 0; i < int(std::size(drafts)); ++i) {
        rows.push_back(FakeMailService::row(55 - i, QStringLiteral("Plan %1").arg(i)));
        // The row makes the draft appear in the list, while the message stored here under the same
        // uid supplies what the composer fills in.
        service->setMessage(QStringLiteral("INBOX.Drafts"), 55 - i,
                            Json{{"uid", 55 - i}, {"subject", "Plan"}, {"to", "bob@x.com"}, {"html", drafts[i].html}, {"text", drafts[i].text}});
    }
    service->setRows(QStringLiteral("INBOX.Drafts"), rows);
    home->controller().goFolder(QStringLiteral("INBOX.Drafts"), QString());
    ASSERT_TRUE(eventually([&] {
        // Three drafts and the footer make four entries. Both conditions are needed so that the
        // click below lands on a draft and not on a row of the inbox.
        return home->controller().rowsFolder() == QLatin1String("INBOX.Drafts") && home->list()->model().count() == int(rows.size()) + 1;
    }));
    for (int i = 0; i < int(std::size(drafts)); ++i) {
        SCOPED_TRACE(drafts[i].shown);
        QTest::mouseClick(home->list()->viewport(), Qt::LeftButton, {}, rowRect(i).center());
        ASSERT_TRUE(eventually([&] { return nav->depth() == 2; }));
        // The cast gives null for any other page, so a reader opened by mistake fails the check
        // after it.
        auto *compose = qobject_cast<ComposeScreen *>(nav->currentPage());
        ASSERT_TRUE(compose);
        EXPECT_EQ(compose->args().draftUid, 55 - i);
        EXPECT_EQ(compose->args().to, QStringLiteral("bob@x.com"));
        EXPECT_EQ(compose->bodyText(), QString::fromUtf8(drafts[i].shown));
        // Back to depth 1 before the next draft, as the list can be clicked again only once the
        // composer is gone.
        compose->close(false);
        ASSERT_TRUE(eventually([&] { return nav->depth() == 1; }));
    }
}

// Until the page of the chosen folder arrives the list shows the rows of the
// folder before: a tap on one opens that message, not the one with the same
// uid in the folder being loaded (nor that folder's draft in the composer).
TEST_F(MailHomeScreenTest, ATapWhileAnotherFolderLoadsOpensTheRowShown) {
    // The same uid in all three folders: only the folder in the request and in the reader tells
    // which message was opened.
    service->setRows(QStringLiteral("INBOX"), {FakeMailService::row(57, "Inbox mail")});
    service->setRows(QStringLiteral("INBOX.Sent"), {FakeMailService::row(57, "Sent mail")});
    service->setRows(QStringLiteral("INBOX.Drafts"), {FakeMailService::row(57, "A draft")});
    open(480);
    ASSERT_TRUE(loaded());
    const struct {
        const char *folder;
        // The wide case goes through the pane instead of a page of its own. Drafts is there
        // because its rows open in the composer.
        int width;
    } cases[] = {{"INBOX.Sent", 480}, {"INBOX.Drafts", 480}, {"INBOX.Sent", 1200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " at " + std::to_string(c.width));
        root->resize(c.width, 800);
        // Each round starts from a loaded inbox, and the request counts are read afterwards, so
        // its loads do not mix with the ones awaited below.
        home->controller().goFolder(QStringLiteral("INBOX"), QString());
        ASSERT_TRUE(eventually([&] { return home->controller().rowsFolder() == QLatin1String("INBOX") && !home->controller().loading(); }));
        const int asked = service->count(QStringLiteral("messages"));
        const int read = service->count(QStringLiteral("message/57"));
        // Holds back the new folder's page long enough for the tap to happen while the inbox row
        // is still on screen.
        service->delayNext(QStringLiteral("messages"), {5000ms});
        home->controller().goFolder(QString::fromLatin1(c.folder), QString());
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("messages")) > asked; }));
        // Makes sure the test still has its premise: the old rows are shown although the folder
        // has changed.
        ASSERT_EQ(home->list()->model().at(0).thread.head().subject, QStringLiteral("Inbox mail"));

        QTest::mouseClick(home->list()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("message/57")) > read; }));
        EXPECT_EQ(service->requestsTo(QStringLiteral("message/57")).back().queryValue(QStringLiteral("folder")), QStringLiteral("INBOX"));
        // Below the wide limit the reader is a page on the navigator, from it on a child of the
        // home screen.
        auto *reader = c.width < HomeScreen::kWideFrom ? qobject_cast<ReaderScreen *>(nav->currentPage()) : child<ReaderScreen>("ormail-reader");
        ASSERT_TRUE(reader) << "no composer for a row of the inbox";
        EXPECT_EQ(reader->folder(), QStringLiteral("INBOX"));
        if (nav->depth() == 2) nav->pop();
        // Waits until the delayed page has come in, so that it cannot disturb the next round.
        ASSERT_TRUE(eventually([&] { return nav->depth() == 1 && home->controller().rowsFolder() == QLatin1String(c.folder); }));
    }
}

// The composer closes at Send and the message goes 6 s later: the Drafts
// list reloads when the send is delivered, not only when the composer closed.
TEST_F(MailHomeScreenTest, ASentDraftLeavesTheDraftsListWhenItIsDelivered) {
    service->setRows(QStringLiteral("INBOX.Drafts"), {FakeMailService::row(55, "Plan"), FakeMailService::row(56, "Other")});
    service->setMessage(QStringLiteral("INBOX.Drafts"), 55, Json{{"uid", 55}, {"subject", "Plan"}, {"to", "bob@x.com"}, {"text", "Hi"}});
    open(420);
    ASSERT_TRUE(loaded());
    home->controller().goFolder(QStringLiteral("INBOX.Drafts"), QString());
    ASSERT_TRUE(eventually([&] { return home->controller().rowsFolder() == QLatin1String("INBOX.Drafts") && home->list()->model().count() == 3; }));
    QTest::mouseClick(home->list()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    ASSERT_TRUE(eventually([&] { return nav->depth() == 2; }));
    auto *compose = qobject_cast<ComposeScreen *>(nav->currentPage());
    ASSERT_TRUE(compose);
    compose->findChild<QPushButton *>(QStringLiteral("ormail-compose-send"))->click();
    // The composer is closed but the message still waits in the send queue, which is the state the
    // undo window leaves.
    ASSERT_TRUE(eventually([&] { return nav->depth() == 1 && pendingSendJobs() == 1; }));
    advance(1000ms);  // the reload after the composer closed
    pumpEvents();
    // Read after the reload that the closing composer caused, so the difference checked at the end
    // comes from the delivery alone.
    const int loadsBefore = service->count(QStringLiteral("messages"));
    EXPECT_EQ(home->list()->model().count(), 3) << "still a draft during the undo window";

    // Added to the 1000 ms above this passes the 6 s after which the message goes out.
    advance(6000ms);
    ASSERT_TRUE(eventually([&] { return pendingSendJobs() == 0 && service->count(QStringLiteral("send")) == 1; }));
    ASSERT_TRUE(eventually([&] { return home->list()->model().count() == 2; })) << "the sent draft stays listed";
    // Uid 55 is gone and the other draft has moved up to row 0.
    EXPECT_EQ(home->list()->model().at(0).thread.head().uid, 56);
    EXPECT_EQ(service->count(QStringLiteral("messages")), loadsBefore + 1) << "one silent reload";
    EXPECT_EQ(home->controller().rowsFolder(), QStringLiteral("INBOX.Drafts"));
}

TEST_F(MailHomeScreenTest, NarrowingMovesThePaneMessageToAFullPage) {
    service->setRows(QStringLiteral("INBOX"), inbox(2));
    open(1200);
    ASSERT_TRUE(loaded());
    QTest::mouseClick(home->list()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    pumpEvents();
    ASSERT_TRUE(home->controller().paneRow());
    root->resize(800, 800);
    // The resize itself does not push the page at once, so the test waits for the second level of
    // the navigator.
    ASSERT_TRUE(pumpUntil([&] { return nav->depth() == 2; }));
    auto *reader = qobject_cast<ReaderScreen *>(nav->currentPage());
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->embedded());
    EXPECT_EQ(reader->row().uid, 100);
    // Closes the full page before widening; the message was moved there and must not come back
    // into the pane.
    nav->pop();
    root->resize(1200, 800);
    pumpEvents();
    EXPECT_FALSE(home->controller().paneRow());
    EXPECT_TRUE(child("ormail-pane-placeholder"));
}

TEST_F(MailHomeScreenTest, ASilentReloadChangesOnlyTheChangedRowsInPlace) {
    service->setRows(QStringLiteral("INBOX"), inbox(40));
    open(420);
    ASSERT_TRUE(loaded());
    ThreadListView *list = home->list();
    ASSERT_EQ(list->model().count(), 41);
    // Scrolled to the middle, so a list that was rebuilt or jumped to the top would show in the
    // value compared at the end.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // A persistent index follows its row through insertions and moves and turns invalid on a
    // reset, so still reading 20 at the end means the row was never replaced.
    const QPersistentModelIndex kept = list->model().index(20);
    std::vector<int> changed;
    int moved = 0;
    // One signal can cover a range of rows; the loop lists them singly, so the test does not
    // depend on how the changes are grouped.
    QObject::connect(&list->model(), &QAbstractItemModel::dataChanged, list, [&](const QModelIndex &a, const QModelIndex &b) {
        for (int r = a.row(); r <= b.row(); ++r) changed.push_back(r);
    });
    // Counts signals that change the structure of the list. It must stay at zero, as they could
    // cost the reader the scroll position.
    const auto count = [&] { ++moved; };
    QObject::connect(&list->model(), &QAbstractItemModel::modelReset, list, count);
    QObject::connect(&list->model(), &QAbstractItemModel::rowsInserted, list, count);
    QObject::connect(&list->model(), &QAbstractItemModel::rowsRemoved, list, count);
    QObject::connect(&list->model(), &QAbstractItemModel::rowsMoved, list, count);
    QObject::connect(&list->model(), &QAbstractItemModel::layoutChanged, list, count);

    // The same page again changes nothing; a page with one row read and one renamed changes those two rows.
    framework::detach(home->controller().load(false, true));
    // The first load was request one, this reload is request two. The events pumped afterwards let
    // its answer reach the model before the check that nothing changed.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("messages")) == 2; }));
    pumpEvents();
    EXPECT_TRUE(changed.empty());
    std::vector<Json> next = inbox(40);
    // Flips the flag whatever it was, so row 5 differs from the page before in any case.
    next[5]["unread"] = !next[5].value("unread", false);
    next[30]["subject"] = "Renamed";
    service->setRows(QStringLiteral("INBOX"), next);
    framework::detach(home->controller().load(false, true));
    ASSERT_TRUE(pumpUntil([&] { return !changed.empty(); }));
    pumpEvents();
    EXPECT_EQ(changed, (std::vector<int>{5, 30}));
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(list->model().at(30).thread.head().subject, QStringLiteral("Renamed"));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(kept.row(), 20);
}

} // namespace
} // namespace ormail_kit::test
