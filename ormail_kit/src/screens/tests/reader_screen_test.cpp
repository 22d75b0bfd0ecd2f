/*
 * Tests the reader page and its controller: loading a message and its conversation, opening cards,
 * stepping through a list, and acting on the open message. Cards are identified by folder and uid
 * together, because uids repeat between folders. Several tests delay the fake service's answers to
 * look at the state between request and answer, or to let an answer arrive after the reader has
 * moved on or closed. Those that need exact control over that order run the controller alone,
 * while the others push a whole page through the navigator and find its widgets by object name.
 * Request counts run on through a test, so loops compare with a count taken beforehand.
 */
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/reader_controller.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/widgets/attachment_tile.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QVBoxLayout>

namespace ormail_kit::test {
namespace {

// The folder goes into the row itself, since conversation rows can come from other folders than
// the opened one. The __sent key is written only for sent rows and is otherwise absent, not false.
Json rowIn(qint64 uid, const char *folder, const char *subject, bool sent = false) {
    Json r = FakeMailService::row(uid, QString::fromUtf8(subject), QStringLiteral("t1"));
    r["folder"] = folder;
    if (sent) r["__sent"] = true;
    return r;
}

// Builds a plain text message without HTML or attachments. It is unflagged by default, which the
// star tests need to tell the message's own flag from a toggle made in the reader.
Json message(qint64 uid, const char *folder, const char *subject, const char *text, bool flagged = false) {
    return Json{{"uid", uid},   {"folder", folder},   {"subject", subject}, {"fromName", "Ana Souza"},
                {"fromAddr", "ana@x.com"}, {"to", "me@mail.test"}, {"text", text},       {"flagged", flagged}};
}

class ReaderTest : public MailPageTest {
protected:
    // The image preferences are shared by the whole process, so they are reset before and after
    // each test to keep one test's choices out of the next. Window size and first route are set
    // before the base SetUp so that they are in place when it runs.
    void SetUp() override {
        MailImagePrefs::I().reset();
        windowSize = {900, 800};
        firstRoute = QStringLiteral("first");
        MailPageTest::SetUp();
    }
    // The pages go first and the preferences are reset last, so nothing changed during the
    // teardown is left behind.
    void TearDown() override {
        MailPageTest::TearDown();
        MailImagePrefs::I().reset();
    }
    // Pushes a reader and remembers what its push answered.
    ReaderScreen *push(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows = {}, std::optional<int> index = {}) {
        auto *reader = new ReaderScreen(std::move(row), std::move(folder), std::move(rows), index);
        // The lambda captures nothing on purpose. A coroutine copies its parameters into its own
        // frame, but captures stay in the lambda object, a temporary that is gone once this
        // statement ends, while the push is still waiting. The result is written through a pointer
        // to a fixture member when the page is popped.
        framework::detach([](framework::Navigator *n, QWidget *page, std::optional<QVariant> *out) -> QCoro::Task<void> {
            *out = co_await n->push(page);
        }(nav, reader, &popped));
        pumpEvents();
        return reader;
    }
    static MailRow rowOf(const Json &j) { return MailRow::fromJson(j); }
    // Renders requests as method, path and query, such as "GET message/7?folder=INBOX", with the
    // common prefix cut off. Only message, thread, action and folders requests are kept, so that
    // unrelated traffic of the page does not disturb comparisons of the order.
    QStringList paths() const {
        QStringList out;
        for (const RecordedRequest &r : service->received()) {
            const QString p = r.path.mid(FakeMailService::kPrefix.size());
            if (p == QLatin1String("message") || p.startsWith(QLatin1String("message/")) || p == QLatin1String("thread") ||
                p == QLatin1String("action") || p == QLatin1String("folders"))
                out << r.method + QLatin1Char(' ') + p + (r.query.isEmpty() ? QString() : QLatin1Char('?') + query(r));
        }
        return out;
    }
    // Lists the cards in the controller's order, which in these tests is the reverse of the order
    // in which the service gives the thread rows.
    QStringList cardKeys(ReaderScreen *r) const {
        QStringList keys;
        for (const MailRow &row : r->controller().conv()) keys << r->controller().rowKey(row);
        return keys;
    }

