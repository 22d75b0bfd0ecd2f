// The list and detail controllers of the module screens against a scripted
// back office whose answers wait on the FakeClock: only the newest load
// applies (a scope or search change, a stale reload of the record, in both
// orders), paging one page at a time, the refusal and not-found states, a
// disposed controller that changes nothing, and the comment and report
// actions with their refusals.

#include "zelto/core/tests/api_fixture.h"

#include "testing/fake_work_office.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/modules/module_controllers.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

Json rowsReply(const std::string &tag, int count, bool more, qint64 page = 1) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) items.push_back(Json{{"id", page * 100 + i}, {"title", tag + std::to_string(i)}});
    return Json{{"ok", true}, {"items", items}, {"page", page}, {"total", 45}, {"has_more", more}};
}

FakeResponse delayed(const Json &body, std::chrono::milliseconds delay, int status = 200) {
    FakeResponse r = FakeResponse::json(body, status);
    r.delay = delay;
    return r;
}

class ModuleControllersTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        office.install(revaveServer);
        signIn();
    }
    void TearDown() override {
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    int sent(const QString &path) const {
        int n = 0;
        for (const RecordedRequest &r : revaveServer.requests()) n += r.path == path;
        return n;
    }
    // Counts the notifications of `c`.
    int *counter(SafeNotifier &c) {
        auto count = std::make_shared<int>(0);
        counters.push_back(count);
        c.listen(&context, [count] { ++*count; });
        return count.get();
    }

    testing_support::FakeWorkOffice office;
    QObject context;
    std::vector<std::shared_ptr<int>> counters;
    QString language;
};

TEST_F(ModuleControllersTest, AnOlderListReplyIsDroppedWhicheverAnswersFirst) {
    // The first page before the search is slow in one run and fast in the other.
    for (const bool olderLast : {true, false}) {
        const auto oldDelay = olderLast ? 500ms : 100ms;
        const auto newDelay = olderLast ? 100ms : 500ms;
        revaveServer.setFallback([&](const RecordedRequest &r) {
            const bool searched = !r.queryValue(QStringLiteral("q")).isEmpty();
            return delayed(rowsReply(searched ? "new" : "old", searched ? 1 : 3, false), searched ? newDelay : oldDelay);
        });
        revaveServer.clearRequests();
        ModuleListController c(ModuleKind::tickets);
        // What every notification showed: an old row, or the flags cleared before the new rows.
        bool sawOld = false, clearedEarly = false;
        c.listen(&context, [&] {
            for (const ModuleRow &row : c.items()) sawOld |= row.title.startsWith(QLatin1String("old"));
            clearedEarly |= !c.loading() && c.items().isEmpty();
        });
        // The first load's own task tells when its reply has been handled.
        auto older = testing_support::start(c.retry());
        ASSERT_TRUE(revaveServer.waitForRequests(1));
        c.search(QStringLiteral("  pump "));
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        EXPECT_EQ(revaveServer.requests()[1].queryValue("q"), "pump");
        EXPECT_TRUE(c.loading());
        advance(100ms);
        advance(400ms);
        ASSERT_TRUE(drive([&] { return !c.loading() && older.done(); }));
        testing_support::pumpEvents();
        ASSERT_EQ(c.items().size(), 1) << olderLast;
        EXPECT_EQ(c.items()[0].title, "new0");
        EXPECT_EQ(c.query(), "pump");
        EXPECT_TRUE(c.loaded());
        EXPECT_FALSE(sawOld) << olderLast;
        EXPECT_FALSE(clearedEarly) << olderLast;
    }
}

