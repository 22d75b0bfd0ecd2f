// The module screens offscreen over the scripted company: the detail's
// sections for each kind, the comment composer and the report actions with
// their refusals and the result the screen is left with; the list's scopes,
// debounced search, paging and reload after a change; the quote form's
// numeric filter, leave confirmation, stable item editors and a refused
// create that keeps the draft.

#include "zelto/core/tests/api_fixture.h"

#include "testing/fake_work_office.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/modules/module_detail_screen.h"
#include "zelto/screens/modules/module_screens.h"
#include "zelto/screens/modules/quote_create_screen.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include "framework/clock.h"
#include "framework/navigator.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Runs module screens inside a real navigator while the fake server answers their requests. Tests
// push a page, look its parts up by object name, drive the event loop until they appear, and read
// the value the page is left with. Lookups pass over hidden widgets, so a page or part that is
// still in memory but no longer shown does not count.
class ModuleScreensTest : public ApiFixture {
protected:
    // The language is forced to English because the tests compare visible texts. The old one is
    // saved first so that TearDown can put it back. The office's answers are installed before
    // signing in.
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        office.install(revaveServer);
        signIn();
        nav = std::make_unique<framework::Navigator>();
        nav->resize(800, 900);
        // An empty page stays at the bottom of the stack, so a page under test has something
        // beneath it to go back to when it is popped or leaves.
        nav->push(new QWidget, QStringLiteral("home"));
        nav->show();
    }
    // The navigator goes first, taking its pages with it, and the pumped events let their deferred
    // work finish while the server fixture still stands. The language outlives the test, so it is
    // restored here.
    void TearDown() override {
        nav.reset();
        pumpEvents();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // Pushes `page`; the returned task ends with the value it is left with.
    template <typename W>
    testing_support::Running<QVariant> push(W *page) {
        // The task starts here and finishes when the page is left, so tests keep it and check
        // done() and value() later. The pump gives the page a turn to show; data from the server
        // still has to be waited for.
        auto running = testing_support::start(nav->push(page, QStringLiteral("page")));
        pumpEvents();
        return running;
    }
    template <typename W = QWidget>
    W *find(const QString &name) const {
        // Looks under every top-level window rather than under the navigator alone, so a dialog in
        // a window of its own is found too. With several visible matches the first is returned,
        // and with none the result is null.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (W *w : top->findChildren<W *>(name))
                if (w->isVisible()) return w;
        return nullptr;
    }
    template <typename W = QWidget>
    int count(const QString &name) const {
        // Counts under the navigator only, unlike find(). Each visible match adds 1 and each
        // hidden one 0.
        int n = 0;
        for (W *w : nav->findChildren<W *>(name)) n += w->isVisible();
        return n;
    }
    template <typename W = QWidget>
    W *waitFor(const QString &name) {
        W *found = nullptr;
        // The condition stores its match as it runs, so the widget returned is the one that ended
        // the wait. If the wait gives up, the result is null, which callers must check before
        // using it.
        drive([&] { return (found = find<W>(name)) != nullptr; });
        return found;
    }
    // A missing or disabled widget is a failure here, not a press without effect. The assertions
    // return from this helper only, so the calling test goes on after a failed click.
    void click(QWidget *w) {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        // A rebuilt part shows on the turn after it was laid out.
        pumpEvents();
        pumpEvents();
    }
    // The path is compared without the query, so a list and a record read from the same path add
    // to the same count. Tests therefore take a count first and check how far it moves.
    int sent(const QString &path, const QString &method = QStringLiteral("GET")) const {
        int n = 0;
        for (const RecordedRequest &r : revaveServer.requests()) n += r.path == path && r.method == method;
        return n;
    }

    testing_support::FakeWorkOffice office;
    std::unique_ptr<framework::Navigator> nav;
    // The language in force before the test, kept for TearDown.
    QString language;
};