    // Empty until a pushed reader is popped, then that page's result. All readers of a test write
    // here, so a test that pops several has to reset it before waiting on the next.
    std::optional<QVariant> popped;
};

TEST_F(ReaderTest, LoadsTheMessageThenItsConversationMatchingCardsByFolderAndUid) {
    // Uids are per folder: the Sent reply has the same number as the opened inbox mail.
    service->setRows(QStringLiteral("INBOX"), {rowIn(7, "INBOX", "Plan"), rowIn(3, "INBOX", "Plan")});
    service->setRows(QStringLiteral("INBOX.Sent"), {rowIn(7, "INBOX.Sent", "Re: Plan", true)});
    service->setMessage(QStringLiteral("INBOX"), 7, message(7, "INBOX", "Plan", "Inbox body"));
    service->setMessage(QStringLiteral("INBOX.Sent"), 7, message(7, "INBOX.Sent", "Re: Plan", "Sent body"));
    service->setThreadRows({rowIn(7, "INBOX", "Plan"), rowIn(3, "INBOX", "Plan"), rowIn(7, "INBOX.Sent", "Re: Plan", true)});
    // The delay leaves a gap between the message request and its answer, in which the test can see
    // that no thread request has gone out yet.
    service->setDelay(300ms);

    ReaderScreen *r = push(rowOf(rowIn(7, "INBOX", "Plan")), QStringLiteral("INBOX"));
    ReaderController &c = r->controller();
    EXPECT_TRUE(c.loading());
    ASSERT_TRUE(child(r, "ormail-reader-opening"));
    // The conversation is asked for only once the message is there.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("message/7")) == 1; }));
    EXPECT_EQ(service->count(QStringLiteral("thread")), 0);
    ASSERT_TRUE(eventually([&] { return c.conv().size() == 3; }));
    // The full list is compared, so a second message request for another card, or a folders
    // request, would show up here.
    EXPECT_EQ(paths(), QStringList({"GET message/7?folder=INBOX", "GET thread?folder=INBOX&subject=Plan"}));
    // The thread was given as inbox 7, inbox 3, sent 7 and comes out reversed. Both cards numbered
    // 7 stay apart because the key includes the folder.
    EXPECT_EQ(cardKeys(r), QStringList({"INBOX.Sent::7", "INBOX::3", "INBOX::7"}));
    EXPECT_EQ(c.openKey(), QStringLiteral("INBOX::7"));
    // Loading the conversation brings rows only; the text of a card is fetched when the card is
    // opened.
    ASSERT_EQ(c.msgs().size(), 1u);
    EXPECT_EQ(c.msgs().at(QStringLiteral("INBOX::7")).text, QStringLiteral("Inbox body"));
    pumpEvents();
    auto *body = child<MailBodyView>(r, QStringLiteral("body:INBOX::7"));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->findChild<QTextBrowser *>()->toPlainText().contains(QStringLiteral("Inbox body")));
    EXPECT_FALSE(child(r, QStringLiteral("body:INBOX.Sent::7")));
    EXPECT_TRUE(child(child(r, QStringLiteral("ormail-card:INBOX.Sent::7")), QStringLiteral("ormail-card-sent")));
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-reader-subject"))->text(), QStringLiteral("Plan"));
    EXPECT_TRUE(child(r, QStringLiteral("ormail-reader-count")));

