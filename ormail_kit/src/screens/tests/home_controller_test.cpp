/*
 * Runs HomeController against a fake mail service, without widgets, and checks both the requests
 * it sends and the rows, threads, selection, pane and toasts it holds afterwards. A test puts rows
 * into the service, loads the list, then drives the controller through calls such as setFilter,
 * onSync, onNew or act. Requests are counted and compared in order of arrival, so several tests
 * wait until one has reached the service before they start the next. Time moves through advance,
 * which lets a test choose which of two overlapping answers comes in first.
 */
#include "ormail_kit/src/core/notifications.h"
#include "ormail_kit/src/core/tests/mail_fixture.h"
#include "ormail_kit/src/screens/home_controller.h"

#include "framework/task.h"

namespace ormail_kit::test {
namespace {

// `n` rows from uid `first` down, one thread each unless `perThread` groups them.
std::vector<Json> rowsOf(qint64 first, int n, const QString &prefix = QStringLiteral("Mail"), int perThread = 1) {
    std::vector<Json> out;
    for (int i = 0; i < n; ++i) {
        // The integer division puts neighbours into one thread: rowsOf(60, 6, "In", 3) gives uids
        // 60 to 58 the key In-t0 and 57 to 55 the key In-t1. perThread must not be zero.
        Json r = FakeMailService::row(first - i, QStringLiteral("%1 %2").arg(prefix).arg(first - i),
                                      QStringLiteral("%1-t%2").arg(prefix).arg(i / perThread));
        out.push_back(std::move(r));
    }
    return out;
}

// Keeps the list's order, so a comparison with the result checks the sorting as well as which rows
// are there.
std::vector<qint64> uidsOf(const std::vector<MailRow> &rows) {
    std::vector<qint64> out;
    for (const MailRow &r : rows) out.push_back(r.uid);
    return out;
}

class MailHomeControllerTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        signIn();
        // Drops what signing in requested, so that counts and indexes such as pages().at(0) start
        // with the controller's own requests.
        service->server().clearRequests();
        home = std::make_unique<HomeController>();
        // Errors get a prefix, so one list records the text, the kind and the order of the toasts.
        QObject::connect(home.get(), &HomeController::toastRequested, [this](const QString &text, bool error) {
            toasts.push_back((error ? QStringLiteral("error: ") : QString()) + text);
        });
    }
    void TearDown() override {
        // The controller goes before the base class takes down the surroundings it was built in.
        home.reset();
        MailKitTest::TearDown();
    }
    // The requests for list pages in the order they were made: pages()[1] is the second one since
    // the record was last cleared.
    std::vector<RecordedRequest> pages() const { return service->requestsTo(QStringLiteral("messages")); }
    // Lets queued follow-ups (the filter's page fetches) run to their end.
    void settleAll() {
        // One answer can set off the next request, so a single pump is not enough. The fixed
        // number of rounds ends the loop even if the controller never stops asking.
        for (int i = 0; i < 20; ++i) {
            pumpEvents();
            if (!advanceToNextAnswer()) pumpEvents();
        }
        // The result is not checked here; if something is still loading, the expectations after
        // settleAll have to show it.
        pumpUntil([&] { return !home->loadingMore() && !home->loading(); });
    }

    std::unique_ptr<HomeController> home;
    std::vector<QString> toasts;
};

