// The calls page against a fake call history: paging, searching, choosing a
// call, its party's history, the refreshes after a call and what is not
// fetched while the page is hidden; the missed-call badge across users; the
// new-call picker's candidates.

#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_detail_view.h"
#include "zelto/calls/call_history_badge.h"
#include "zelto/calls/call_picker.h"
#include "zelto/calls/calls_screen.h"
#include "zelto/calls/calls_state.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/core/tests/themed_app.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/app_lang.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "testing/button_ink.h"
#include "testing/fake_call_history.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeCallHistory;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Each test gets a navigator in a real window and a fake call history behind the chat server. The
// badge, the controller and the desktop pane are singletons that outlive a test, so they are reset
// both before and after it.
class CallsScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The tests compare visible English texts such as "Calls (4)", so the language has to be
        // fixed.
        AppLang::code().set(QStringLiteral("en"));
        // The fake is installed before signing in, so that requests made from then on find it in
        // place.
        history.install(chatServer);
        signIn();
        CallHistoryBadge::I().resetForTesting();
        CallController::I().resetForTesting();
        DesktopPane::I().clear();
        window.resize(1000, 700);
        nav = new framework::Navigator(&window);
        nav->resize(window.size());
        nav->makeRoot();
        // Created after the navigator, the toast host is the later sibling and so lies above it in
        // Qt's stacking order.
        toasts = new framework::ToastHost(&window);
        window.show();
    }
    void TearDown() override {
        // The window is a fixture member and is destroyed only after TearDown. Left to it, the
        // navigator would outlive the resets below and the base class's teardown.
        delete nav;
        nav = nullptr;
        DesktopPane::I().clear();
        pumpEvents();
        CallHistoryBadge::I().resetForTesting();
        CallController::I().resetForTesting();
        ApiFixture::TearDown();
    }

    // `n` calls with ids 1..n, one party each, the newest first in every page.
    void seed(int n) {
        // Every fifth call is missed, so seed(35) gives seven missed calls. Call 6 is in
        // conversation 106 with peer 206, numbers that the scripted page in the paging test
        // repeats.
        for (int i = 1; i <= n; ++i)
            history.records << FakeCallHistory::call(i, 100 + i, 200 + i, QStringLiteral("Party %1").arg(i),
                                                     i % 5 == 0 ? QStringLiteral("missed") : QStringLiteral("incoming"));
    }
    // Stores the new page in screen, which idle, rowKeys and ids read, so open has to come before
    // them. The default width is enough for the wide layout that the selection test requires.
    CallsScreen *open(int width = 1000) {
        screen = new CallsScreen;
        screen->resize(width, 600);
        framework::detach(nav->push(screen, QStringLiteral("calls")));
        pumpEvents();
        return screen;
    }
    // Also true before a load has begun, so tests first wait for the request with asked or
    // pageListsReach and call this afterwards. The comma expression turns the loop once more for
    // updates still queued and leaves the result true.
    bool idle() {
        return pumpUntil([&] { return !screen->state()->loading() && !screen->state()->partyLoading(); }) &&
               (pumpEvents(), true);
    }
    // Waits for at least n requests since the last clearRequests. Tests that need an exact number
    // compare history.asked themselves.
    bool asked(const char *action, int n) {
        return pumpUntil([&] { return history.asked(QString::fromLatin1(action)) >= n; });
    }
    // The calls page's own "list" requests (the badge asks for one entry).
    int pageLists() const {
        // Party histories (limit 50) count here as well as first pages (limit 30), so refreshing a
        // page with a selected call adds two.
        int n = 0;
        for (const auto &r : history.requests(QStringLiteral("list")))
            if (r.queryValue(QStringLiteral("limit")) != QLatin1String("1")) ++n;
        return n;
    }
    bool pageListsReach(int n) { return pumpUntil([&] { return pageLists() >= n; }); }
    // The first page is in, marked seen, and the badge has read its count again.
    bool firstPageDone() {
        // All "list" requests less the page's own leaves the badge's. Waiting for these keeps a
        // late badge request from slipping into the counts a test takes afterwards.
        const bool done = pumpUntil([&] {
            return history.asked(QStringLiteral("seen")) >= 1 &&
                   history.asked(QStringLiteral("list")) - pageLists() >= 1 && !CallHistoryBadge::I().busy();
        });
        return done && idle();
    }
    QStringList rowKeys() const {
        // Reads the keys from the view's model and not from the state, so it shows what the list
        // really displays.
        auto *list = screen->findChild<QListView *>(QStringLiteral("calls-history-list"));
        QStringList keys;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            keys << list->model()->index(i, 0).data(CallsScreen::KeyRole).toString();
        return keys;
    }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const CallRecord &r : screen->state()->records()) out << r.id();
        return out;
    }
    QString toastText() const {
        // A hidden label counts as no toast, so text left over from an earlier toast cannot
        // satisfy a later wait.
        auto *label = window.findChild<QLabel *>(QStringLiteral("toast-text"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // Members are destroyed in reverse order, so the history outlives the window and everything
    // the window still owns.
    FakeCallHistory history;
    QWidget window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
    CallsScreen *screen = nullptr;
};

TEST_F(CallsScreenTest, PagesHoldEachCallOnceAndAnEmptySearchMarksThemSeen) {
    // With 30 calls to a page, the first holds ids 35 to 6 and five calls remain for a second.
    seed(35);
    open();
    ASSERT_TRUE(firstPageDone());
    const auto first = history.requests(QStringLiteral("list"))[0];
    EXPECT_EQ(first.queryValue(QStringLiteral("limit")), "30");
    EXPECT_EQ(first.queryValue(QStringLiteral("q")), "");
    EXPECT_FALSE(first.query.contains({QStringLiteral("before_id"), QStringLiteral("6")}));
    EXPECT_EQ(ids().size(), 30);
    EXPECT_EQ(ids().first(), 35);
    ASSERT_TRUE(history.requests(QStringLiteral("seen"))[0].json);
    // The mark carries the newest id of the page, not the oldest.
    EXPECT_EQ((*history.requests(QStringLiteral("seen"))[0].json)["through_id"], 35);
    // The badge takes the page's count, then refreshes after the seen mark.
    ASSERT_TRUE(pumpUntil([&] { return CallHistoryBadge::I().count().value() == 0 && !CallHistoryBadge::I().busy(); }));
    EXPECT_EQ(history.seenThrough, 35);

    // The next page overlaps the first: a repeated id is not added twice.
    history.script(QStringLiteral("list"),
                   FakeResponse::json(Json{{"items", Json::array({FakeCallHistory::call(6, 106, 206, "Party 6"),
                                                                  FakeCallHistory::call(5, 105, 205, "Party 5")})},
                                           {"next_cursor", 5}, {"has_more", false}}));
    // The scripted page brings ids 6 and 5. The list already holds 6, so it grows from 30 to 31,
    // and has_more false hides the button.
    auto *more = screen->findChild<QPushButton *>(QStringLiteral("calls-more"));
    ASSERT_TRUE(more && more->isVisible());
    more->click();
    ASSERT_TRUE(pageListsReach(2));
    ASSERT_TRUE(pumpUntil([&] { return ids().size() == 31; }));
    // The cursor is the oldest id of the first page.
    EXPECT_EQ(history.requests(QStringLiteral("list")).last().queryValue(QStringLiteral("before_id")), "6");
    EXPECT_EQ(ids().last(), 5);
    // Each seeded call has its own party, so no rows are merged and there are as many rows as
    // calls.
    EXPECT_EQ(rowKeys().size(), 31);
    EXPECT_FALSE(screen->findChild<QPushButton *>(QStringLiteral("calls-more"))->isVisible());
}

TEST_F(CallsScreenTest, TypingSearchesOnceAndOnlyTheNewestAnswerShows) {
    history.records << FakeCallHistory::call(1, 11, 21, "Ana") << FakeCallHistory::call(2, 12, 22, "Bruno")
                    << FakeCallHistory::call(3, 13, 23, "Anabel");
    open();
    ASSERT_TRUE(firstPageDone());
    auto *search = screen->findChild<QLineEdit *>(QStringLiteral("calls-search"));
    // Each key restarts the 300 ms wait. The trailing blank comes 100 ms after the word, so at the
    // check below 399 ms have passed since the word but only 299 ms since the last key, and
    // nothing has been sent. One more millisecond sends the search, with the blanks trimmed from
    // "an".
    QTest::keyClicks(search, QStringLiteral(" an"));
    advance(100ms);
    QTest::keyClicks(search, QStringLiteral(" "));
    advance(299ms);
    EXPECT_EQ(pageLists(), 1);
    advance(1ms);
    ASSERT_TRUE(pageListsReach(2));
    ASSERT_TRUE(idle());
    EXPECT_EQ(history.requests(QStringLiteral("list")).last().queryValue(QStringLiteral("q")), "an");
    // "an" matches Ana and Anabel whatever the case, and the newest comes first.
    EXPECT_EQ(ids(), (QList<qint64>{3, 1}));
    EXPECT_EQ(history.asked(QStringLiteral("seen")), 1) << "a search never marks calls seen";

    // Two searches in flight: the older one answers last, in both orders.
    for (const bool olderLast : {true, false}) {
        SCOPED_TRACE(olderLast ? "older answers last" : "older answers first");
        // The lambda is called on the spot, only so that the delay can be set on the response
        // before it is queued. This first response is meant for "br", the next for "anab".
        history.script(QStringLiteral("list"), [&] {
            FakeResponse r = FakeResponse::json(Json{{"items", Json::array({FakeCallHistory::call(2, 12, 22, "Bruno")})}});
            r.delay = olderLast ? 500ms : 100ms;
            return r;
        }());
        history.script(QStringLiteral("list"), [&] {
            FakeResponse r = FakeResponse::json(Json{{"items", Json::array({FakeCallHistory::call(3, 13, 23, "Anabel")})}});
            // The second search leaves 300 ms after the first. With delays of 500 and 100 ms the
            // answers come 500 and 400 ms after the first request, so the older is last. With 100
            // and 200 ms they come after 100 and 500 ms, so the older is first.
            r.delay = olderLast ? 100ms : 200ms;
            return r;
        }());
        // The count runs on through both rounds, so each one measures from its own start.
        const int before = pageLists();
        search->setText(QStringLiteral("br"));
        advance(300ms);
        ASSERT_TRUE(pageListsReach(before + 1));
        search->setText(QStringLiteral("anab"));
        advance(300ms);
        ASSERT_TRUE(pageListsReach(before + 2));
        // Long enough for both delayed answers to arrive, so a stale one would have had its chance
        // to replace the list.
        advance(600ms);
        ASSERT_TRUE(idle());
        EXPECT_EQ(ids(), QList<qint64>{3});
    }
}

TEST_F(CallsScreenTest, ChoosingACallShowsItsDetailAndThePartysHistory) {
    for (int i = 1; i <= 3; ++i)
        history.records << FakeCallHistory::call(i, 50, 60, "Ana", "outgoing", QString(), "voice", "zelto", 3725);
    history.records << FakeCallHistory::call(4, 51, 61, "Bruno") << FakeCallHistory::call(5, 50, 60, "Ana");
    // Carla gets sixty calls with ids from 100 to 690 in steps of ten, more than one page of
    // either kind.
    for (int i = 10; i < 70; ++i) history.records << FakeCallHistory::call(i * 10, 52, 62, "Carla");
    open();
    ASSERT_TRUE(firstPageDone());
    // Carla's run of calls stands as one row after a page boundary; Ana's
    // calls around Bruno's make two rows.
    auto *list = screen->findChild<QListView *>(QStringLiteral("calls-history-list"));
    // The newest thirty calls, 690 down to 400, are all Carla's, so hers has to be the top row.
    ASSERT_GE(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::DisplayRole).toString(), "Carla");

    // The requests below are read by index, which works only if the first page's requests are gone
    // and no badge request is still to come.
    history.clearRequests();
    ASSERT_TRUE(screen->wide());
    framework::detach(screen->select(CallRecord(FakeCallHistory::call(2, 50, 60, "Ana"))));
    ASSERT_TRUE(asked("detail", 1));
    ASSERT_TRUE(asked("list", 1));
    ASSERT_TRUE(idle());
    EXPECT_EQ(history.requests(QStringLiteral("detail"))[0].queryValue(QStringLiteral("id")), "2");
    const auto party = history.requests(QStringLiteral("list"))[0];
    EXPECT_EQ(party.queryValue(QStringLiteral("limit")), "50");
    EXPECT_EQ(party.queryValue(QStringLiteral("conversation_id")), "50");
    auto *detail = screen->findChild<CallDetailView *>(QStringLiteral("call-detail"));
    ASSERT_TRUE(detail && detail->isVisible());
    EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("call-detail-name"))->text(), "Ana");
    // The history covers conversation 50 and not just the chosen call: ids 5, 3, 2 and 1 make
    // four, and Bruno's call 4 is left out.
    EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("call-detail-history-title"))->text(), "Calls (4)");
    for (const int id : {5, 3, 2, 1}) EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("call-detail-event-%1").arg(id))) << id;
    EXPECT_TRUE(detail->findChild<QPushButton *>(QStringLiteral("call-detail-audio"))->isEnabled());

    // A party with more than a page: "50+" and a further page on request.
    framework::detach(screen->select(CallRecord(FakeCallHistory::call(690, 52, 62, "Carla"))));
    ASSERT_TRUE(asked("list", 2));
    ASSERT_TRUE(idle());
    // The view is looked up afresh after each change, so the test does not depend on the old
    // widget surviving.
    detail = screen->findChild<CallDetailView *>(QStringLiteral("call-detail"));
    EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("call-detail-history-title"))->text(), "Calls (50+)");
    detail->findChild<QPushButton *>(QStringLiteral("call-detail-more"))->click();
    ASSERT_TRUE(asked("list", 3));
    ASSERT_TRUE(idle());
    // The first fifty of Carla's calls run from 690 down to 200, so 200 is the cursor. The ten
    // left, 190 to 100, bring the party to 60 and the title loses its plus sign.
    EXPECT_EQ(history.requests(QStringLiteral("list"))[2].queryValue(QStringLiteral("before_id")), "200");
    EXPECT_EQ(screen->state()->party().size(), 60);
    detail = screen->findChild<CallDetailView *>(QStringLiteral("call-detail"));
    EXPECT_EQ(detail->findChild<QLabel *>(QStringLiteral("call-detail-history-title"))->text(), "Calls (60)");
}