    // The Sent card fetches its own message, once per load.
    tap(child(child(r, QStringLiteral("ormail-card:INBOX.Sent::7")), QStringLiteral("ormail-card-head")));
    // The key is set by the tap itself, before the delayed answer, so the card can show that it is
    // loading.
    EXPECT_EQ(c.loadingKey(), QStringLiteral("INBOX.Sent::7"));
    ASSERT_TRUE(eventually([&] { return c.msgs().count(QStringLiteral("INBOX.Sent::7")) == 1; }));
    EXPECT_EQ(c.msg()->text, QStringLiteral("Sent body"));
    EXPECT_EQ(paths().back(), QStringLiteral("GET message/7?folder=INBOX.Sent"));
    pumpEvents();
    tap(child(child(r, QStringLiteral("ormail-card:INBOX::7")), QStringLiteral("ormail-card-head")));
    pumpEvents();
    // The inbox text comes from the messages already held. The count at the end of the test
    // confirms it: two requests for number 7, one per folder, none for the reopening.
    EXPECT_EQ(c.msg()->text, QStringLiteral("Inbox body"));
    // In a conversation the open card collapses on a tap.
    tap(child(child(r, QStringLiteral("ormail-card:INBOX::7")), QStringLiteral("ormail-card-head")));
    EXPECT_FALSE(c.openKey());
    EXPECT_EQ(service->count(QStringLiteral("message/7")), 2);
}

TEST_F(ReaderTest, ACollapsedCardCutsItsSubjectAndSnippetWithAnEllipsis) {
    const std::string longSubject = "Re: " + std::string(30, 'x') + " a subject far longer than the card is wide " + std::string(60, 'y');
    const std::string longSnippet = "Hello, here is the revised proposal with the figures we agreed on in Tuesday's meeting, " + std::string(80, 'z');
    Json first = rowIn(7, "INBOX", longSubject.c_str());
    // Both rows share the long subject, but only this one gets a snippet. It is also the card that
    // stays collapsed, since the reader opens the other.
    Json second = rowIn(3, "INBOX", longSubject.c_str());
    second["snippet"] = longSnippet;
    service->setRows(QStringLiteral("INBOX"), {first, second});
    service->setMessage(QStringLiteral("INBOX"), 7, message(7, "INBOX", longSubject.c_str(), "Body"));
    service->setThreadRows({first, second});
    ReaderScreen *r = push(rowOf(first), QStringLiteral("INBOX"));
    ASSERT_TRUE(eventually([&] { return r->controller().conv().size() == 2; }));
    pumpEvents();
    QWidget *card = child(r, QStringLiteral("ormail-card:INBOX::3"));
    ASSERT_TRUE(card);
    QStringList full;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        auto *line = dynamic_cast<ElidedLabel *>(label);  // no meta-object of its own
        if (!line) continue;
        full << line->fullText();
        // text() is what is painted, with the ellipsis character at its end, while fullText()
        // still holds the whole string.
        EXPECT_TRUE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
        // Measured in the label's own font, so the cut text really fits and is not clipped a
        // second time by the widget's edge.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    }
    // Comparing the collected texts also covers the loop: had it met no such label, its checks
    // would have passed without running, and this list would be empty.
    EXPECT_EQ(full, QStringList({QString::fromStdString(longSubject), QString::fromStdString(longSnippet)}));
}

TEST_F(ReaderTest, SingleMessagesBlankSubjectsFailuresAndTheDetails) {
    // A blank subject: never searched, "(no subject)", the card cannot collapse.
    service->setRows(QStringLiteral("INBOX"), {rowIn(4, "INBOX", "  ")});
    Json m = message(4, "INBOX", "", "Hello");
    m["cc"] = "bob@x.com";
    // Equal to the sender's address on purpose, so the details can be seen to leave the line out.
    m["replyTo"] = "ana@x.com";
    service->setMessage(QStringLiteral("INBOX"), 4, m);
    ReaderScreen *r = push(rowOf(rowIn(4, "INBOX", "  ")), QStringLiteral("INBOX"));
    ReaderController &c = r->controller();
    ASSERT_TRUE(eventually([&] { return c.msg().has_value(); }));
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("thread")), 0);
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-reader-subject"))->text(), QStringLiteral("(no subject)"));
    EXPECT_FALSE(child(r, QStringLiteral("ormail-reader-count")));
    // With a single card there is nothing else to show, so a tap on its head must leave it open.
    tap(child(child(r, QStringLiteral("ormail-card:INBOX::4")), QStringLiteral("ormail-card-head")));
    EXPECT_EQ(c.openKey(), QStringLiteral("INBOX::4"));
    // Details: Reply-To equal to the sender is left out, Cc shown.
    tap(child(r, QStringLiteral("ormail-card-details")));
    pumpEvents();
    ASSERT_TRUE(child(r, QStringLiteral("ormail-card-details-box")));
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-detail-rd_from"))->text(), QStringLiteral("Ana Souza <ana@x.com>"));
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-detail-rd_cc"))->text(), QStringLiteral("bob@x.com"));
    EXPECT_FALSE(child(r, QStringLiteral("ormail-detail-rd_replyto")));
    // The details show a dash for the empty subject, while the page title uses "(no subject)" for
    // the same message.
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-detail-rd_subject"))->text(), QStringLiteral("—"));

    // A failed first fetch: the error view with a retry, no conversation asked for.
    service->script(QStringLiteral("GET"), QStringLiteral("message/9"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "server"}, {"message", "Broken."}}, 500));
    // Only a row is set for uid 9, no message. The scripted failure answers the first request
    // alone, and the retry gets what the fake service makes of the row.
    service->setRows(QStringLiteral("INBOX"), {rowIn(9, "INBOX", "Later")});
    ReaderScreen *failed = push(rowOf(rowIn(9, "INBOX", "Later")), QStringLiteral("INBOX"));
    ASSERT_TRUE(eventually([&] { return failed->controller().error() != nullptr; }));
    pumpEvents();
    ASSERT_TRUE(child(failed, QStringLiteral("ormail-reader-error")));
    // Still zero for the whole test: the blank subject never searched, and the failed message
    // stopped its load before that step.
    EXPECT_EQ(service->count(QStringLiteral("thread")), 0);
    tap(child(failed, QStringLiteral("ormail-retry")));
    ASSERT_TRUE(eventually([&] { return failed->controller().msg().has_value(); }));
    EXPECT_EQ(service->count(QStringLiteral("message/9")), 2);
}

// The action strip shows no scroll bar: where its actions fit it stands
// still; where they do not, a wheel turn moves it sideways to the rest.
TEST_F(ReaderTest, TheActionStripHasNoScrollBarAndScrollsByTheWheelWhenItMust) {
    service->setRows(QStringLiteral("INBOX"), {rowIn(4, "INBOX", "Plan")});
    service->setMessage(QStringLiteral("INBOX"), 4, message(4, "INBOX", "Plan", "Hello"));
    ReaderScreen *r = push(rowOf(rowIn(4, "INBOX", "Plan")), QStringLiteral("INBOX"));
    ASSERT_TRUE(eventually([&] { return r->controller().msg().has_value(); }));
    pumpEvents();
    auto *strip = child<QScrollArea>(r, QStringLiteral("ormail-reader-actions"));
    ASSERT_TRUE(strip);
    QScrollBar *bar = strip->horizontalScrollBar();
    // Sends the event to the viewport, where a real wheel turn over the strip would arrive. Qt
    // counts 120 units for one notch, and the vertical delta has to be turned into sideways
    // movement by the strip.
    const auto wheel = [&](int dy) {
        const QPointF at(strip->viewport()->rect().center());
        QWheelEvent turn(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &turn);
    };
    // A window width and whether all the actions fit in it.
    struct Case {
        int width;
        bool fits;
    };
    for (const Case c : {Case{1400, true}, Case{420, false}}) {
        SCOPED_TRACE(c.width);
        root->resize(c.width, 800);
        pumpEvents();
        EXPECT_FALSE(bar->isVisible()) << "no scroll bar in the bar";
        EXPECT_GE(strip->viewport()->height(), 44) << "the buttons keep their height";
        // A maximum of 0 means there is nothing to scroll. At 1400 both sides are true; at 420 the
        // maximum is above 0 and both are false.
        EXPECT_EQ(bar->maximum() == 0, c.fits);
        // Starts from the left edge, so a value above 0 afterwards can only come from the wheel
        // turn.
        bar->setValue(0);
        wheel(-120);
        EXPECT_EQ(bar->value() > 0, !c.fits) << "a wheel turn shows the rest";
    }
}