TEST_F(MailHomeControllerTest, TheFirstStartShowsTheInboxThenAsksTheCounts) {
    // Two rows to a thread: 100 and 99, 98 and 97, 96 and 95, hence the six rows and three threads
    // expected below.
    service->setRows(QStringLiteral("INBOX"), rowsOf(100, 6, QStringLiteral("In"), 2));
    service->setTabCounts(Json{{"principal", 2}, {"social", 1}});
    // A new controller counts as loading before boot is called, so that a screen does not take the
    // missing rows for an empty mailbox.
    EXPECT_TRUE(home->loading());
    // Marks where the boot's own requests begin; the loop below reads from here and cuts off the
    // common path prefix.
    const size_t before = service->received().size();
    finish(home->boot());
    const auto &got = service->received();
    std::vector<QString> order;
    for (size_t i = before; i < got.size(); ++i) order.push_back(got[i].path.mid(FakeMailService::kPrefix.size()));
    EXPECT_EQ(order, (std::vector<QString>{"messages", "counts"}));
    const RecordedRequest first = pages().at(0);
    // The comparison covers the order of the parameters too. There is no "fresh" here, unlike in
    // the load(true) further down.
    EXPECT_EQ(first.query, (QList<QPair<QString, QString>>{{"folder", "INBOX"}, {"tab", "principal"}, {"page", "1"}, {"size", "50"}}));
    EXPECT_FALSE(home->loading());
    EXPECT_EQ(home->rows().size(), 6u);
    EXPECT_EQ(home->threads().size(), 3u);
    EXPECT_EQ(home->threads()[0].count(), 2);
    EXPECT_EQ(home->tabCounts().at(QStringLiteral("principal")), 2);
    EXPECT_EQ(home->counts().at(QStringLiteral("INBOX")).unread, 0);
    EXPECT_EQ(home->title(L()), QStringLiteral("Inbox"));

    // With a single inbox there are no tabs, and no tab in the request.
    service->setMe(Json{{"email", "ana@mail.test"}, {"activeAccount", "ana@mail.test"}, {"singleInbox", true}});
    // setMe changes the service alone; the signed-in state learns of the single inbox through this
    // refresh, which must come before the load.
    finish(state().refreshMe());
    finish(home->load(true));
    EXPECT_FALSE(home->showTabs());
    EXPECT_EQ(pages().back().query,
              (QList<QPair<QString, QString>>{{"folder", "INBOX"}, {"page", "1"}, {"size", "50"}, {"fresh", "1"}}));
}

TEST_F(MailHomeControllerTest, AFilterFetchesPagesUntilEnoughThreadsMatch) {
    // 500 messages, 5 unread in every page of 50.
    std::vector<Json> rows = rowsOf(1000, 500);
    // Indexes 0, 10, 20, 30 and 40 of a page are unread, which makes five matches in 50 rows.
    for (size_t i = 0; i < rows.size(); ++i) rows[i]["unread"] = i % 10 == 0;
    service->setRows(QStringLiteral("INBOX"), rows);
    finish(home->load());
    settleAll();
    EXPECT_EQ(pages().size(), 1u);  // "all" fetches nothing without scrolling
    home->setFilter(QStringLiteral("unread"));
    // Three pages give 15 matches and the fill goes on; the fourth makes 20 and it stops. Waiting
    // for loadingMore to end as well makes sure that page has been taken in.
    ASSERT_TRUE(eventually([&] { return home->page() == 4 && !home->loadingMore(); }));
    // Gives an unwanted fifth request the time to appear before the pages are counted.
    settleAll();
    // 5 per page: 20 threads after 4 pages.
    EXPECT_EQ(pages().size(), 4u);
    EXPECT_EQ(home->page(), 4);
    EXPECT_EQ(home->visible().size(), 20u);
    EXPECT_EQ(pages().back().queryValue(QStringLiteral("page")), QStringLiteral("4"));

    // A filter that matches nothing stops at 8 pages.
    home->setFilter(QStringLiteral("star"));
    // The four pages already loaded are kept, so four more requests reach the limit. At 8 times 50
    // the list holds 400 of the 500 rows, which shows that the limit ended the fill and not the
    // end of the folder.
    ASSERT_TRUE(eventually([&] { return home->page() == 8 && !home->loadingMore(); }));
    settleAll();
    EXPECT_EQ(pages().size(), 8u);
    EXPECT_EQ(home->page(), 8);
    EXPECT_EQ(home->rows().size(), 400u);
}