// Opens one record after another and pops each before the next, so that the parts found belong to
// the page being checked. Sections load after the push, so each check waits for one part that
// proves the record has arrived.
TEST_F(ModuleScreensTest, TheDetailShowsTheSectionsOfEachKind) {
    // A quote with money and a line; a draft quote without money.
    auto *quote = new ModuleDetailScreen(QStringLiteral("quotes"), 201);
    auto leftQuote = push(quote);
    ASSERT_TRUE(waitFor(QStringLiteral("detail-header")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("detail-title"))->text(), "Guard rails");
    EXPECT_TRUE(find(QStringLiteral("detail-status")));
    EXPECT_TRUE(find(QStringLiteral("detail-money")));
    EXPECT_EQ(count(QStringLiteral("quote-item-row")), 1);
    EXPECT_EQ(find<QLabel>(QStringLiteral("quote-item-total"))->text(), "¥100,000");
    // Just the end of the line is compared: the unit price and the minutes. What stands before the
    // multiplication sign is left open.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("quote-item-meta"))->text().endsWith(QStringLiteral(" × ¥25,000 · 90 min")));
    EXPECT_FALSE(find(QStringLiteral("detail-comments")));
    EXPECT_FALSE(find(QStringLiteral("report-actions")));
    EXPECT_TRUE(find(QStringLiteral("detail-open-web")));
    EXPECT_GE(count(QStringLiteral("detail-field")), 3);
    nav->pop();
    auto *draft = new ModuleDetailScreen(QStringLiteral("quotes"), 202);
    auto leftDraft = push(draft);
    ASSERT_TRUE(waitFor(QStringLiteral("detail-header")));
    EXPECT_FALSE(find(QStringLiteral("detail-money")));
    EXPECT_FALSE(find(QStringLiteral("detail-items")));
    nav->pop();

    // A ticket: comments with the composer, and its files once they load.
    auto *ticket = new ModuleDetailScreen(QStringLiteral("tickets"), 1);
    auto leftTicket = push(ticket);
    ASSERT_TRUE(waitFor(QStringLiteral("detail-comments")));
    EXPECT_EQ(count(QStringLiteral("comment-row")), 1);
    EXPECT_TRUE(find(QStringLiteral("comment-input")));
    // The files are waited for separately, because the comments can be on screen before the file
    // rows are.
    ASSERT_TRUE(drive([&] { return count(QStringLiteral("file-row")) == 4; }));
    EXPECT_TRUE(find(QStringLiteral("file-icon"))->property("blue").toBool());  // the PDF comes first
    nav->pop();

    // Reports: the actions only while one waits for the user or was corrected.
    auto *awaiting = new ModuleDetailScreen(QStringLiteral("reports"), 301);
    auto leftAwaiting = push(awaiting);
    ASSERT_TRUE(waitFor(QStringLiteral("report-actions")));
    EXPECT_TRUE(find(QStringLiteral("report-confirm")));
    EXPECT_TRUE(find(QStringLiteral("report-reopen")));
    nav->pop();
    auto *open = new ModuleDetailScreen(QStringLiteral("reports"), 302);
    auto leftOpen = push(open);
    // The header is awaited before the absence check. Without that wait, missing actions would
    // prove nothing, since an unloaded report shows none either.
    ASSERT_TRUE(waitFor(QStringLiteral("detail-header")));
    EXPECT_FALSE(find(QStringLiteral("report-actions")));
    nav->pop();

    // A record that is not there, and a key that names no kind.
    auto *missing = new ModuleDetailScreen(QStringLiteral("tickets"), 999);
    auto leftMissing = push(missing);
    ASSERT_TRUE(waitFor(QStringLiteral("detail-not-found")));
    nav->pop();
    auto *unknown = new ModuleDetailScreen(QStringLiteral("invoices"), 1);
    auto leftUnknown = push(unknown);
    // An unknown kind gets no controller, so there is nothing to load and the not-found part shows
    // right after the push, without a wait.
    EXPECT_FALSE(unknown->controller());
    EXPECT_TRUE(find(QStringLiteral("detail-not-found")));
    unknown->leave();
    ASSERT_TRUE(pumpUntil([&] { return leftUnknown.done(); }));
    // With no controller there is no change to report, so the result is an empty QVariant. That
    // differs from the false left by a record that was merely read.
    EXPECT_FALSE(leftUnknown.value().isValid());
}

// Posts the same comment twice, first refused and then accepted, to show that the text is cleared
// by success and not by the press. The screen's result follows the controller's changed().
TEST_F(ModuleScreensTest, ACommentClearsTheComposerOnlyWhenPostedAndTheScreenReportsTheChange) {
    auto *screen = new ModuleDetailScreen(QStringLiteral("tickets"), 1);
    auto left = push(screen);
    ASSERT_TRUE(waitFor(QStringLiteral("comment-input")));
    auto *send = find<QPushButton>(QStringLiteral("comment-send"));
    ASSERT_TRUE(send);
    // Spaces alone do not count as a comment, so the send button stays disabled.
    QTest::keyClicks(screen->commentField(), QStringLiteral("   "));
    EXPECT_FALSE(send->isEnabled());

    // Refused: the text stays and the error shows; nothing changed.
    revaveServer.on("POST", "/api/mobile/ticket_comment.php", FakeResponse::json(Json{{"ok", false}, {"error", "Ticket is closed."}}));
    screen->commentField()->setPlainText(QStringLiteral("Frame welded."));
    click(find<QPushButton>(QStringLiteral("comment-send")));
    // Both conditions are needed: the request must be over and must have left an error. The checks
    // below then see the final state and not one from the middle of the request.
    ASSERT_TRUE(drive([&] { return !screen->controller()->busy() && screen->controller()->actionError(); }));
    EXPECT_EQ(screen->commentField()->toPlainText(), "Frame welded.");
    EXPECT_TRUE(waitFor(QStringLiteral("action-error")));
    EXPECT_FALSE(screen->controller()->changed());

    // Posted: the composer empties and the comment is last, on light blue.
    revaveServer.on("POST", "/api/mobile/ticket_comment.php",
                    FakeResponse::json(Json{{"ok", true}, {"comment", Json{{"body", "Frame welded."}, {"author", "Aiko"}}}}));
    // The button is looked up again instead of reusing the earlier pointer, because a rebuild
    // after the refusal may have replaced it.
    click(waitFor<QPushButton>(QStringLiteral("comment-send")));
    // The ticket starts with one comment, so the posted one makes two rows.
    ASSERT_TRUE(drive([&] { return count(QStringLiteral("comment-row")) == 2; }));
    ASSERT_TRUE(drive([&] { return screen->commentField()->toPlainText().isEmpty(); }));
    const QList<QWidget *> rows = nav->findChildren<QWidget *>(QStringLiteral("comment-row"));
    bool lastMine = false;
    // Each visible row overwrites the flag, so after the loop it holds the value of the last one.
    // Hidden rows are passed over, as they may be left from an earlier layout.
    for (QWidget *row : rows)
        if (row->isVisible()) lastMine = row->property("mine").toBool();
    EXPECT_TRUE(lastMine);
    screen->leave();
    ASSERT_TRUE(pumpUntil([&] { return left.done(); }));
    EXPECT_EQ(left.value(), QVariant(true));
}