TEST_F(CallsScreenTest, ARefusedOrFailedChoiceKeepsTheSelectionAndSaysSo) {
    history.records << FakeCallHistory::call(1, 50, 60, "Ana") << FakeCallHistory::call(2, 51, 61, "Bruno");
    open();
    ASSERT_TRUE(firstPageDone());
    // Ana is selected first so that each failing choice below has a selection to lose.
    framework::detach(screen->select(CallRecord(FakeCallHistory::call(1, 50, 60, "Ana"))));
    ASSERT_TRUE(pumpUntil([&] { return screen->state()->selected().has_value(); }));
    ASSERT_TRUE(idle());

    struct Case {
        const char *name;
        Json record;  // what is chosen
        FakeResponse answer;
    };
    const Json item{{"id", 2}, {"conversation_id", 51}, {"peer_name", "Bruno"}, {"can_call", true}};
    Json noCanCall = item;
    noCanCall.erase("can_call");
    Json otherConversation = item;
    otherConversation["conversation_id"] = 99;
    // The replies fail in different ways: ok is false although the status and item look fine,
    // can_call is absent, the server answers 500, the item belongs to conversation 99 when 51 was
    // asked for, or the item is not an object. Each has to leave the selection alone.
    const Case cases[] = {
        {"detail refused with success status", FakeCallHistory::call(2, 51, 61, "Bruno"),
         FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}, {"item", item}})},
        {"detail without can_call", FakeCallHistory::call(2, 51, 61, "Bruno"), FakeResponse::json(Json{{"ok", true}, {"item", noCanCall}})},
        {"detail failing", FakeCallHistory::call(2, 51, 61, "Bruno"), FakeResponse::json(Json{{"error", "x"}}, 500)},
        {"contact without can_call", {{"conversation_id", 51}}, FakeResponse::json(Json{{"ok", true}, {"item", noCanCall}})},
        {"contact refused", {{"conversation_id", 51}}, FakeResponse::json(Json{{"ok", false}, {"item", item}})},
        {"contact of another conversation", {{"conversation_id", 51}}, FakeResponse::json(Json{{"ok", true}, {"item", otherConversation}})},
        {"contact item not a map", {{"conversation_id", 51}}, FakeResponse::json(Json{{"ok", true}, {"item", "Bruno"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CallRecord chosen(c.record);
        // A record with an id is looked up by "detail". One that has only a conversation goes
        // through "contact".
        const QString action = chosen.id() > 0 ? QStringLiteral("detail") : QStringLiteral("contact");
        history.script(action, c.answer);
        const int before = history.asked(action);
        framework::detach(screen->select(chosen));
        ASSERT_TRUE(asked(action.toLatin1().constData(), before + 1));
        ASSERT_TRUE(pumpUntil([&] { return toastText() == QLatin1String("Unable to complete the action. Please try again."); }));
        ASSERT_TRUE(screen->state()->selected());
        EXPECT_EQ(screen->state()->selected()->name(), "Ana");
        // Lets the toast run out. Each case expects the same text, so one still showing would
        // satisfy the next case at once.
        advance(framework::ToastHost::kToastDuration + 1s);
    }
    // A party-only entry asks "contact" and a valid reply selects it.
    framework::detach(screen->select(CallRecord(Json{{"conversation_id", 51}})));
    // Conversation 51 can only come from this choice, since the selection was still Ana's 50 after
    // every failed case.
    ASSERT_TRUE(pumpUntil([&] { return screen->state()->selected() && screen->state()->selected()->conversationId() == 51; }));
    EXPECT_EQ(history.requests(QStringLiteral("contact")).last().queryValue(QStringLiteral("conversation_id")), "51");
}

TEST_F(CallsScreenTest, AnEndedCallRefreshesTheListAndTheSelectionThreeTimes) {
    history.records << FakeCallHistory::call(1, 50, 60, "Ana");
    open();
    ASSERT_TRUE(firstPageDone());
    framework::detach(screen->select(CallRecord(FakeCallHistory::call(1, 50, 60, "Ana"))));
    ASSERT_TRUE(asked("detail", 1));
    ASSERT_TRUE(idle());
    history.clearRequests();
    // Added after the page was loaded, so the second call can reach the list only through a
    // refresh.
    history.records << FakeCallHistory::call(2, 50, 60, "Ana", "outgoing");

    // Setting the outcome directly on the controller is enough to announce an ended call; no
    // engine or real call takes part.
    CallController::I().outcome().force(CallOutcome{});
    ASSERT_TRUE(asked("detail", 1));
    ASSERT_TRUE(pageListsReach(2)) << "the first page and the party";
    ASSERT_TRUE(idle());
    EXPECT_EQ(screen->state()->records().size(), 2);
    // The refreshes come at once, after 800 ms and 1700 ms later, which is 2500 ms after the end.
    // Stopping at 799 ms shows that the second is not early, and the ten seconds at the end show
    // that there is no fourth.
    advance(799ms);
    EXPECT_EQ(history.asked(QStringLiteral("detail")), 1);
    advance(1ms);
    ASSERT_TRUE(asked("detail", 2));
    ASSERT_TRUE(idle());
    advance(1700ms);
    ASSERT_TRUE(asked("detail", 3));
    ASSERT_TRUE(idle());
    advance(10s);
    EXPECT_EQ(history.asked(QStringLiteral("detail")), 3);

    // A declined incoming call refreshes as well.
    history.clearRequests();
    // The outcome is emptied first, so the refresh awaited below has to come from the incoming
    // call appearing and going away without one.
    CallController::I().outcome().force(std::nullopt);
    CallController::I().incoming().force(IncomingCall{9, 50, QStringLiteral("Ana"), QString(), false});
    CallController::I().incoming().force(std::nullopt);
    ASSERT_TRUE(asked("detail", 1));
}

TEST_F(CallsScreenTest, NothingIsFetchedWhileThePageIsHiddenOrCovered) {
    history.records << FakeCallHistory::call(1, 50, 60, "Ana");
    // The pane's page area lies in the root navigator's first page, as in the home shell.
    auto *home = new QWidget;
    framework::detach(nav->push(home, QStringLiteral("home")));
    // Kept in a local variable and not opened with open(), so screen stays null here and helpers
    // that read it, such as idle and firstPageDone, must not be used.
    auto *calls = new CallsScreen;
    DesktopPane::I().openPage(CallsScreen::kPageKey, calls);
    DesktopPageScope *scope = DesktopPane::I().page(CallsScreen::kPageKey);
    // Opening a second page makes it the current one, so the calls page exists from the start
    // without being in front.
    DesktopPane::I().openPage(QStringLiteral("screen:other"), new QLabel(QStringLiteral("other")));
    scope->setParent(home);
    scope->resize(1000, 600);
    scope->show();
    pumpEvents();
    advance(5s);
    EXPECT_EQ(history.asked(QStringLiteral("list")), 0) << "another page is current";
    calls->state()->afterCallEnded();
    // Outlasts the last of the three refreshes that follow a call, due after 2500 ms.
    advance(3s);
    EXPECT_EQ(history.asked(QStringLiteral("list")), 0);

    // The page already exists under this key, so no widget is passed and it is only brought back
    // to the front.
    DesktopPane::I().openPage(CallsScreen::kPageKey, nullptr);
    ASSERT_TRUE(asked("list", 1)) << "made current again, it refreshes";
    ASSERT_TRUE(pumpUntil([&] { return calls->state()->records().size() == 1; }));
    // The seen mark and the badge's refresh have to finish before the requests are cleared, or
    // they could turn up in the next part.
    ASSERT_TRUE(asked("seen", 1));
    ASSERT_TRUE(pumpUntil([&] { return !CallHistoryBadge::I().busy(); }));

    // Covered by a page pushed over the app: no load, no refresh.
    history.clearRequests();
    auto *cover = new QLabel(QStringLiteral("cover"));
    framework::detach(nav->push(cover, QStringLiteral("cover")));
    pumpEvents();
    // Both are called directly, so this checks that they hold back by themselves while covered,
    // not just that nothing triggers them.
    framework::detach(calls->state()->load());
    framework::detach(calls->state()->refreshVisible());
    advance(1s);
    EXPECT_EQ(pageLists(), 0);
}

TEST_F(CallsScreenTest, TheBadgeStartsAtZeroForTheNextUserAndDropsTheLastUsersAnswer) {
    history.records << FakeCallHistory::call(1, 50, 60, "Ana", "missed") << FakeCallHistory::call(2, 50, 60, "Ana", "missed");
    CallHistoryBadge &badge = CallHistoryBadge::I();
    badge.start();
    badge.start();
    // Both calls are missed and unseen, which gives the count of 2. The second user must not
    // inherit it.
    ASSERT_TRUE(pumpUntil([&] { return badge.count().value() == 2 && !badge.busy(); }));
    EXPECT_LE(history.asked(QStringLiteral("list")), 2) << "start twice: one timer, at most two refreshes";
    history.clearRequests();
    advance(CallHistoryBadge::kInterval);
    ASSERT_TRUE(asked("list", 1));
    ASSERT_TRUE(pumpUntil([&] { return !badge.busy(); }));

    // A slow answer for the first user arrives after the second signed in.
    FakeResponse slow = FakeResponse::json(Json{{"missed_unseen_count", 9}});
    slow.delay = 2s;
    history.script(QStringLiteral("list"), slow);
    framework::detach(badge.refresh());
    // The request has to be on its way before the user changes, otherwise it would not belong to
    // the first user.
    ASSERT_TRUE(asked("list", 2));
    signIn(QStringLiteral("tok-2"), 8);
    history.script(QStringLiteral("list"), FakeResponse::json(Json{{"missed_unseen_count", 4}}));
    framework::detach(badge.refresh());
    pumpEvents();
    // Neither the 2 shown to the first user nor the 9 still under way may appear here.
    EXPECT_EQ(badge.count().value(), 0) << "a new user's count starts at zero";
    advance(2s);
    ASSERT_TRUE(pumpUntil([&] { return !badge.busy(); }));
    // Only the late 9 is ruled out. Whether the refresh asked for during the slow one has already
    // been answered is left open, so another is made before expecting 4.
    EXPECT_NE(badge.count().value(), 9);
    framework::detach(badge.refresh());
    ASSERT_TRUE(pumpUntil([&] { return badge.count().value() == 4; }));
    badge.stop();
    EXPECT_FALSE(badge.running());
}

TEST_F(CallsScreenTest, AMarkAnsweredAfterASignOutRefreshesNoBadge) {
    history.records << FakeCallHistory::call(1, 50, 60, "Ana", "missed");
    // The badge's own requests ask for one entry.
    const auto badgeLists = [&] { return history.asked(QStringLiteral("list")) - pageLists(); };
    for (const bool markFirst : {true, false}) {
        SCOPED_TRACE(markFirst ? "the mark is answered before the sign-out" : "the mark is answered after it");
        delete nav;
        // Each round needs a fresh navigator and page. A child added to a window already on screen
        // stays hidden until shown, hence the show() that SetUp gets from showing the window.
        nav = new framework::Navigator(&window);
        nav->resize(window.size());
        nav->makeRoot();
        nav->show();
        CallHistoryBadge::I().resetForTesting();
        signIn(QStringLiteral("tok-1"), 7);
        history.clearRequests();
        FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
        slow.delay = 2s;
        history.script(QStringLiteral("seen"), slow);
        open();
        ASSERT_TRUE(asked("seen", 1));
        // The page counts as idle while its seen mark is still unanswered, so the next check runs
        // with the mark pending and shows that the badge is not asked before the reply.
        ASSERT_TRUE(idle());
        EXPECT_EQ(badgeLists(), 0);
        if (markFirst) {
            advance(2s);
            // The reply to the mark sets off one badge request. It has to finish before the
            // sign-in, so that it clearly belongs to the first user.
            ASSERT_TRUE(pumpUntil([&] { return badgeLists() == 1 && !CallHistoryBadge::I().busy(); }));
            signIn(QStringLiteral("tok-2"), 8);
        } else {
            // Here the user changes while the mark is pending, and the two seconds then release
            // its reply into the second user's session.
            signIn(QStringLiteral("tok-2"), 8);
            advance(2s);
            // Replies of the fake server on this machine come within a few turns of the loop.
            EXPECT_FALSE(pumpUntil([&] { return badgeLists() > 0; }, 2s)) << "nothing is asked for the next user";
        }
        pumpEvents();
        // After the first round the count is still 1, so signing in as another user does not
        // itself ask for the badge.
        EXPECT_EQ(badgeLists(), markFirst ? 1 : 0);
    }
}

TEST(CallPickerTest, CandidatesListEachPartyOnceByName) {
    // A conversation of 0 means that the user has none yet.
    const auto user = [](qint64 id, const char *name, qint64 conversation = 0) {
        ChatUser u;
        u.id = id;
        u.name = QString::fromUtf8(name);
        u.conversationId = conversation;
        return u;
    };
    CallPickerSources s;
    ChatUser bot = user(3, "Bot");
    bot.isBot = true;
    ChatUser agent = user(4, "Agent");
    agent.isAgent = true;
    ChatUser tester = user(5, "tester", 0);
    tester.isBot = true;
    // A call-test account is listed although it is also a bot, while the plain bot and the agent
    // are left out.
    tester.isCallTest = true;
    s.contacts = {user(1, "Ana"), bot, agent, tester};
    // The same user id as the contact Ana and the other side of conversation 10. The three become
    // one entry, named after the conversation.
    s.personalContacts = {user(1, "Ana P")};
    s.conversations = {
        Conversation::fromJson(Json{{"id", 10}, {"type", "direct"}, {"name", "Ana Lima"}, {"other_user", {{"id", 1}, {"name", "Ana"}}}}),
        Conversation::fromJson(Json{{"id", 11}, {"type", "group"}, {"name", "Sales"}}),
        Conversation::fromJson(Json{{"id", 12}, {"type", "self"}, {"name", "Me"}}),
        Conversation::fromJson(Json{{"id", 13}, {"type", "direct"}, {"name", "Site"}, {"source", "site"}}),
    };
    // Group 11 is already there as a conversation, so its second name is ignored and only group 14
    // is new.
    s.groups = {GroupItem(std::make_shared<const Json>(Json{{"id", 11}, {"name", "Sales again"}})),
                GroupItem(std::make_shared<const Json>(Json{{"id", 14}, {"name", "dev"}}))};
    QStringList got;
    for (const CallRecord &r : callPickerCandidates(s, QString()))
        got << QStringLiteral("%1/%2/%3").arg(r.name()).arg(r.conversationId()).arg(r.peerId());
    // Capitals stand before small letters, so "Sales" comes ahead of "dev". The self conversation
    // and the one from the site are absent, and a missing conversation or peer shows as 0.
    EXPECT_EQ(got, (QStringList{"Ana Lima/10/1", "Sales/11/0", "dev/14/0", "tester/0/5"}));
    got.clear();
    // The filter ignores case, and "Sales again" does not return through the search.
    for (const CallRecord &r : callPickerCandidates(s, QStringLiteral("SAL"))) got << r.name();
    EXPECT_EQ(got, QStringList{"Sales"});
}

TEST(CallDetailViewTest, TheButtonsGlyphsShowOnTheThemesFilledFaceEnabledOrNot) {
    ThemedApp theme;
    CallsState state;  // calls cannot be started: Voice and Video are disabled
    CallDetailView view(&state, CallRecord(FakeCallHistory::call(2, 50, 60, "Ana")), {});
    // The view gets a size and is shown, and the events are processed, so the buttons are laid out
    // and styled before their pixels are counted.
    view.resize(600, 500);
    view.show();
    QCoreApplication::processEvents();
    for (const char *name : {"call-detail-message", "call-detail-audio", "call-detail-video"}) {
        auto *b = view.findChild<QPushButton *>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->isEnabled(), QLatin1String(name) == QLatin1String("call-detail-message")) << name;
        // The minimum applies to the two disabled buttons as well, so a glyph that fades into the
        // button's face when disabled fails the test.
        EXPECT_GE(testing_support::iconInkPixels(b), 20) << name;
    }
}

} // namespace
} // namespace zelto::test