// A sync reloads page 1 while the filter's page 2 is on its way: that answer
// belongs to the list before and is dropped, and the filter goes on filling
// the new list.
TEST_F(MailHomeControllerTest, AFilterGoesOnFillingAfterAReloadOverlapsItsPage) {
    service->setRows(QStringLiteral("INBOX"), rowsOf(1000, 300));  // nothing unread
    finish(home->load());
    // The delays are handed out in the order the requests arrive, so nothing else may ask for
    // messages in between.
    service->delayNext(QStringLiteral("messages"), {1000ms, 100ms});  // page 2, then the reload's page 1
    home->setFilter(QStringLiteral("unread"));
    // Page 2 has to be at the service before the sync starts; otherwise the reload could take the
    // long delay meant for it.
    ASSERT_TRUE(pumpUntil([&] { return pages().size() == 2u; }));
    home->onSync();
    ASSERT_TRUE(pumpUntil([&] { return pages().size() == 3u; }));
    EXPECT_EQ(pages()[2].queryValue(QStringLiteral("page")), QStringLiteral("1"));
    advance(100ms);  // page 1 of the reload
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("counts")) == 1; }));  // asked once the reload is in
    // Together with the 100 ms above this makes the 1000 ms after which page 2 is due, well after
    // the reload has replaced the list.
    advance(900ms);  // the late page 2
    ASSERT_TRUE(pumpUntil([&] { return !home->loadingMore(); }));
    ASSERT_TRUE(eventually([&] { return pages().size() >= 4u; })) << "the filter stopped filling";
    // Page 2 is asked a second time because the rows of the late answer were not added to the new
    // list.
    EXPECT_EQ(pages()[3].queryValue(QStringLiteral("page")), QStringLiteral("2"));
    // 300 rows are six pages, below the limit of eight, so a filter without matches ends up
    // loading them all.
    EXPECT_TRUE(eventually([&] { return home->rows().size() == 300u && !home->loadingMore(); })) << "all rows in";
}

TEST_F(MailHomeControllerTest, ScrollingNearTheEndFetchesTheNextPageOnce) {
    // 60 rows make one full page of 50 and a second page of 10.
    service->setRows(QStringLiteral("INBOX"), rowsOf(500, 60));
    finish(home->load());
    home->onScroll(100, 1000);  // far from the end
    pumpEvents();
    EXPECT_EQ(pages().size(), 1u);
    // 599 of the 1000 remain here, which is near enough to fetch; at 100 there were 900 left,
    // which was not.
    home->onScroll(401, 1000);
    home->onScroll(900, 1000);  // while the page loads: nothing more
    settleAll();
    EXPECT_EQ(pages().size(), 2u);
    EXPECT_EQ(home->rows().size(), 60u);
    // The end of the list with 60 of 60 rows loaded: the total, not the position alone, decides
    // whether there is more to ask for.
    home->onScroll(1000, 1000);  // all loaded
    settleAll();
    EXPECT_EQ(pages().size(), 2u);
}

TEST_F(MailHomeControllerTest, ASilentReloadKeepsTheScreenAndClearsTheSelection) {
    service->setRows(QStringLiteral("INBOX"), rowsOf(50, 3));
    finish(home->load());
    // The selection keeps the order in which rows were toggled, and a second toggle takes a row
    // out again.
    home->toggle(50);
    home->toggle(48);
    EXPECT_EQ(home->selected(), (std::vector<qint64>{50, 48}));
    home->toggle(50);
    EXPECT_EQ(home->selected(), (std::vector<qint64>{48}));
    int loadingSeen = 0;
    // Counts the change signals sent while loading() is true. A silent load must leave this at
    // zero, so it is checked before the visible load at the end.
    QObject::connect(home.get(), &HomeController::changed, [&] { loadingSeen += home->loading() ? 1 : 0; });
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), FakeResponse::json(Json{{"ok", false}, {"error", "busy"}}, 503));
    finish(home->load(false, true));  // a silent failure: nothing shown
    EXPECT_EQ(home->error(), nullptr);
    // The failed reload leaves the selection alone; the successful one after it replaces the rows
    // and clears it.
    EXPECT_EQ(home->selected(), (std::vector<qint64>{48}));
    finish(home->load(false, true));
    EXPECT_EQ(loadingSeen, 0);
    EXPECT_TRUE(home->selected().empty());

    // A visible failure with rows on screen keeps them and records the error.
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), FakeResponse::json(Json{{"ok", false}, {"error", "busy"}}, 503));
    finish(home->load());
    EXPECT_NE(home->error(), nullptr);
    EXPECT_EQ(home->rows().size(), 3u);
}