TEST_F(ReaderTest, ACardWhoseFetchFailsShowsTheErrorAndTriesAgainWhenReopened) {
    service->setRows(QStringLiteral("INBOX"), {rowIn(2, "INBOX", "Plan"), rowIn(1, "INBOX", "Plan")});
    service->setThreadRows({rowIn(2, "INBOX", "Plan"), rowIn(1, "INBOX", "Plan")});
    ReaderScreen *r = push(rowOf(rowIn(2, "INBOX", "Plan")), QStringLiteral("INBOX"));
    ReaderController &c = r->controller();
    ASSERT_TRUE(eventually([&] { return c.conv().size() == 2; }));
    service->script(QStringLiteral("GET"), QStringLiteral("message/1"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "server"}, {"message", "Broken."}}, 500));
    // Index 0 is uid 1, because the conversation reverses the thread's order of 2, 1. The failure
    // was scripted only after the conversation had loaded, so it meets this request.
    framework::detach(c.openCard(c.conv()[0]));
    ASSERT_TRUE(eventually([&] { return c.errs().count(QStringLiteral("INBOX::1")) == 1; }));
    pumpEvents();
    auto *err = child<QLabel>(r, QStringLiteral("ormail-card-error"));
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->text().startsWith(QStringLiteral("Error: ")));
    framework::detach(c.openCard(c.conv()[0]));  // collapses
    framework::detach(c.openCard(c.conv()[0]));  // opens: asks again
    ASSERT_TRUE(eventually([&] { return c.msgs().count(QStringLiteral("INBOX::1")) == 1; }));
    // The failed request and the one after reopening. A failure is not kept as an answer, and the
    // success clears the card's error.
    EXPECT_EQ(service->count(QStringLiteral("message/1")), 2);
    EXPECT_TRUE(c.errs().empty());
}

TEST_F(ReaderTest, NavigationOverTheListKeepsOnlyTheNewestLoad) {
    std::vector<Json> list = {rowIn(30, "INBOX", "A"), rowIn(20, "INBOX", "B"), rowIn(10, "INBOX", "C")};
    service->setRows(QStringLiteral("INBOX"), list);
    std::vector<MailRow> rows;
    for (const Json &j : list) rows.push_back(rowOf(j));
    // The reader gets the list along with its position in it; the arrows and the "1 of 3" text
    // depend on both.
    ReaderScreen *r = push(rows[0], QStringLiteral("INBOX"), rows, 0);
    ReaderController &c = r->controller();
    ASSERT_TRUE(eventually([&] { return c.msg().has_value(); }));
    pumpEvents();
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-reader-pos"))->text(), QStringLiteral("1 of 3"));
    EXPECT_FALSE(child(r, QStringLiteral("ormail-reader-prev"))->isEnabled());
    EXPECT_TRUE(child(r, QStringLiteral("ormail-reader-next"))->isEnabled());

    // Two steps before the first answers: only the last row's answers apply.
    service->setDelay(500ms);
    tap(child(r, QStringLiteral("ormail-reader-next")));
    pumpEvents();
    tap(child(r, QStringLiteral("ormail-reader-next")));
    pumpEvents();
    // The position moves with each tap and does not wait for an answer, so two quick taps lead
    // from 0 to 2.
    EXPECT_EQ(c.idx(), 2);
    // Both messages are requested: the step over uid 20 is not called back, so its answer arrives
    // too and has to be ignored. The last part waits until a message is shown at all.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("message/20")) == 1 && service->count(QStringLiteral("message/10")) == 1 && c.msg(); }));
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("thread")) >= 2; }));
    pumpEvents();
    EXPECT_EQ(c.msg()->uid, 10);
    EXPECT_EQ(c.openKey(), QStringLiteral("INBOX::10"));
    EXPECT_EQ(c.row().subject, QStringLiteral("C"));
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-reader-subject"))->text(), QStringLiteral("C"));
    EXPECT_EQ(child<QLabel>(r, QStringLiteral("ormail-reader-pos"))->text(), QStringLiteral("3 of 3"));
    EXPECT_FALSE(child(r, QStringLiteral("ormail-reader-next"))->isEnabled());
    EXPECT_TRUE(child(r, QStringLiteral("ormail-reader-prev"))->isEnabled());

    // A list of one: "1 of 1" with both arrows off; no list or no position: no navigation.
    service->setDelay(0ms);
    ReaderScreen *one = push(rows[1], QStringLiteral("INBOX"), std::vector<MailRow>{rows[1]}, 0);
    pumpEvents();
    EXPECT_EQ(child<QLabel>(one, QStringLiteral("ormail-reader-pos"))->text(), QStringLiteral("1 of 1"));
    EXPECT_FALSE(child(one, QStringLiteral("ormail-reader-prev"))->isEnabled());
    EXPECT_FALSE(child(one, QStringLiteral("ormail-reader-next"))->isEnabled());
    // A position of -1 means the row is not in the list, which hides the navigation just as a
    // missing list does.
    EXPECT_FALSE(child(push(rows[1], QStringLiteral("INBOX"), rows, -1), QStringLiteral("ormail-reader-pos")));
    EXPECT_FALSE(child(push(rows[1], QStringLiteral("INBOX")), QStringLiteral("ormail-reader-pos")));
}