// Follows a report through reading, refused confirmations and a successful reopen. The value left
// behind is false for the first two and true after the reopen.
TEST_F(ModuleScreensTest, ConfirmAndReopenWithRefusalsAndSuccess) {
    // Leaving after only reading reports no change.
    auto *reading = new ModuleDetailScreen(QStringLiteral("reports"), 301);
    auto leftReading = push(reading);
    ASSERT_TRUE(waitFor(QStringLiteral("report-confirm")));
    reading->leave();
    ASSERT_TRUE(pumpUntil([&] { return leftReading.done(); }));
    EXPECT_EQ(leftReading.value(), QVariant(false));

    // Two shapes of refusal: a reply with ok false and its text under "error", and a 403 with its
    // text under "message". Both texts must reach the controller's actionError() unchanged.
    const struct {
        const char *name;
        FakeResponse reply;
        const char *error;
    } refusals[] = {{"ok false", FakeResponse::json(Json{{"ok", false}, {"error", "Already handled."}}), "Already handled."},
                    {"403", FakeResponse::json(Json{{"message", "Not yours."}}, 403), "Not yours."}};
    for (const auto &r : refusals) {
        // Only the POST answer is replaced, so the record itself still loads by GET from the same
        // path.
        revaveServer.on("POST", "/api/mobile/reports.php", r.reply);
        auto *screen = new ModuleDetailScreen(QStringLiteral("reports"), 301);
        auto left = push(screen);
        click(waitFor<QPushButton>(QStringLiteral("report-confirm")));
        ASSERT_TRUE(drive([&] { return screen->controller()->actionError().has_value(); })) << r.name;
        EXPECT_EQ(*screen->controller()->actionError(), QLatin1String(r.error));
        EXPECT_TRUE(waitFor(QStringLiteral("action-error")));
        // The actions stay after a refusal, so the user can try again without reopening the
        // report.
        EXPECT_TRUE(find(QStringLiteral("report-actions")));
        screen->leave();
        ASSERT_TRUE(pumpUntil([&] { return left.done(); }));
        EXPECT_EQ(left.value(), QVariant(false)) << r.name;
    }

    // Reopen: the first press shows the reason; the button waits for one; cancel hides it.
    revaveServer.on("POST", "/api/mobile/reports.php", FakeResponse::json(Json{{"ok", true}}));
    auto *screen = new ModuleDetailScreen(QStringLiteral("reports"), 301);
    auto left = push(screen);
    click(waitFor<QPushButton>(QStringLiteral("report-reopen")));
    EXPECT_TRUE(screen->reopening());
    EXPECT_TRUE(waitFor(QStringLiteral("report-reason")));
    // The same button first opens the reason and then sends it. While the reason is empty it is
    // disabled, so a second press cannot send a reopen without one.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("report-reopen"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("report-confirm")));
    click(find<QPushButton>(QStringLiteral("report-cancel")));
    EXPECT_FALSE(screen->reopening());
    EXPECT_FALSE(find(QStringLiteral("report-reason")));
    // Cancelling led back to the start, so this press opens the reason again. The press after the
    // text is filled in is the one that posts.
    click(find<QPushButton>(QStringLiteral("report-reopen")));
    screen->reasonField()->setPlainText(QStringLiteral("Still freezes."));
    pumpEvents();
    click(find<QPushButton>(QStringLiteral("report-reopen")));
    // Waiting for busy() to end as well covers the reload that follows the action. Otherwise the
    // last request could still be the POST when it is checked below.
    ASSERT_TRUE(drive([&] { return screen->controller()->changed() && !screen->controller()->busy(); }));
    ASSERT_TRUE(drive([&] { return !screen->reopening(); }));
    EXPECT_EQ(revaveServer.requests().back().method, "GET");  // reloaded after the action
    screen->leave();
    ASSERT_TRUE(pumpUntil([&] { return left.done(); }));
    EXPECT_EQ(left.value(), QVariant(true));
}

// Builds one page of a list reply with ids counting up from first. The total is fixed at 25
// whatever count is: pageOf(1, 20, true, 1) gives rows 1 to 20 of 25, and pageOf(21, 5, false, 2)
// gives the remaining 21 to 25.
Json pageOf(int first, int count, bool more, int page, bool manageAll = false, bool canCreate = false) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back(Json{{"id", first + i}, {"title", "Row " + std::to_string(first + i)}, {"status_label", "Open"}});
    return Json{{"ok", true}, {"items", items}, {"page", page}, {"total", 25}, {"has_more", more}, {"can_manage_all", manageAll},
                {"can_create", canCreate}};
}