TEST_F(MailHomeControllerTest, ALateReloadOfTheOldFolderNeverShowsUnderTheNewOne) {
    service->setRows(QStringLiteral("INBOX"), rowsOf(100, 3, QStringLiteral("In")));
    service->setRows(QStringLiteral("INBOX.Sent"), rowsOf(900, 2, QStringLiteral("Out")));
    // Both orders are tried. With false the inbox answer takes 3000 ms and Sent has no set delay;
    // with true the inbox answers after 1000 ms while Sent is still under way until 3000 ms.
    for (const bool oldFirst : {false, true}) {
        finish(home->load());
        // A slow reload of the inbox, then a switch to Sent.
        FakeResponse slowInbox = FakeResponse::json(Json{{"ok", true}, {"messages", Json::array({rowsOf(100, 3, "In")[0]})}, {"total", 1}});
        slowInbox.delay = oldFirst ? 1000ms : 3000ms;
        service->script(QStringLiteral("GET"), QStringLiteral("messages"), slowInbox);
        const int before = service->count(QStringLiteral("messages"));
        framework::detach(home->load(false, true));
        // The reload must have picked up the scripted inbox answer before anything else asks for
        // messages, or the request for Sent would get it.
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("messages")) > before; }));
        if (oldFirst) {
            FakeResponse slowSent = FakeResponse::json(Json{{"ok", true}, {"messages", Json::array({rowsOf(900, 2, "Out")[0], rowsOf(900, 2, "Out")[1]})}, {"total", 2}});
            slowSent.delay = 3000ms;
            service->script(QStringLiteral("GET"), QStringLiteral("messages"), slowSent);
        }
        const int asked = service->count(QStringLiteral("messages"));
        home->goFolder(QStringLiteral("INBOX.Sent"), QString());
        // The answers' delays run from their arrival: the clock moves once Sent was asked.
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("messages")) > asked; })) << oldFirst;
        // In the second round this lets the old inbox answer arrive alone, with Sent still
        // pending. The events are pumped before the clock moves on, so the controller has to deal
        // with it at that point.
        advance(1000ms);
        pumpEvents();
        advance(2000ms);
        settleAll();
        EXPECT_EQ(uidsOf(home->rows()), (std::vector<qint64>{900, 899})) << oldFirst;
        EXPECT_EQ(home->rowsFolder(), QStringLiteral("INBOX.Sent")) << oldFirst;
        EXPECT_EQ(home->title(L()), QStringLiteral("Sent"));

        // An action names the folder of the rows it acts on.
        service->server().clearRequests();
        // The folder sent must be that of the rows shown, as a uid means something only within its
        // folder.
        finish(home->act({900}, QStringLiteral("read")));
        const auto posts = service->requestsTo(QStringLiteral("action"));
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back().json->dump(), R"({"uid":900,"op":"read","folder":"INBOX.Sent"})");
        home->goFolder(QStringLiteral("INBOX"), QString());
        settleAll();
    }
}

TEST_F(MailHomeControllerTest, NewMailGoesInFrontOnlyOnTheInboxFirstPage) {
    service->setRows(QStringLiteral("INBOX"), rowsOf(200, 60));
    finish(home->load());
    const int countsBefore = service->count(QStringLiteral("counts"));
    MailRow fresh = MailRow::fromJson(FakeMailService::row(500, "Fresh", "new-1"));
    // The list grows from 50 to 51 rows, while total() stays at the figure from the last page
    // answer.
    home->onNew({fresh}, 3);
    EXPECT_EQ(home->rows().front().uid, 500);
    EXPECT_EQ(home->threads().front().head().uid, 500);
    EXPECT_EQ(home->total(), 60);  // unchanged
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("counts")) == countsBefore + 1; }));

    // Rows a reload listed before their event came stay listed once.
    const size_t listed = home->rows().size();
    // Uid 160 is row 40 of the first page, hence its key Mail-t40, and 500 came with the call
    // before. Of the three rows 502 alone is new, so the list grows by one.
    home->onNew({MailRow::fromJson(FakeMailService::row(160, "Mail 160", "Mail-t40")), fresh,
                 MailRow::fromJson(FakeMailService::row(502, "Newer", "new-3"))},
                4);
    EXPECT_EQ(home->rows().size(), listed + 1);
    EXPECT_EQ(home->rows().front().uid, 502);
    const std::vector<qint64> uids = uidsOf(home->rows());
    EXPECT_EQ(std::count(uids.begin(), uids.end(), 160), 1);
    EXPECT_EQ(std::count(uids.begin(), uids.end(), 500), 1);
    // A row listed twice would also show here, as both copies share a key and would form a thread
    // of two.
    for (const MailThread &t : home->threads()) EXPECT_EQ(t.count(), 1) << t.head().uid;
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("counts")) == countsBefore + 2; }));

    finish(home->loadMore());
    const size_t rows = home->rows().size();
    home->onNew({MailRow::fromJson(FakeMailService::row(501, "Later", "new-2"))}, 4);
    EXPECT_EQ(home->rows().size(), rows);  // page 2 loaded: the list stays
    // The counts are asked again even though the list was left as it is, since new mail changes
    // them whatever page is loaded.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("counts")) == countsBefore + 3; }));
}