TEST_F(ReaderTest, RemovingActionsOpenTheFirstRemainingCardOrLeave) {
    // An action and the card it is used on, given as an index into the conversation and not into
    // the service's rows.
    struct Case {
        int open;  // the card acted on
        const char *op;
        const char *toast;
    };
    // The conversation runs 1, 2, 3 by uid. Removing index 0 leaves 2, 3 and opens 2; removing
    // index 1 or 2 leaves uid 1 in front, and that one opens.
    const Case cases[] = {{0, "archive", "Archived"}, {1, "spam", "Moved to Spam"}, {2, "archive", "Archived"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.open);
        std::vector<Json> list = {rowIn(3, "INBOX", "Plan"), rowIn(2, "INBOX", "Plan"), rowIn(1, "INBOX", "Plan")};
        // Filled again in each round, because the action of the previous round took a message out
        // of the folder.
        service->setRows(QStringLiteral("INBOX"), list);
        service->setThreadRows(list);
        ReaderScreen *r = push(rowOf(list[0]), QStringLiteral("INBOX"));
        ReaderController &c = r->controller();
        ASSERT_TRUE(eventually([&] { return c.conv().size() == 3 && c.msg(); }));
        // A copy, since the action shortens the conversation and a reference into it would no
        // longer be valid for the checks below.
        const MailRow target = c.conv()[size_t(k.open)];
        framework::detach(c.openCard(target));
        ASSERT_TRUE(eventually([&] { return c.msg() && c.msg()->uid == target.uid; }));
        const int version = state().dataVersion();
        const int before = service->count(QStringLiteral("action"));
        pumpEvents();
        tap(child(r, QStringLiteral("ormail-reader-") + QString::fromLatin1(k.op)));
        ASSERT_TRUE(eventually([&] { return c.conv().size() == 2 && c.msg(); }));
        const auto posts = service->requestsTo(QStringLiteral("action"));
        // One tap must send exactly one request. The earlier rounds are still in the record, hence
        // the count taken before.
        ASSERT_EQ(int(posts.size()), before + 1);
        EXPECT_EQ(QString::fromStdString(posts.back().json->dump()),
                  QStringLiteral(R"x({"uid":%1,"op":"%2","folder":"INBOX"})x").arg(target.uid).arg(QString::fromLatin1(k.op)));
        EXPECT_FALSE(cardKeys(r).contains(c.rowKey(target)));
        EXPECT_EQ(c.openKey(), c.rowKey(c.conv()[0]));
        EXPECT_EQ(c.msg()->uid, c.conv()[0].uid);
        EXPECT_GT(state().dataVersion(), version);
        EXPECT_TRUE(eventually([&] { return toastText() == QString::fromUtf8(k.toast); }));
        // With two cards left the reader stays open, so the test has to close it before the next
        // round.
        nav->pop();
        pumpEvents();
    }

    // A single message leaves the reader with the changed result.
    const size_t archived = service->rows(QStringLiteral("INBOX.Archive")).size();
    service->setRows(QStringLiteral("INBOX"), {rowIn(5, "INBOX", "Solo")});
    // Without thread rows the message stands alone, which makes its removal close the page.
    service->setThreadRows({});
    // The pops in the loop have already filled this; without the reset the wait below would end at
    // once.
    popped.reset();
    ReaderScreen *r = push(rowOf(rowIn(5, "INBOX", "Solo")), QStringLiteral("INBOX"));
    ASSERT_TRUE(eventually([&] { return r->controller().msg().has_value(); }));
    pumpEvents();
    tap(child(r, QStringLiteral("ormail-reader-archive")));
    ASSERT_TRUE(eventually([&] { return popped.has_value(); }));
    EXPECT_EQ(*popped, QVariant(true));
    // Compared with the size taken before, since the rounds above have archived messages into the
    // same folder.
    EXPECT_EQ(service->rows(QStringLiteral("INBOX.Archive")).size(), archived + 1);
}