TEST_F(ModuleScreensTest, TheListHasTheScopesOfItsKind) {
    // The keys are spelled unevenly on purpose: the list must accept other letter cases, a leading
    // space and a "screen:" prefix. "before" holds the scopes without manage-all rights, "after"
    // the chips visible once the reply has arrived.
    const struct {
        const char *key;
        QStringList before;
        QStringList after;
    } kinds[] = {{"Tickets", {"open", "mine", "all"}, {"open", "mine", "all"}},
                 {" screen:quotes", {"all", "not_ordered", "awaiting_reply", "ordered"}, {"all", "not_ordered", "awaiting_reply", "ordered"}},
                 // Reports gain "all" once the reply grants manage-all rights.
                 {"REPORTS", {"mine", "awaiting"}, {"mine", "awaiting", "all"}}};
    for (const auto &k : kinds) {
        auto *list = new ModuleListScreen(QString::fromUtf8(k.key), QString());
        ASSERT_TRUE(list->controller()) << k.key;
        const auto kind = list->controller()->kind();
        // The first scope of the kind is the one selected at the start: open for tickets, all for
        // quotes, mine for reports.
        EXPECT_EQ(list->controller()->scope(), k.before.first());
        QStringList before;
        for (const auto &s : ModuleListScreen::scopesFor(kind, false)) before << s.key;
        EXPECT_EQ(before, k.before) << k.key;
        auto left = push(list);
        ASSERT_TRUE(drive([&] { return list->controller()->loaded(); }));
        pumpEvents();
        QStringList chips;
        for (QPushButton *chip : list->findChildren<QPushButton *>())
            if (chip->objectName().startsWith(QLatin1String("chip-")) && chip->isVisible()) chips << chip->objectName().mid(5);
        EXPECT_EQ(chips, k.after) << k.key;
        // The new-quote button only for quotes the reply lets the user create.
        EXPECT_EQ(find(QStringLiteral("quote-new")) != nullptr, kind == ModuleKind::quotes) << k.key;
        nav->pop();
    }
    auto *unknown = new ModuleListScreen(QStringLiteral("invoices"), QStringLiteral("Invoices"));
    auto left = push(unknown);
    EXPECT_FALSE(unknown->controller());
    EXPECT_TRUE(find(QStringLiteral("module-not-found")));
    // The title handed to the screen is shown even when the key names no kind.
    EXPECT_EQ(find<QAppBar>(QStringLiteral("app-bar"))->title(), "Invoices");
}

// Counts requests relative to the first load. The steps bring the count to first + 1 for "pum", +
// 2 for the second page, + 3 for closing the search, + 4 for "abc" and + 5 for closing it again.
TEST_F(ModuleScreensTest, TheListSearchesAfterAPauseAndLoadsMoreOnceAtATime) {
    revaveServer.on("GET", "/api/mobile/tickets.php", FakeResponse::json(pageOf(1, 20, true, 1)));
    auto *list = new ModuleListScreen(QStringLiteral("Tickets"), QStringLiteral("Cases"));
    auto left = push(list);
    ASSERT_TRUE(drive([&] { return list->controller()->loaded(); }));
    pumpEvents();
    // The subtitle gives the rows loaded so far and the total from the reply, here 20 and 25.
    EXPECT_EQ(find<QAppBar>(QStringLiteral("app-bar"))->subtitle(), "20 of 25");
    const int first = sent(QStringLiteral("/api/mobile/tickets.php"));

    // Three characters typed quickly: one search, 450 ms after the last.
    click(find(QStringLiteral("module-search-btn")));
    ASSERT_TRUE(list->searchOpen());
    QTest::keyClicks(list->searchField(), QStringLiteral("pum"));
    // The two advances pin both sides of the pause: nothing has been sent at 449 ms, and one more
    // millisecond sends the search.
    advance(449ms);
    EXPECT_EQ(sent(QStringLiteral("/api/mobile/tickets.php")), first);
    advance(1ms);
    ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/tickets.php")) == first + 1; }));
    EXPECT_EQ(revaveServer.requests().back().queryValue("q"), "pum");
    ASSERT_TRUE(drive([&] { return !list->controller()->loading(); }));
    // Typing and restoring the same text sends nothing.
    QTest::keyClick(list->searchField(), Qt::Key_P);
    QTest::keyClick(list->searchField(), Qt::Key_Backspace);
    advance(450ms);
    pumpEvents();
    EXPECT_EQ(sent(QStringLiteral("/api/mobile/tickets.php")), first + 1);

    // Load more: the button becomes a spinner and a second press sends nothing.
    FakeResponse slow = FakeResponse::json(pageOf(21, 5, false, 2));
    // The delay keeps the second page on its way long enough to see the spinner and to ask for
    // more a second time.
    slow.delay = 200ms;
    revaveServer.on("GET", "/api/mobile/tickets.php", slow);
    auto *more = waitFor<QPushButton>(QStringLiteral("module-load-more"));
    click(more);
    EXPECT_TRUE(find(QStringLiteral("module-more-spinner")));
    EXPECT_FALSE(find(QStringLiteral("module-load-more")));
    // The button is already gone, so the second request is tried on the controller itself, which
    // must ignore it while a page is loading.
    list->controller()->loadMore();
    ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/tickets.php")) == first + 2; }));
    advance(200ms);
    ASSERT_TRUE(drive([&] { return !list->controller()->loadingMore(); }));
    pumpEvents();
    // Checked again after the page has arrived, so a second request that was merely held back
    // would show up here.
    EXPECT_EQ(sent(QStringLiteral("/api/mobile/tickets.php")), first + 2);
    // The second page is added to the first, 20 + 5 rows. Its has_more is false, so the button
    // does not come back.
    EXPECT_EQ(count(QStringLiteral("module-row")), 25);
    EXPECT_FALSE(find(QStringLiteral("module-load-more")));

    // Closing the search with text in it reloads without a query.
    click(find(QStringLiteral("module-search-btn")));
    ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/tickets.php")) == first + 3; }));
    EXPECT_EQ(revaveServer.requests().back().queryValue("q"), "");

    // A searched text deleted and the search closed before the pause ends: the
    // list goes back to no search all the same.
    const auto hasQuery = [](const RecordedRequest &r) {
        return std::any_of(r.query.begin(), r.query.end(), [](const auto &item) { return item.first == u"q"; });
    };
    // Later loads get the first page without a delay. The reload already on its way was answered
    // with the slow reply, so its 200 ms still have to pass before the list is idle.
    revaveServer.on("GET", "/api/mobile/tickets.php", FakeResponse::json(pageOf(1, 20, true, 1)));
    advance(200ms);
    ASSERT_TRUE(drive([&] { return !list->controller()->loading(); }));
    click(find(QStringLiteral("module-search-btn")));
    QTest::keyClicks(list->searchField(), QStringLiteral("abc"));
    advance(450ms);
    ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/tickets.php")) == first + 4; }));
    EXPECT_EQ(revaveServer.requests().back().queryValue("q"), "abc");
    ASSERT_TRUE(drive([&] { return !list->controller()->loading(); }));
    // Clearing the field starts a new pause. The search is closed 200 ms into it, so the reload to
    // an unfiltered list must not depend on that pause running out with the search open.
    list->searchField()->clear();
    advance(200ms);
    click(find(QStringLiteral("module-search-btn")));
    EXPECT_FALSE(list->searchOpen());
    // Runs well past the 250 ms that were left of the pause.
    advance(1s);
    ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/tickets.php")) == first + 5; }));
    EXPECT_FALSE(hasQuery(revaveServer.requests().back()));
    EXPECT_TRUE(list->controller()->query().isEmpty());
}