TEST_F(MailHomeControllerTest, AThreadHeldAcrossChangesKeepsTheRowsItWasGiven) {
    // What a swipe handler, the reader or a painted row holds while the list moves on.
    service->setRows(QStringLiteral("INBOX"), rowsOf(60, 6, QStringLiteral("In"), 3));
    finish(home->load());
    ASSERT_EQ(home->threads().size(), 2u);
    // Takes the thread by value; the steps below replace, remove and add rows in the controller,
    // and none of that may reach this one.
    const MailThread held = home->threads()[1];
    const auto heldUids = [&] {
        std::vector<qint64> out;
        for (const MailRow &r : held.rows) out.push_back(r.uid);
        return out;
    };
    ASSERT_EQ(heldUids(), (std::vector<qint64>{57, 56, 55}));

    std::vector<Json> next = rowsOf(60, 6, QStringLiteral("In"), 3);
    // Index 3 is uid 57 and index 5 is uid 55, the first and last rows of the held thread.
    next[3]["subject"] = "Renamed";
    next[5]["unread"] = true;
    service->setRows(QStringLiteral("INBOX"), next);
    finish(home->load(false, true));                   // a silent reload
    finish(home->act({56}, QStringLiteral("trash")));  // one row gone, then reloaded
    home->onNew({MailRow::fromJson(FakeMailService::row(90, "Fresh", "new"))}, 1);  // new mail in front
    finish(home->loadMore());                                                      // an empty page 2 appended

    EXPECT_EQ(heldUids(), (std::vector<qint64>{57, 56, 55}));
    EXPECT_EQ(held.head().subject, QStringLiteral("In 57"));
    EXPECT_FALSE(held.rows[2].unread);
    // The list itself shows the newest rows.
    EXPECT_EQ(uidsOf(home->rows()), (std::vector<qint64>{90, 60, 59, 58, 57, 55}));
    ASSERT_EQ(home->threads().size(), 3u);
    EXPECT_EQ(home->threads()[2].head().subject, QStringLiteral("Renamed"));
    // Uid 55 has moved up to index 1 because 56 was trashed; in the held thread it is still at
    // index 2 and still read.
    EXPECT_TRUE(home->threads()[2].rows[1].unread);
    EXPECT_NE(home->threads()[2], held);
}

TEST_F(MailHomeControllerTest, ASyncReloadsSilentlyToPageOne) {
    service->setRows(QStringLiteral("INBOX"), rowsOf(300, 80));
    finish(home->load());
    finish(home->loadMore());
    home->toggle(300);
    home->onSync();
    // onSync gives nothing to wait on, so the test watches for its effects: the page number falls
    // from 2 to 1 and the counts are asked.
    ASSERT_TRUE(eventually([&] { return home->page() == 1 && service->count(QStringLiteral("counts")) >= 1; }));
    EXPECT_EQ(home->page(), 1);
    EXPECT_EQ(home->rows().size(), 50u);
    EXPECT_TRUE(home->selected().empty());
    EXPECT_GE(service->count(QStringLiteral("counts")), 1);
}