// An archive answered after Next: the reader stays on the message shown now;
// only the archived message's card leaves a conversation that holds it.
TEST_F(ReaderTest, ARemovalAnsweredAfterNextKeepsTheRowShownNow) {
    const std::vector<Json> list = {rowIn(30, "INBOX", "Plan"), rowIn(20, "INBOX", "Plan"), rowIn(10, "INBOX", "Plan")};
    std::vector<MailRow> rows;
    for (const Json &j : list) rows.push_back(rowOf(j));
    for (const bool conversation : {false, true}) {
        SCOPED_TRACE(conversation ? "in a conversation" : "single messages");
        service->setRows(QStringLiteral("INBOX"), list);
        service->setThreadRows(conversation ? list : std::vector<Json>{});
        // The controller runs without a page here. The two signals a page would react to are
        // recorded instead, so an unwanted request to leave shows up as a flag.
        ReaderController c(rows[0], QStringLiteral("INBOX"), rows, 0);
        bool exited = false;
        std::vector<QString> notices;
        QObject::connect(&c, &ReaderController::exitRequested, &c, [&] { exited = true; });
        QObject::connect(&c, &ReaderController::notice, &c, [&](const QString &k) { notices.push_back(k); });
        finish(c.load());
        ASSERT_EQ(c.openKey(), QStringLiteral("INBOX::30"));
        const int version = state().dataVersion();
        const int before = service->count(QStringLiteral("action"));
        // Holds back only the next action; the message and thread requests made by Next are
        // answered without delay and so overtake it.
        service->delayNext(QStringLiteral("action"), {500ms});
        // Started and not awaited: the handle lets the test move on while the archive is under way
        // and settle it later.
        auto archiving = testing_support::start(c.archive());
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("action")) == before + 1; }));
        auto next = testing_support::start(c.go(+1));
        ASSERT_TRUE(pumpUntil([&] { return next.done(); }));  // the clock stays: the archive still waits
        // Moves the clock by exactly the delay, which lets the archive's answer through after the
        // reader is already on uid 20.
        advance(500ms);
        settle(archiving);
        pumpEvents();
        // Archiving a single message normally leaves the reader. Here the message shown is no
        // longer the archived one, so it must stay.
        EXPECT_FALSE(exited);
        // The user is still told, once, that the archive worked, and the version still rises so
        // that the change is known elsewhere.
        EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("toast_archived")});
        EXPECT_GT(state().dataVersion(), version);
        ASSERT_TRUE(c.msg());
        EXPECT_EQ(c.msg()->uid, 20);
        EXPECT_EQ(c.openKey(), QStringLiteral("INBOX::20"));
        QStringList keys;
        for (const MailRow &row : c.conv()) keys << c.rowKey(row);
        // The conversation 10, 20, 30 loses uid 30 and keeps 10, 20. Without one, the reader holds
        // just the row that Next went to.
        EXPECT_EQ(keys, conversation ? QStringList({"INBOX::10", "INBOX::20"}) : QStringList({"INBOX::20"}));
    }
}

// A star answered after Next, or after another card of the conversation was
// opened, belongs to the message it was asked for: the one shown now keeps its own.
TEST_F(ReaderTest, AStarAnsweredAfterMovingOnLeavesTheMessageShownNowAsItIs) {
    const std::vector<Json> list = {rowIn(30, "INBOX", "Plan"), rowIn(20, "INBOX", "Plan")};
    std::vector<MailRow> rows;
    for (const Json &j : list) rows.push_back(rowOf(j));
    for (const bool conversation : {false, true}) {
        SCOPED_TRACE(conversation ? "another card" : "Next");
        service->setRows(QStringLiteral("INBOX"), list);
        service->setMessage(QStringLiteral("INBOX"), 30, message(30, "INBOX", "Plan", "First"));
        service->setMessage(QStringLiteral("INBOX"), 20, message(20, "INBOX", "Plan", "Second"));
        service->setThreadRows(conversation ? list : std::vector<Json>{});
        ReaderController c(rows[0], QStringLiteral("INBOX"), rows, 0);
        finish(c.load());
        ASSERT_EQ(c.openKey(), QStringLiteral("INBOX::30"));
        const int before = service->count(QStringLiteral("action"));
        service->delayNext(QStringLiteral("action"), {500ms});
        auto starring = testing_support::start(c.star());
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("action")) == before + 1; }));
        // Two ways of leaving uid 30 while its star is pending: another card of the same
        // conversation, or the next row of the list. Both end on uid 20.
        auto moving = testing_support::start(conversation ? c.openCard(rows[1]) : c.go(+1));
        ASSERT_TRUE(pumpUntil([&] { return moving.done(); }));  // the clock stays: the star still waits
        ASSERT_TRUE(c.msg());
        // Checked before the star is answered as well as after it, to show that the answer does
        // not bring uid 30 back.
        EXPECT_EQ(c.msg()->uid, 20);
        advance(500ms);
        settle(starring);
        pumpEvents();
        ASSERT_TRUE(c.msg());
        EXPECT_EQ(c.msg()->uid, 20);
        // An empty value means no toggle has been recorded for the shown message, so isStarred()
        // rests on the message's own flag, which is unset here.
        EXPECT_FALSE(c.starred().has_value());
        EXPECT_FALSE(c.isStarred());
        // The request itself still names uid 30, the message the star was asked for.
        EXPECT_EQ(service->requestsTo(QStringLiteral("action")).back().json->dump(),
                  R"x({"uid":30,"op":"star","folder":"INBOX"})x");
    }
}