// Opens records from the list and watches the list's requests after each is left. The record is
// read from the same path as the list, so its own load is part of every count.
TEST_F(ModuleScreensTest, TheListReloadsOnlyAfterARecordOrTheFormReportsAChange) {
    auto *list = new ModuleListScreen(QStringLiteral("Tickets"), QString());
    auto left = push(list);
    ASSERT_TRUE(drive([&] { return list->controller()->loaded(); }));
    pumpEvents();
    const int first = sent(QStringLiteral("/api/mobile/tickets.php"));  // the list and nothing else yet
    // Only read: no reload.
    click(find(QStringLiteral("module-row")));
    // The cast gives null if the click opened no record, so the assertion below also proves that
    // the row leads to one.
    auto *detail = qobject_cast<ModuleDetailScreen *>(nav->currentPage());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(waitFor(QStringLiteral("comment-input")));
    detail->leave();
    pumpEvents();
    EXPECT_EQ(nav->currentPage(), list);
    // The files are requested on another path, so they do not add to the tickets count checked
    // next.
    ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/files.php")) == 1; }));
    testing_support::pumpEvents();
    EXPECT_EQ(sent(QStringLiteral("/api/mobile/tickets.php")), first + 1);  // only the record's own load
    // A comment posted: the list reloads when the record is left, whichever way.
    struct Way {
        const char *what;
        std::function<void(ModuleDetailScreen *)> leave;
    } ways[] = {
        {"the app bar's back", [](ModuleDetailScreen *d) { d->leave(); }},
        {"Escape", [](ModuleDetailScreen *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        // Pressed on a part of the record, as a mouse's back button is.
        {"the mouse's back button", [this](ModuleDetailScreen *) {
             // The comment's reload rebuilds the header; it shows a turn later.
             QWidget *header = waitFor(QStringLiteral("detail-header"));
             ASSERT_TRUE(header);
             // A press without a release is enough to go back. It lands on a child of the page, so
             // the event has to be handled for the parts inside the page as well.
             QTest::mousePress(header, Qt::BackButton);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        // Taken anew in each round, because the rounds before have added requests of their own.
        const int before = sent(QStringLiteral("/api/mobile/tickets.php"));
        click(find(QStringLiteral("module-row")));
        detail = qobject_cast<ModuleDetailScreen *>(nav->currentPage());
        ASSERT_TRUE(detail);
        ASSERT_TRUE(waitFor(QStringLiteral("comment-input")));
        detail->commentField()->setPlainText(QStringLiteral("On it."));
        click(find<QPushButton>(QStringLiteral("comment-send")));
        ASSERT_TRUE(drive([&] { return detail->controller()->changed() && !detail->controller()->busy(); }));
        way.leave(detail);
        // The record's own load, then the list's first page again.
        ASSERT_TRUE(drive([&] { return sent(QStringLiteral("/api/mobile/tickets.php")) == before + 2; }));
        EXPECT_EQ(nav->currentPage(), list);
        std::optional<RecordedRequest> last;
        // Keeps the last request to the list's path, since requests to other paths may have
        // followed it.
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path == QLatin1String("/api/mobile/tickets.php")) last = r;
        ASSERT_TRUE(last);
        EXPECT_EQ(last->queryValue("page"), "1");
        // The next round clicks a row, so the reload has to be finished first.
        ASSERT_TRUE(drive([&] { return !list->controller()->loading() && list->controller()->loaded(); }));
    }

    // The quote form: a created quote reloads the quotes list.
    auto *quotes = new ModuleListScreen(QStringLiteral("QUOTES"), QString());
    auto leftQuotes = push(quotes);
    ASSERT_TRUE(drive([&] { return quotes->controller()->loaded(); }));
    const int before = sent(QStringLiteral("/api/mobile/quotes.php"));
    auto form = testing_support::start(quotes->newQuote());
    pumpEvents();
    auto *screen = qobject_cast<QuoteCreateScreen *>(nav->currentPage());
    ASSERT_TRUE(screen);
    // Nothing is filled in or posted: the form is popped with a QuoteCreated value, which is all
    // that newQuote() needs to reload the list. The count therefore moves by that one reload.
    nav->pop(QVariant::fromValue(QuoteCreated{5, QStringLiteral("T"), 1, {}, {}}));
    ASSERT_TRUE(drive([&] { return form.done(); }));
    EXPECT_EQ(sent(QStringLiteral("/api/mobile/quotes.php")), before + 1);
}

// The quote form, with the office's form and client answers.
class QuoteScreenTest : public ModuleScreensTest {
protected:
    // The answers are worked out when a request arrives, so a test can change createReply or
    // createDelay while the form is open. A POST is treated as a create and is the only one
    // delayed; a GET with action=clients gets one client, and other requests get the form's
    // defaults.
    void SetUp() override {
        ModuleScreensTest::SetUp();
        revaveServer.setFallback([this](const RecordedRequest &r) {
            if (r.method == u"POST") {
                FakeResponse created = FakeResponse::json(createReply);
                created.delay = createDelay;
                return created;
            }
            if (r.queryValue(QStringLiteral("action")) == u"clients")
                return FakeResponse::json(Json{{"ok", true}, {"items", Json::array({Json{{"id", 12}, {"name", "Kato Steel"}}})}});
            return FakeResponse::json(Json{{"ok", true}, {"rule", Json{{"margin_percent", 20}}}, {"labor", Json{{"hour_rate", 4500}}},
                                           {"units", Json::array({"un", "kg"})}});
        });
    }
    // Opens a new form and waits until both its defaults and its client search have come in, so
    // later typing is not mixed with their arrival. The task goes into running, replacing that of
    // a form opened earlier in the test.
    QuoteCreateScreen *open() {
        auto *screen = new QuoteCreateScreen;
        running.emplace(push(screen));
        drive([&] { return !screen->controller()->loading() && !screen->controller()->searching(); });
        // Parts rebuilt by the last change show on the turn after.
        pumpEvents();
        pumpEvents();
        return screen;
    }
    // The index counts visible editors only, so 1 means the second item on screen. The result is
    // null when there are not that many.
    QLineEdit *field(const QString &name, int index = 0) const {
        QList<QLineEdit *> found;
        for (QLineEdit *e : nav->findChildren<QLineEdit *>(name))
            if (e->isVisible()) found << e;
        return index < found.size() ? found[index] : nullptr;
    }

    // A create succeeds with id 91 unless a test sets another reply.
    Json createReply = Json{{"ok", true}, {"id", 91}, {"title", "Rails"}};
    std::chrono::milliseconds createDelay{0};
    // Ends with the result of the form opened last; empty until open() has been called.
    std::optional<testing_support::Running<QVariant>> running;
};

// Checks the defaults first, then types and inserts mixed text into the fields and compares both
// the editors and the draft behind them.
TEST_F(QuoteScreenTest, NumbersOnlyInNumberFieldsAndTheDefaultsFillTheRules) {
    QuoteCreateScreen *screen = open();
    EXPECT_EQ(field(QStringLiteral("quote-margin"))->text(), "20");
    EXPECT_EQ(field(QStringLiteral("quote-hour-rate"))->text(), "4500");
    EXPECT_FALSE(field(QStringLiteral("quote-hour-rate"))->isEnabled());
    EXPECT_TRUE(waitFor(QStringLiteral("quote-rate-locked")));
    // An item's number fields keep digits, "." and "," of what is typed or
    // pasted; the form's own number fields take any text.
    struct Case {
        const char *field;
        QString typed, pasted, shown;
    };
    const Case cases[] = {
        {"quote-item-price", "1a2,5x", QString::fromUtf8("¥1,200"), "12,51,200"},
        {"quote-item-qty", "3 x", "1 200", "31200"},
        {"quote-item-minutes", "90", " min", "90"},
        {"quote-margin", "-5", " %", "-5 %"},
    };
    for (const Case &c : cases) {
        QLineEdit *edit = field(QString::fromLatin1(c.field));
        ASSERT_TRUE(edit) << c.field;
        // Some of these fields start with a default, such as the margin's 20, which would
        // otherwise stand in front of the typed text.
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        edit->insert(c.pasted);
        EXPECT_EQ(edit->text(), c.shown) << c.field;
    }
    // The draft holds the same filtered text as the editor, not a parsed number.
    EXPECT_EQ(screen->controller()->items()[0].unitPrice, "12,51,200");
    EXPECT_EQ(screen->controller()->items()[0].quantity, "31200");
    // With units offered, choosing one fills the unit field and the draft.
    auto *unit = screen->findChild<QuoteCreateScreen::UnitField *>();
    ASSERT_TRUE(unit);
    // Its drop-down lies inside the field at its end, so the field lines up with the one under it.
    QLineEdit *unitEdit = field(QStringLiteral("quote-item-unit"));
    ASSERT_TRUE(unitEdit);
    const QList<QAction *> actions = unitEdit->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("quote-item-unit-menu"));
    EXPECT_TRUE(actions[0]->isVisible());
    QLineEdit *minutes = field(QStringLiteral("quote-item-minutes"));
    ASSERT_TRUE(minutes);
    // Compares the right edges of the two fields in the screen's coordinates. A drop-down placed
    // beside the unit field would leave that field shorter than the minutes field.
    EXPECT_EQ(unitEdit->mapTo(screen, QPoint(unitEdit->width(), 0)).x(), minutes->mapTo(screen, QPoint(minutes->width(), 0)).x());
    unit->choose(QStringLiteral("kg"));
    EXPECT_EQ(field(QStringLiteral("quote-item-unit"))->text(), "kg");
    EXPECT_EQ(screen->controller()->items()[0].unit, "kg");
}

// Opens the form twice, once with a draft that does not count as dirty and once with one that
// does. In both cases leaving gives an empty result, as no quote was created.
TEST_F(QuoteScreenTest, LeavingAsksOnlyWhenTheDraftIsDirty) {
    // Only a delivery date: the route closes at once.
    QuoteCreateScreen *screen = open();
    QTest::keyClicks(field(QStringLiteral("quote-delivery")), QStringLiteral("2026-12-24"));
    click(find(QStringLiteral("quote-cancel")));
    ASSERT_TRUE(pumpUntil([&] { return running->done(); }));
    EXPECT_FALSE(running->value().isValid());

    // A title: the dialog asks; "Cancel" keeps the screen, "Discard" closes it without a result.
    screen = open();
    QTest::keyClicks(field(QStringLiteral("quote-title")), QStringLiteral("Rails"));
    click(find(QStringLiteral("quote-cancel")));
    click(waitFor<QPushButton>(QStringLiteral("confirm-dialog-cancel")));
    // Extra turns, so that a route closed by mistake would have ended its task before the check.
    pumpEvents();
    EXPECT_FALSE(running->done());
    EXPECT_EQ(nav->currentPage(), screen);
    // Keeping the draft does not settle the question for good: the next attempt to leave asks
    // again.
    click(find(QStringLiteral("quote-cancel")));
    click(waitFor<QPushButton>(QStringLiteral("confirm-dialog-confirm")));
    ASSERT_TRUE(pumpUntil([&] { return running->done(); }));
    EXPECT_FALSE(running->value().isValid());
}

TEST_F(QuoteScreenTest, TheDeliveryPickerSpansLastYearToFiveYearsOnAndWritesTheDayItPicks) {
    QuoteCreateScreen *screen = open();
    // The year is read from the framework's clock, so the expected range moves with it and the
    // test is not tied to one year.
    const int year = framework::Clock::I().wallNow().date().year();
    const QDate typed(year, 3, 9);
    QTest::keyClicks(field(QStringLiteral("quote-delivery")), typed.toString(Qt::ISODate));
    click(find(QStringLiteral("quote-delivery-pick")));
    auto *calendar = waitFor<QCalendarWidget>(QStringLiteral("task-date-calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->minimumDate(), QDate(year - 1, 1, 1));
    // The range ends on the first day of the last year, not on its last day. With 2026 as the
    // current year it runs from 2025-01-01 to 2031-01-01.
    EXPECT_EQ(calendar->maximumDate(), QDate(year + 5, 1, 1));
    // The picker opens on the date already typed in the field.
    EXPECT_EQ(calendar->selectedDate(), typed);
    calendar->setSelectedDate(QDate(year + 1, 7, 4));
    click(waitFor<QPushButton>(QStringLiteral("task-picker-ok")));
    // The picked day reaches the draft as ISO text, the same format the field accepts from the
    // keyboard.
    ASSERT_TRUE(pumpUntil([&] { return screen->controller()->deliveryDate() == QDate(year + 1, 7, 4).toString(Qt::ISODate); }));
    EXPECT_EQ(field(QStringLiteral("quote-delivery"))->text(), QDate(year + 1, 7, 4).toString(Qt::ISODate));
}

// Removes the first of two items and checks that the second keeps its own editor. Editors are tied
// to a key per item and not to a position, so text does not slide to a neighbour.
TEST_F(QuoteScreenTest, ItemEditorsKeepTheirTextWhenAnItemAboveGoes) {
    QuoteCreateScreen *screen = open();
    QTest::keyClicks(field(QStringLiteral("quote-item-name")), QStringLiteral("Frame"));
    click(find(QStringLiteral("quote-item-add")));
    QTest::keyClicks(field(QStringLiteral("quote-item-name"), 1), QStringLiteral("Bolt"));
    QTest::keyClicks(field(QStringLiteral("quote-item-price"), 1), QStringLiteral("30"));
    // Kept to compare identity after the removal: an equal text alone could also come from a new
    // editor filled from the draft.
    QLineEdit *boltName = field(QStringLiteral("quote-item-name"), 1);
    EXPECT_EQ(screen->itemKeys(), (QList<int>{0, 1}));
    click(nav->findChildren<QWidget *>(QStringLiteral("quote-item-remove")).first());
    pumpEvents();
    // The bolt is now at index 0 but still has key 1.
    EXPECT_EQ(screen->itemKeys(), (QList<int>{1}));
    EXPECT_EQ(field(QStringLiteral("quote-item-name")), boltName);  // the same editor
    EXPECT_EQ(boltName->text(), "Bolt");
    EXPECT_EQ(field(QStringLiteral("quote-item-price"))->text(), "30");
    EXPECT_EQ(screen->controller()->items().size(), 1);
    EXPECT_EQ(screen->controller()->items()[0].name, "Bolt");
    // Removing the only item starts a fresh editor on the blank item.
    click(find(QStringLiteral("quote-item-remove")));
    // The new item gets key 2 and not a used one. A reused key would bring back the old editor
    // with its text.
    EXPECT_EQ(screen->itemKeys(), (QList<int>{2}));
    EXPECT_EQ(field(QStringLiteral("quote-item-name"))->text(), "");
    // A blank item is not wholly empty: its quantity starts at 1 and its unit at "un".
    EXPECT_EQ(field(QStringLiteral("quote-item-qty"))->text(), "1");
    EXPECT_EQ(field(QStringLiteral("quote-item-unit"))->text(), "un");
}

// Sends the same draft twice, refused and then accepted, without typing it again in between.
TEST_F(QuoteScreenTest, ARefusedCreateKeepsTheDraftAndACreatedOneIsReturned) {
    createReply = Json{{"ok", false}, {"error", "The client is blocked."}};
    QuoteCreateScreen *screen = open();
    QTest::keyClicks(field(QStringLiteral("quote-title")), QStringLiteral("Rails"));
    // A title alone is not enough. The item's name typed below is what enables saving; no client
    // has been chosen.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("quote-save"))->isEnabled());
    EXPECT_TRUE(find(QStringLiteral("quote-requirement")));
    QTest::keyClicks(field(QStringLiteral("quote-item-name")), QStringLiteral("Frame"));
    click(find(QStringLiteral("quote-save")));
    ASSERT_TRUE(waitFor(QStringLiteral("quote-submit-error")));
    EXPECT_FALSE(find(QStringLiteral("quote-created")));
    EXPECT_EQ(field(QStringLiteral("quote-title"))->text(), "Rails");
    EXPECT_EQ(field(QStringLiteral("quote-item-name"))->text(), "Frame");
    // The draft still counts as unsaved after the refusal, so leaving now would ask first.
    EXPECT_TRUE(screen->controller()->dirty());

    createReply = Json{{"ok", true}, {"id", 91}, {"title", "Rails"}, {"web_url", "https://office.example/q/91"}};
    click(find(QStringLiteral("quote-save")));
    ASSERT_TRUE(waitFor(QStringLiteral("quote-created")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("quote-created-body"))->text(), "No. 91 · 1 item(s)");
    EXPECT_TRUE(find(QStringLiteral("quote-created-open")));
    click(find(QStringLiteral("quote-created-close")));
    ASSERT_TRUE(pumpUntil([&] { return running->done(); }));
    // The type is checked before value() is called, which would otherwise give a default
    // QuoteCreated and hide a wrong result.
    ASSERT_TRUE(running->value().canConvert<QuoteCreated>());
    EXPECT_EQ(running->value().value<QuoteCreated>().id, 91);
}

// The create finishes while the leave dialog is still open. Discarding must then return the stored
// quote and not an empty result, as the caller reloads its list on that value.
TEST_F(QuoteScreenTest, DiscardingADraftWhoseCreateLandedMeanwhileReturnsTheQuote) {
    createDelay = 300ms;
    QuoteCreateScreen *screen = open();
    QTest::keyClicks(field(QStringLiteral("quote-title")), QStringLiteral("Rails"));
    QTest::keyClicks(field(QStringLiteral("quote-item-name")), QStringLiteral("Frame"));
    const std::size_t before = revaveServer.requests().size();
    click(find(QStringLiteral("quote-save")));
    // Makes sure the create has reached the server before leaving is tried, so the dialog really
    // opens with the request on its way.
    ASSERT_TRUE(revaveServer.waitForRequests(before + 1));
    // Leaving while the create is on its way asks first; the quote is stored before the answer to the dialog.
    click(find(QStringLiteral("quote-cancel")));
    auto *discard = waitFor<QPushButton>(QStringLiteral("confirm-dialog-confirm"));
    ASSERT_TRUE(discard);
    // Lets the delayed answer arrive behind the open dialog. The discard button is pressed only
    // after the controller holds the created quote.
    advance(300ms);
    ASSERT_TRUE(pumpUntil([&] { return screen->controller()->created().has_value(); }));
    click(discard);
    ASSERT_TRUE(pumpUntil([&] { return running->done(); }));
    ASSERT_TRUE(running->value().canConvert<QuoteCreated>());
    EXPECT_EQ(running->value().value<QuoteCreated>().id, 91);
}

} // namespace
} // namespace zelto::test