TEST_F(ModuleControllersTest, ScopesPagesAndTheRefusal) {
    revaveServer.on("GET", "/api/mobile/quotes.php", delayed(rowsReply("a", 20, true), 50ms));
    ModuleListController c(ModuleKind::quotes);
    int *notes = counter(c);
    c.open(QStringLiteral("all"));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    advance(50ms);
    ASSERT_TRUE(drive([&] { return c.loaded(); }));
    EXPECT_GT(*notes, 1);
    // The shown scope again with rows: nothing is sent.
    c.changeScope(QStringLiteral("all"));
    testing_support::pumpEvents();
    EXPECT_EQ(sent("/api/mobile/quotes.php"), 1);

    // Load more: once at a time, appending the next page.
    revaveServer.on("GET", "/api/mobile/quotes.php", delayed(rowsReply("b", 5, false, 2), 200ms));
    c.loadMore();
    c.loadMore();
    EXPECT_TRUE(c.loadingMore());
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    testing_support::pumpEvents();
    EXPECT_EQ(sent("/api/mobile/quotes.php"), 2);
    EXPECT_EQ(revaveServer.requests().back().queryValue("page"), "2");
    advance(200ms);
    ASSERT_TRUE(drive([&] { return !c.loadingMore(); }));
    EXPECT_EQ(c.items().size(), 25);
    EXPECT_EQ(c.items()[20].title, "b0");
    EXPECT_EQ(c.page(), 2);
    EXPECT_FALSE(c.hasMore());
    c.loadMore();  // no further page
    testing_support::pumpEvents();
    EXPECT_EQ(sent("/api/mobile/quotes.php"), 2);

    // Another scope with a refusal: forbidden with the server's words; a retry that works clears both.
    revaveServer.on("GET", "/api/mobile/quotes.php", FakeResponse::json(Json{{"message", "Quotes are closed to you."}}, 403));
    c.changeScope(QStringLiteral("ordered"));
    ASSERT_TRUE(drive([&] { return !c.loading(); }));
    EXPECT_EQ(revaveServer.requests().back().queryValue("scope"), "ordered");
    EXPECT_TRUE(c.forbidden());
    EXPECT_EQ(c.error(), "Quotes are closed to you.");
    revaveServer.on("GET", "/api/mobile/quotes.php", FakeResponse::json(rowsReply("c", 0, false)));
    settle(c.retry());
    EXPECT_FALSE(c.forbidden());
    EXPECT_FALSE(c.error());
    // The shown scope again with no rows reloads it.
    const int before = sent("/api/mobile/quotes.php");
    c.changeScope(QStringLiteral("ordered"));
    ASSERT_TRUE(drive([&] { return !c.loading(); }));
    EXPECT_EQ(sent("/api/mobile/quotes.php"), before + 1);
}

TEST_F(ModuleControllersTest, AFailedNextPageKeepsTheRowsAndAnUnauthorizedOneShowsNothing) {
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(rowsReply("r", 20, true)));
    ModuleListController c(ModuleKind::reports);
    c.open(QStringLiteral("mine"));
    ASSERT_TRUE(drive([&] { return c.loaded(); }));
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json{{"message", "busy"}}, 500));
    c.loadMore();
    ASSERT_TRUE(drive([&] { return !c.loadingMore(); }));
    EXPECT_EQ(c.items().size(), 20);
    EXPECT_TRUE(c.hasMore());
    EXPECT_EQ(c.error(), "busy");
    EXPECT_FALSE(c.forbidden());
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json{{"message", "expired"}}, 401));
    c.search(QStringLiteral("x"));
    ASSERT_TRUE(drive([&] { return !c.loading(); }));
    EXPECT_FALSE(c.error());
    EXPECT_FALSE(c.forbidden());
}