TEST_F(ReaderTest, DeleteUnreadStarAndMoveSayWhatTheyDid) {
    service->setRows(QStringLiteral("INBOX"), {rowIn(8, "INBOX", "Plan")});
    ReaderScreen *r = push(rowOf(rowIn(8, "INBOX", "Plan")), QStringLiteral("INBOX"));
    ReaderController &c = r->controller();
    // Every action waits for the message.
    EXPECT_FALSE(child(r, QStringLiteral("ormail-reader-archive"))->isEnabled());
    ASSERT_TRUE(eventually([&] { return c.msg().has_value(); }));
    pumpEvents();
    EXPECT_TRUE(child(r, QStringLiteral("ormail-reader-archive"))->isEnabled());

    // Delete asks first; Cancel sends nothing.
    tap(child(r, QStringLiteral("ormail-reader-trash")));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    // The question is looked for among all labels of the dialog, so the check does not depend on
    // how the dialog is built.
    bool asksTrash = false;
    for (QLabel *l : dialog()->findChildren<QLabel *>())
        asksTrash |= l->text() == QStringLiteral("Delete this conversation? It will go to Trash.");
    EXPECT_TRUE(asksTrash);
    dialog()->reject();
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("action")), 0);

    // Unread: the reader stays.
    tap(child(r, QStringLiteral("ormail-reader-unread")));
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Marked as unread"); }));
    EXPECT_EQ(nav->currentPage(), r);

    // Star twice: the button follows each toggle although the message still says unstarred.
    tap(child(r, QStringLiteral("ormail-reader-star")));
    // Comparing the optional with true holds only if it has a value. The later comparison with
    // false likewise needs a recorded unstar; an empty optional equals neither.
    ASSERT_TRUE(eventually([&] { return c.starred() == true; }));
    pumpEvents();
    EXPECT_TRUE(child(r, QStringLiteral("ormail-reader-star"))->property("starred").toBool());
    EXPECT_EQ(child(r, QStringLiteral("ormail-reader-star"))->toolTip(), QStringLiteral("Remove star"));
    tap(child(r, QStringLiteral("ormail-reader-star")));
    ASSERT_TRUE(eventually([&] { return c.starred() == false; }));
    const auto posts = service->requestsTo(QStringLiteral("action"));
    // The three requests are unread, star and unstar in that order, which is why the checks below
    // begin at index 1. The cancelled delete added none.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[1].json->dump(), R"x({"uid":8,"op":"star","folder":"INBOX"})x");
    EXPECT_EQ(posts[2].json->dump(), R"x({"uid":8,"op":"unstar","folder":"INBOX"})x");

    // A failed action: "Failed: …", nothing else changes.
    service->script(QStringLiteral("POST"), QStringLiteral("action"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "server"}, {"message", "Nope."}}, 500));
    tap(child(r, QStringLiteral("ormail-reader-archive")));
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    EXPECT_EQ(nav->currentPage(), r);
    // A failed archive must neither close the page nor drop the message, even though a successful
    // one would do both here.
    EXPECT_TRUE(c.msg().has_value());

    // The move menu: folders failing leave only the archive entry, the next opening asks again.
    service->script(QStringLiteral("GET"), QStringLiteral("folders"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "server"}, {"message", "Nope."}}, 500));
    EXPECT_EQ(ReaderController::moveEntries(std::nullopt),
              std::vector<ReaderController::MoveEntry>({{"__archive", "archive", ""}}));
    // Looks for the reader's menu among the visible top-level windows, and gives null while none
    // is open.
    auto menu = [&]() -> QMenu * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible() && m->objectName() == QLatin1String("ormail-reader-menu")) return m;
        return nullptr;
    };
    tap(child(r, QStringLiteral("ormail-reader-move")));
    ASSERT_TRUE(eventually([&] { return menu() != nullptr; }));
    EXPECT_EQ(menu()->actions().size(), 1);
    menu()->hide();
    pumpEvents();
    service->setTags(Json::array({Json{{"path", "INBOX.Clients"}, {"name", "Clients"}}}));
    tap(child(r, QStringLiteral("ormail-reader-move")));
    ASSERT_TRUE(eventually([&] { return menu() != nullptr; }));
    ASSERT_EQ(menu()->actions().size(), 2);
    EXPECT_EQ(menu()->actions()[0]->text(), QStringLiteral("Clients"));
    EXPECT_EQ(menu()->actions()[1]->text(), QStringLiteral("Archive"));
    // The pointer is taken before the trigger and used for the hide, because triggering from code
    // leaves the menu open.
    QMenu *open = menu();
    open->actions()[1]->trigger();
    open->hide();
    ASSERT_TRUE(eventually([&] { return popped.has_value(); }));
    // Archive chosen from this menu is sent as a move with the marker "__archive" as its
    // destination, unlike the archive button, which has an op of its own.
    EXPECT_EQ(service->requestsTo(QStringLiteral("action")).back().json->dump(),
              R"x({"uid":8,"op":"move","folder":"INBOX","dest":"__archive"})x");
    // One request for each opening of the menu: the failed answer was not kept, so the second
    // opening could find the new folder.
    EXPECT_EQ(service->count(QStringLiteral("folders")), 2);
}