TEST_F(MailHomeControllerTest, ActionsRemoveAtOnceAndFailuresBringTheRowsBack) {
    std::vector<Json> rows = rowsOf(40, 4, QStringLiteral("M"));
    // Uids 40 and 39 share a thread while 38 and 37 keep their own, which makes three threads out
    // of four rows.
    rows[0]["threadKey"] = "x";
    rows[1]["threadKey"] = "x";
    service->setRows(QStringLiteral("INBOX"), rows);
    finish(home->load());
    ASSERT_EQ(home->threads().size(), 3u);

    // A thread of two trashed: one bulk request, gone at once, moved afterwards.
    auto trashing = testing_support::start(home->act({40, 39}, QStringLiteral("trash")));
    EXPECT_EQ(uidsOf(home->rows()), (std::vector<qint64>{38, 37}));
    settle(trashing);
    const auto bulk = service->requestsTo(QStringLiteral("action/bulk"));
    ASSERT_EQ(bulk.size(), 1u);
    // Several uids go out as one "action/bulk" with a "uids" array; a single uid goes to "action"
    // with a "uid" field, as below.
    EXPECT_EQ(bulk[0].json->dump(), R"({"uids":[40,39],"op":"trash","folder":"INBOX"})");
    EXPECT_EQ(toasts, (std::vector<QString>{"Moved ✓"}));
    EXPECT_EQ(service->rows(QStringLiteral("INBOX.Trash")).size(), 2u);

    // "read" keeps the rows and shows no toast.
    finish(home->act({38}, QStringLiteral("read")));
    EXPECT_EQ(service->requestsTo(QStringLiteral("action")).back().json->dump(), R"({"uid":38,"op":"read","folder":"INBOX"})");
    EXPECT_EQ(toasts.size(), 1u);

    // A refused archive: the error toast, then the reload brings the row back.
    service->script(QStringLiteral("POST"), QStringLiteral("action"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "imap_failed"}, {"message", "The server refused."}}, 500));
    auto archiving = testing_support::start(home->act({37}, QStringLiteral("archive")));
    EXPECT_EQ(uidsOf(home->rows()), (std::vector<qint64>{38}));
    settle(archiving);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_TRUE(toasts[1].startsWith(QStringLiteral("error: "))) << toasts[1].toStdString();
    // The refusal moved nothing on the service, so the reload finds uid 37 in the inbox again.
    EXPECT_EQ(uidsOf(home->rows()), (std::vector<qint64>{38, 37}));

    // No reply at all is caught too: nothing escapes, the rows come back.
    FakeResponse drop;
    drop.dropConnection = true;
    // Three dropped connections are lined up, so that repeated attempts would fail as well.
    for (int i = 0; i < 3; ++i) service->script(QStringLiteral("POST"), QStringLiteral("action"), drop);
    finish(home->act({37}, QStringLiteral("spam")));
    EXPECT_EQ(uidsOf(home->rows()), (std::vector<qint64>{38, 37}));
}

TEST_F(MailHomeControllerTest, ANotificationOpensTheAnnouncedMessageItself) {
    // The uids run from 70 down to 11, so page 1 holds 70 to 21: 65 is on it and 12 is not.
    service->setRows(QStringLiteral("INBOX"), rowsOf(70, 60));
    // On page 1.
    std::optional<MailRow> found = finish(home->findUid(65, QStringLiteral("INBOX")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uid, 65);
    // A row found on the page is used as it is, without a request for the message.
    EXPECT_EQ(service->count(QStringLiteral("message/65")), 0);
    // Not on page 1: the message by its uid, never the page's first row.
    found = finish(home->findUid(12, QStringLiteral("INBOX")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uid, 12);
    EXPECT_EQ(found->subject, QStringLiteral("Mail 12"));
    EXPECT_EQ(service->requestsTo(QStringLiteral("message/12")).at(0).queryValue(QStringLiteral("folder")), QStringLiteral("INBOX"));
    // Gone: nothing.
    EXPECT_FALSE(finish(home->findUid(4242, QStringLiteral("INBOX"))));
}

TEST_F(MailHomeControllerTest, ThePaneFollowsTheWidthAndShowsAnOpenedUnreadMessageReadLater) {
    service->setRows(QStringLiteral("INBOX"), rowsOf(10, 3));
    finish(home->load());
    // Nothing is in the pane yet, so there is no message to hand back.
    EXPECT_FALSE(home->setWide(true));
    MailRow row = home->rows()[0];
    home->openInPane(row, home->rowsFolder(), true);
    EXPECT_EQ(home->paneGen(), 1);
    const size_t before = pages().size();
    // Stops one millisecond short of the delay; the reload must not start before the last one has
    // passed.
    advance(HomeController::kReadRefresh - 1ms);
    EXPECT_EQ(pages().size(), before);
    advance(1ms);
    ASSERT_TRUE(eventually([&] { return pages().size() == before + 1; }));
    // Narrowing moves the pane's message out; widening again shows an empty pane.
    const std::optional<MailRow> moved = home->setWide(false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->uid, row.uid);
    home->setWide(true);
    EXPECT_FALSE(home->paneRow());
    home->openInPane(row, home->rowsFolder(), false);
    // Changing the folder also empties the pane, so that no message of the old folder stays beside
    // the new list.
    home->goFolder(QStringLiteral("INBOX.Sent"), QString());
    EXPECT_FALSE(home->paneRow());
}

} // namespace
} // namespace ormail_kit::test