TEST_F(ModuleControllersTest, ADisposedControllerChangesNothingBeforeOrAfterItsReply) {
    for (const bool beforeReply : {true, false}) {
        office.delay = beforeReply ? 300ms : 0ms;
        ModuleDetailController d(ModuleKind::tickets, 1);
        int *notes = counter(d);
        auto open = testing_support::start(d.open());
        if (!beforeReply) ASSERT_TRUE(drive([&] { return d.detail().has_value(); }));
        if (beforeReply) ASSERT_TRUE(revaveServer.waitForRequests(1));
        const int seen = *notes;
        const bool hadDetail = d.detail().has_value();
        d.dispose();
        advance(300ms);
        ASSERT_TRUE(drive([&] { return open.done(); }));
        testing_support::pumpEvents();
        EXPECT_EQ(*notes, seen) << beforeReply;
        EXPECT_EQ(d.detail().has_value(), hadDetail);
        // An action after dispose reaches the server but tells nobody.
        office.delay = 0ms;
        auto post = d.postTicketComment(QStringLiteral("late"));
        EXPECT_TRUE(settle(std::move(post)));
        EXPECT_EQ(*notes, seen);
    }
}

// Each order on a server of its own: scripted answers are used in turn.
class ModuleStaleReloadTest : public ModuleControllersTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ModuleStaleReloadTest, AStaleReloadNeverPutsAnOlderRecordBack) {
    const bool reloadLast = GetParam();
    // The record as it is now: the first open gets it at once, the silent
    // reload gets it later, without the comment posted meanwhile.
    const Json &ticket = office.company()["tickets"][0];
    const Json now{{"ok", true}, {"ticket", ticket}, {"comments", ticket["comments"]}, {"can_edit", true}};
    revaveServer.on("GET", "/api/mobile/tickets.php", FakeResponse::json(now));
    revaveServer.on("GET", "/api/mobile/tickets.php", delayed(now, reloadLast ? 500ms : 10ms));
    ModuleDetailController d(ModuleKind::tickets, 1);
    settle(d.open());
    // The open's file list goes out on its own; the reload's request must be
    // the next one counted, with its delay armed before the clock moves.
    ASSERT_TRUE(drive([&] { return !d.filesLoading(); }));
    const qsizetype before = d.detail()->comments.size();
    const std::size_t sentBefore = revaveServer.requests().size();
    auto reload = testing_support::start(d.open(true));
    ASSERT_TRUE(revaveServer.waitForRequests(sentBefore + 1));
    if (!reloadLast) {
        advance(10ms);
        ASSERT_TRUE(drive([&] { return reload.done(); }));
    }
    EXPECT_TRUE(settle(d.postTicketComment(QStringLiteral("  Frame welded. "))));
    ASSERT_EQ(d.detail()->comments.size(), before + 1);
    advance(500ms);
    ASSERT_TRUE(drive([&] { return reload.done(); }));
    testing_support::pumpEvents();
    ASSERT_EQ(d.detail()->comments.size(), before + 1) << reloadLast;
    EXPECT_EQ(d.detail()->comments.back().body, "Frame welded.");
    EXPECT_TRUE(d.detail()->comments.back().mine);
    EXPECT_TRUE(d.changed());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ModuleStaleReloadTest, ::testing::Values(true, false));

TEST_F(ModuleControllersTest, OverlappingReloadsApplyOnlyTheNewest) {
    ModuleDetailController d(ModuleKind::reports, 301);
    revaveServer.on("GET", "/api/mobile/reports.php",
                    delayed(Json{{"ok", true}, {"report", Json{{"id", 301}, {"subject", "older"}}}}, 400ms));
    revaveServer.on("GET", "/api/mobile/reports.php",
                    delayed(Json{{"ok", true}, {"report", Json{{"id", 301}, {"subject", "newer"}}}}, 100ms));
    auto first = testing_support::start(d.open(true));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    auto second = testing_support::start(d.open(true));
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    advance(100ms);
    ASSERT_TRUE(drive([&] { return second.done(); }));
    advance(300ms);
    ASSERT_TRUE(drive([&] { return first.done(); }));
    testing_support::pumpEvents();
    EXPECT_EQ(d.detail()->title, "newer");
}