TEST_F(ReaderTest, DeletingFromTheTrashAsksToDeleteForGood) {
    service->setRows(QStringLiteral("INBOX.Trash"), {rowIn(6, "INBOX.Trash", "Old")});
    ReaderScreen *r = push(rowOf(rowIn(6, "INBOX.Trash", "Old")), QStringLiteral("INBOX.Trash"));
    ASSERT_TRUE(eventually([&] { return r->controller().msg().has_value(); }));
    pumpEvents();
    tap(child(r, QStringLiteral("ormail-reader-trash")));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    // The folder decides the wording: in the Trash the question speaks of permanent deletion,
    // where the inbox version speaks of going to Trash.
    bool permanent = false;
    for (QLabel *l : dialog()->findChildren<QLabel *>()) permanent |= l->text() == QStringLiteral("Permanently delete this conversation?");
    EXPECT_TRUE(permanent);
    dialog()->findChild<QPushButton *>(QStringLiteral("ormail-confirm-ok"))->click();
    ASSERT_TRUE(eventually([&] { return popped.has_value(); }));
    // The request has no separate op for this case; "trash" is sent together with the Trash
    // folder.
    EXPECT_EQ(service->requestsTo(QStringLiteral("action")).back().json->dump(), R"x({"uid":6,"op":"trash","folder":"INBOX.Trash"})x");
    EXPECT_TRUE(eventually([&] { return toastText() == QStringLiteral("Moved to Trash"); }));
}

TEST_F(ReaderTest, AnswersAfterTheReaderClosedChangeNothing) {
    service->setRows(QStringLiteral("INBOX"), {rowIn(2, "INBOX", "Plan"), rowIn(1, "INBOX", "Plan")});
    service->setThreadRows({rowIn(2, "INBOX", "Plan"), rowIn(1, "INBOX", "Plan")});
    // The page is closed at two points: while the message is awaited, and while the conversation
    // is.
    for (const bool duringThread : {false, true}) {
        SCOPED_TRACE(duringThread);
        service->setDelay(500ms);
        const int threads = service->count(QStringLiteral("thread"));
        ReaderScreen *r = push(rowOf(rowIn(2, "INBOX", "Plan")), QStringLiteral("INBOX"));
        // Tells when the page is really deleted, which happens some time after the pop. The
        // answers are let through only after that.
        QPointer<ReaderScreen> alive(r);
        if (duringThread) ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("thread")) == threads + 1; }));
        nav->pop();
        pumpEvents();
        ASSERT_TRUE(pumpUntil([&] { return alive.isNull(); }));
        const int version = state().dataVersion();
        while (advanceToNextAnswer()) pumpEvents();
        pumpEvents();
        // Closing during the message request must stop the load there, so no thread request
        // follows. In the other round the single request was sent before the close.
        EXPECT_EQ(service->count(QStringLiteral("thread")), threads + (duringThread ? 1 : 0));
        EXPECT_EQ(state().dataVersion(), version);
    }
    // An action whose answer comes after the page went: no toast, no bump.
    service->setDelay(0ms);
    ReaderScreen *r = push(rowOf(rowIn(2, "INBOX", "Plan")), QStringLiteral("INBOX"));
    ASSERT_TRUE(eventually([&] { return r->controller().msg().has_value(); }));
    // Set only after the message has loaded, so that the action is the request left waiting when
    // the page closes.
    service->setDelay(500ms);
    pumpEvents();
    tap(child(r, QStringLiteral("ormail-reader-unread")));
    // The request must have reached the service before the pop; otherwise the test would show an
    // action that was never sent, not one answered late.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("action")) == 1; }));
    nav->pop();
    pumpEvents();
    const int version = state().dataVersion();
    while (advanceToNextAnswer()) pumpEvents();
    pumpEvents();
    EXPECT_EQ(state().dataVersion(), version);
    // Together with the unchanged version this shows that the late answer is dropped, although the
    // service did carry out the request.
    EXPECT_NE(toastText(), QStringLiteral("Marked as unread"));
}

TEST_F(ReaderTest, AMailLinkInTheBodyStartsANewMail) {
    Json m = message(5, "INBOX", "Hi", "");
    m["html"] = R"x(<p>Write to <a href="mailto:bob@x.com?subject=Hello">Bob</a></p>)x";
    service->setRows(QStringLiteral("INBOX"), {rowIn(5, "INBOX", "Hi")});
    service->setMessage(QStringLiteral("INBOX"), 5, m);
    ReaderScreen *r = push(rowOf(rowIn(5, "INBOX", "Hi")), QStringLiteral("INBOX"));
    // The browser inside the body can be missing for a while after the body exists, so both are
    // awaited before use.
    ASSERT_TRUE(eventually([&] { return r->openBody() && r->openBody()->browser(); }));
    // Emits the browser's own signal, which spares the test from finding the link's place on the
    // screen.
    emit r->openBody()->browser()->anchorClicked(QUrl(QStringLiteral("mailto:bob@x.com?subject=Hello")));
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ComposeScreen *>(nav->currentPage()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ComposeScreen *>(nav->currentPage())->args().to, QStringLiteral("bob@x.com"));
}

} // namespace
} // namespace ormail_kit::test