TEST_F(ModuleControllersTest, LoadFailuresOfTheRecordAndItsFiles) {
    ModuleDetailController d(ModuleKind::reports, 301);
    settle(d.open());
    ASSERT_TRUE(d.detail());
    ASSERT_TRUE(drive([&] { return !d.filesLoading(); }));
    // A silent reload that fails keeps the record; a 404 marks it gone but keeps it shown.
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json{{"message", "down"}}, 500));
    settle(d.open(true));
    EXPECT_TRUE(d.detail());
    EXPECT_EQ(d.error(), "down");
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json::object(), 404));
    settle(d.open(true));
    EXPECT_TRUE(d.notFound());
    EXPECT_TRUE(d.detail());
    // A visible load that fails drops it; a 401 leaves the reset flags clear.
    settle(d.open(false));
    EXPECT_FALSE(d.detail());
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json::object(), 401));
    settle(d.open(false));
    EXPECT_FALSE(d.error());
    EXPECT_FALSE(d.forbidden());
    EXPECT_FALSE(d.notFound());
    EXPECT_FALSE(d.loading());

    // The files fail on their own: the record stays, the old files stay.
    ModuleDetailController t(ModuleKind::tickets, 1);
    settle(t.open());
    ASSERT_TRUE(drive([&] { return !t.filesLoading(); }));
    EXPECT_EQ(t.files().size(), 4);
    revaveServer.on("GET", "/api/mobile/files.php", FakeResponse::json(Json{{"message", "no files now"}}, 500));
    settle(t.loadFiles());
    EXPECT_EQ(t.filesError(), "no files now");
    EXPECT_EQ(t.files().size(), 4);
    EXPECT_TRUE(t.detail());
}

TEST_F(ModuleControllersTest, CommentAndReportActionsWithTheirRefusals) {
    ModuleDetailController t(ModuleKind::tickets, 1);
    settle(t.open());
    ASSERT_TRUE(drive([&] { return !t.filesLoading(); }));
    const std::size_t before = revaveServer.requests().size();
    EXPECT_FALSE(settle(t.postTicketComment(QStringLiteral("   "))));
    EXPECT_EQ(revaveServer.requests().size(), before);
    revaveServer.on("POST", "/api/mobile/ticket_comment.php",
                    FakeResponse::json(Json{{"ok", false}, {"error", "Comments are closed."}}));
    EXPECT_FALSE(settle(t.postTicketComment(QStringLiteral("hello"))));
    EXPECT_EQ(t.actionError(), "Comments are closed.");
    EXPECT_FALSE(t.changed());
    EXPECT_FALSE(t.busy());

    // A report: reopening needs a reason; a refused confirm is a failure, not a change.
    ModuleDetailController r(ModuleKind::reports, 302);
    settle(r.open());
    ASSERT_TRUE(drive([&] { return !r.filesLoading(); }));
    const std::size_t sentBefore = revaveServer.requests().size();
    EXPECT_FALSE(settle(r.confirmReport(QStringLiteral("  "), true)));
    EXPECT_EQ(revaveServer.requests().size(), sentBefore);
    EXPECT_FALSE(settle(r.confirmReport(QString(), false)));  // 302 is not waiting
    EXPECT_EQ(r.actionError(), "This report is not waiting for a confirmation.");
    EXPECT_FALSE(r.changed());
    revaveServer.on("POST", "/api/mobile/reports.php", FakeResponse::json(Json{{"message", "Not yours."}}, 403));
    EXPECT_FALSE(settle(r.confirmReport(QString(), false)));
    EXPECT_EQ(r.actionError(), "Not yours.");
    EXPECT_FALSE(r.changed());

    // Success: changed even when the reload after it fails.
    ModuleDetailController ok(ModuleKind::reports, 301);
    settle(ok.open());
    revaveServer.on("POST", "/api/mobile/reports.php", FakeResponse::json(Json{{"ok", true}}));
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json{{"message", "down"}}, 500));
    EXPECT_TRUE(settle(ok.confirmReport(QString(), false)));
    EXPECT_TRUE(ok.changed());
    EXPECT_FALSE(ok.busy());
    EXPECT_FALSE(ok.actionError());
    EXPECT_TRUE(ok.detail());
}

} // namespace
} // namespace zelto::test
