// The location history: pages joined across their boundary, the paging
// trigger (also for a first page shorter than the view), the filters as the
// server receives them, stale pages dropped, a failed filter change that
// leaves the old list, and the layout's threshold.

#include "zelto/core/tests/live_share_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/location_history.h"
#include "zelto/widgets/zelto_map.h"

#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// Builds one place group in the server's form. The longitude is a string on purpose of the pin
// check, which expects the number 139.5 from it, and "items" has a single record whatever the
// count says.
Json histGroup(const char *key, int count, const char *from, const char *to, Json platforms = Json::array(),
               bool ipOnly = false) {
    Json g{{"key", key}, {"count", count}, {"from", from}, {"to", to}, {"place", std::string("Place ") + key},
           {"country_code", "jp"}, {"platforms", platforms}, {"items", Json::array({Json{{"created_at", from}}})}};
    // An IP-only group has no coordinates at all; otherwise both belong to the else branch.
    if (ipOnly) g["ip_only"] = true;
    else g["lat"] = 35.0, g["lng"] = "139.5";
    return g;
}

// The count is taken as given and not summed from the groups, so callers have to keep the two in
// step.
Json histDay(const char *date, int count, Json groups) { return Json{{"date", date}, {"count", count}, {"groups", groups}}; }

// A test queues its server answers with page(), creates the view with open() and then waits with
// settled(). The answers must be queued first, because the opened view asks for its first page by
// itself.
class LocationHistoryTest : public LiveShareFixture {
protected:
    void SetUp() override {
        LiveShareFixture::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
    // The view goes before the base fixture, so it is gone when the server and clock it works with
    // are torn down.
    void TearDown() override {
        view.reset();
        LiveShareFixture::TearDown();
    }
    // Adds one answer to the queue; requests take them in order. Without a cursor the "next" key
    // is left out entirely, which marks the last page. A delay runs on the fixture's fake clock.
    void page(Json days, Json next = nullptr, std::chrono::milliseconds delay = 0ms) {
        Json body{{"ok", true}, {"days", days}, {"facets", {{"platforms", Json::array()}, {"apps", Json::array()}}}};
        if (!next.is_null()) body["next"] = next;
        FakeResponse r = FakeResponse::json(body);
        r.delay = delay;
        replies[QStringLiteral("location_history_days")].push_back(r);
    }
    // Replaces the view of an earlier round, so a test can open several in a loop. No filter or
    // refresh task is passed in.
    void open(int width = 600, int height = 500, QWidget *header = nullptr) {
        view = std::make_unique<LocationHistoryView>(std::nullopt, std::function<QCoro::Task<void>()>{}, header);
        view->resize(width, height);
        view->show();
    }
    // Both conditions are needed: loaded stays true after the first page, so by itself it would
    // not wait for a later load.
    bool settled() {
        return testing_support::pumpUntil([&] { return view->loaded() && !view->loading(); });
    }
    std::vector<RecordedRequest> requests() const { return sent(QStringLiteral("location_history_days")); }

    std::unique_ptr<LocationHistoryView> view;
};

// Pages are cut by record count, so a day or a place may be split between two. Merging has to put
// such halves together, and only neighbours at the boundary with the same date and key may be
// joined.
TEST_F(LocationHistoryTest, PagesJoinADayAndAPlaceCutByTheBoundary) {
    struct Case {
        const char *what;
        Json second;
        int days;
        Json lastDay;  // the last day after the merge
    };
    // The first page ends inside group b, which has 2 records from 08:30 to 08:50.
    const Json first = Json::array({histDay("2026-01-15", 3, Json::array({histGroup("a", 1, "09:00", "09:00"),
                                                                           histGroup("b", 2, "08:30", "08:50", {"windows"})}))});
    // The joined group: 2 + 3 = 5 records, from the earlier start 07:00 to the later end 08:50.
    // The platforms are united without repeats, in the order first met, so windows stays in front
    // although the second page names android first.
    Json joinedB = histGroup("b", 5, "07:00", "08:50", {"windows", "android"});
    // Records of the second page follow those of the first, which keeps them from newest to
    // oldest.
    joinedB["items"] = Json::array({Json{{"created_at", "08:30"}}, Json{{"created_at", "07:00"}}});
    // The day's own count grows too: 3 + 3 = 6 when b is joined, 3 + 1 = 4 when c is appended. A
    // new date leaves the first day alone and adds a second.
    const Case cases[] = {
        {"same date, same key: one group",
         Json::array({histDay("2026-01-15", 3, Json::array({histGroup("b", 3, "07:00", "08:00", {"android", "windows"})}))}),
         1, histDay("2026-01-15", 6, Json::array({histGroup("a", 1, "09:00", "09:00"), joinedB}))},
        {"same date, another key: appended",
         Json::array({histDay("2026-01-15", 1, Json::array({histGroup("c", 1, "07:00", "07:00")}))}), 1,
         histDay("2026-01-15", 4, Json::array({histGroup("a", 1, "09:00", "09:00"),
                                               histGroup("b", 2, "08:30", "08:50", {"windows"}),
                                               histGroup("c", 1, "07:00", "07:00")}))},
        {"another date: a new day",
         Json::array({histDay("2026-01-14", 1, Json::array({histGroup("b", 1, "20:00", "20:00")}))}), 2,
         histDay("2026-01-14", 1, Json::array({histGroup("b", 1, "20:00", "20:00")}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The merge changes its first argument in place, so each case works on a fresh copy.
        Json days = first;
        LocationHistoryView::_mergeDays(days, c.second);
        // Has to hold before back() is read in the next line.
        ASSERT_EQ(int(days.size()), c.days);
        EXPECT_EQ(days.back(), c.lastDay) << days.back().dump();
    }
    // The same place key on two days gives one pin; IP-only groups none.
    Json two = first;
    // The second day repeats place a and adds z, which has no position. Four groups therefore
    // leave two pins, a and b.
    LocationHistoryView::_mergeDays(two, Json::array({histDay("2026-01-14", 2, Json::array({
        histGroup("a", 1, "20:00", "20:00"), histGroup("z", 1, "19:00", "19:00", {}, true)}))}));
    const auto pins = LocationHistoryView::_placePins(two);
    ASSERT_EQ(pins.size(), 2);
    // Pins come in the order in which their places first appear.
    EXPECT_EQ(pins[0].id, "a");
    EXPECT_EQ(pins[1].id, "b");
    EXPECT_DOUBLE_EQ(pins[1].point.lng, 139.5);
}

// One group per page does not fill a view 900 pixels high, so there is nothing to scroll and the
// scroll bar cannot trigger the next page. The view has to go on by itself until the cursor runs
// out.
TEST_F(LocationHistoryTest, AShortPageLoadsTheNextUntilTheViewIsFullOrNothingIsLeft) {
    page(Json::array({histDay("2026-01-15", 1, Json::array({histGroup("a", 1, "09:00", "09:00")}))}), Json{{"before", 1}});
    page(Json::array({histDay("2026-01-14", 1, Json::array({histGroup("b", 1, "09:00", "09:00")}))}), Json{{"before", 2}});
    page(Json::array({histDay("2026-01-13", 1, Json::array({histGroup("c", 1, "09:00", "09:00")}))}));
    open(600, 900);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 3 && !view->loading(); }));
    testing_support::pumpEvents();
    EXPECT_EQ(view->days().size(), 3u);
    EXPECT_FALSE(view->hasNext());
    const auto sentPages = requests();
    // The fields of the "next" object go back to the server as form values. The first request has
    // none, the later ones send the cursor of the page before.
    EXPECT_EQ(sentPages[0].formValue(QStringLiteral("before")), "");
    EXPECT_EQ(sentPages[1].formValue(QStringLiteral("before")), "1");
    EXPECT_EQ(sentPages[2].formValue(QStringLiteral("before")), "2");
    EXPECT_FALSE(view->rowKeys().contains(QStringLiteral("more"))) << "no spinner once the last page is in";
}

// The list is too short to fill the view, so the condition for loading on stays true after the
// failure. Without a stop at the error the view would ask again and again.
TEST_F(LocationHistoryTest, AFailedFurtherPageOfAShortListIsNotRetriedAtOnce) {
    page(Json::array({histDay("2026-01-15", 1, Json::array({histGroup("a", 1, "09:00", "09:00")}))}), Json{{"before", 1}});
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"message", "Try later."}}, 503);
    replies[QStringLiteral("location_history_days")].push_back(refused);
    // A second refusal is queued so that an immediate retry would be answered like the first and
    // be counted.
    replies[QStringLiteral("location_history_days")].push_back(refused);
    open(600, 900);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() >= 2 && !view->loading(); }));
    // Gives a wrong retry half a second to appear. The result is ignored, since running into the
    // time limit is the expected outcome; the count below decides.
    testing_support::pumpUntil([&] { return requests().size() > 2; }, 500ms);
    EXPECT_EQ(requests().size(), 2u);
    // The message comes from the body of the refused answer.
    EXPECT_EQ(view->error(), "Try later.");
    EXPECT_TRUE(view->hasNext()) << "the cursor stays for the next try";
    EXPECT_EQ(view->days().size(), 1u);
    EXPECT_TRUE(view->rowKeys().contains(QStringLiteral("error")));
}

// The counterpart of the short page: 30 groups are higher than the 400 pixel view, so the next
// page waits until the distance to the end falls below kPageAhead.
TEST_F(LocationHistoryTest, AFullPageWaitsForTheScrollNearTheEnd) {
    Json groups = Json::array();
    for (int i = 0; i < 30; ++i) groups.push_back(histGroup(("k" + std::to_string(i)).c_str(), 1, "09:00", "09:00"));
    page(Json::array({histDay("2026-01-15", 30, groups)}), Json{{"before", 1}});
    page(Json::array({histDay("2026-01-14", 1, Json::array({histGroup("x", 1, "09:00", "09:00")}))}));
    open(600, 400);
    ASSERT_TRUE(settled());
    testing_support::pumpEvents();
    EXPECT_EQ(requests().size(), 1u) << "the page fills the view";
    QScrollBar *bar = view->list()->verticalScrollBar();
    // The list must be longer than the trigger distance. Otherwise the top position would already
    // lie within it and the checks below would prove nothing.
    ASSERT_GT(bar->maximum(), LocationHistoryView::kPageAhead);
    // Leaves exactly kPageAhead to scroll, which tests the boundary: with a maximum of 1500 the
    // value is 1100, and a rest of 400 does not load yet.
    bar->setValue(bar->maximum() - LocationHistoryView::kPageAhead);  // not yet within 400 px
    testing_support::pumpEvents();
    EXPECT_EQ(requests().size(), 1u);
    bar->setValue(bar->maximum());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 2 && !view->loading(); }));
    EXPECT_EQ(view->days().size(), 2u);
}

// After the failure the view shows days of one filter while another is selected. A cursor belongs
// to the filter it was made for, so scrolling must start the new filter from its beginning and not
// send the old cursor.
TEST_F(LocationHistoryTest, AfterAFailedFilterChangeTheScrollDoesNotContinueTheOldList) {
    Json groups = Json::array();
    for (int i = 0; i < 30; ++i) groups.push_back(histGroup(("k" + std::to_string(i)).c_str(), 1, "09:00", "09:00"));
    page(Json::array({histDay("2026-01-15", 30, groups)}), Json{{"cursor", "c1"}});
    // Refuses the filter change. The answer after it is for the request that the scroll sets off.
    replies[QStringLiteral("location_history_days")].push_back(FakeResponse::json(Json{{"ok", false}}, 500));
    page(Json::array({histDay("2026-01-20", 1, Json::array({histGroup("t", 1, "09:00", "09:00")}))}));
    open(600, 400);
    ASSERT_TRUE(settled());
    auto *today = view->findChild<QPushButton *>(QStringLiteral("loc-p-today"));
    ASSERT_TRUE(today && today->isVisible());
    QTest::mouseClick(today, Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 2 && !view->loading(); }));
    EXPECT_FALSE(view->error().isEmpty());
    EXPECT_EQ(view->days().size(), 1u) << "a failed load keeps the shown days";

    QScrollBar *bar = view->list()->verticalScrollBar();
    // Reaching the end would normally fetch the page after cursor c1.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 3 && !view->loading(); }));
    testing_support::pumpEvents();
    const auto r = requests();
    EXPECT_EQ(r[2].formValue(QStringLiteral("period")), "today");
    EXPECT_EQ(r[2].formValue(QStringLiteral("cursor")), "") << "the cursor of the 7-day list";
    // A single day is left: the answer replaces the 7-day list and is not merged into it.
    ASSERT_EQ(view->days().size(), 1u);
    EXPECT_EQ(view->days()[0]["date"], "2026-01-20");
}

// Changes the filters with the first request either still open or already answered. In both orders
// the result must belong to the newer filters.
TEST_F(LocationHistoryTest, FiltersGoToTheServerAndAnOlderReplyIsDropped) {
    for (auto slowFirst : {true, false}) {
        SCOPED_TRACE(slowFirst ? "the first reply comes last" : "the replies come in order");
        chatServer.clearRequests();
        // Answers left from the previous round would otherwise be used first.
        replies.clear();
        page(Json::array({histDay("2026-01-15", 1, Json::array({histGroup("old", 1, "09:00", "09:00")}))}), nullptr,
             slowFirst ? 5000ms : 0ms);
        page(Json::array({histDay("2026-01-10", 1, Json::array({histGroup("new", 1, "09:00", "09:00")}))}));
        open();
        // In the slow round the test waits just until the request is out, so the filters change
        // while its answer is still pending.
        if (!slowFirst) ASSERT_TRUE(settled());
        else ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 1; }));
        // The arguments are period, platform and app, as the form values below show.
        view->_set(QStringLiteral("30d"), QStringLiteral("android"), QStringLiteral("zelto_app"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 2; }));
        // Six seconds pass the five-second delay, so the old answer arrives after the new one and
        // has its chance to overwrite the list.
        advance(6s);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !view->loading() && view->loaded(); }));
        testing_support::pumpEvents();
        const auto r = requests();
        EXPECT_EQ(r[0].formValue(QStringLiteral("period")), "7d");
        EXPECT_EQ(r[0].formValue(QStringLiteral("platform")), "");
        EXPECT_EQ(r[1].formValue(QStringLiteral("period")), "30d");
        EXPECT_EQ(r[1].formValue(QStringLiteral("platform")), "android");
        EXPECT_EQ(r[1].formValue(QStringLiteral("app")), "zelto_app");
        ASSERT_EQ(view->days().size(), 1u);
        EXPECT_EQ(view->days()[0]["date"], "2026-01-10");
    }
}

// Two conditions decide the layout: a width of at least 900 and at least one group with a
// position. The header is in the list exactly when the map is not beside it.
TEST_F(LocationHistoryTest, TheMapStandsBesideTheListFrom900WithAPlace) {
    struct Case {
        const char *what;
        int width;
        bool ipOnly;
        bool map;
    };
    const Case cases[] = {{"899", 899, false, false}, {"900 with a place", 900, false, true},
                          {"900, IP only", 900, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page(Json::array({histDay("2026-01-15", 3, Json::array({histGroup("a", 3, "09:00", "09:40", {}, c.ipOnly)}))}));
        // A new header for each round, because the view takes the one it is given into its own
        // list.
        auto *header = new QWidget;
        open(c.width, 600, header);
        ASSERT_TRUE(settled());
        testing_support::pumpEvents();
        EXPECT_EQ(view->mapShown(), c.map);
        EXPECT_EQ(view->headerShown(), !c.map);
        // A tap opens a group of several records; the map follows a place, never an IP-only group.
        view->tapGroup(QStringLiteral("2026-01-15#0"));
        // Group keys are the date and the group's index within the day, here the first one.
        EXPECT_TRUE(view->expanded().contains(QStringLiteral("2026-01-15#0")));
        // The focus depends on the group having a place, not on the map being shown: it is also
        // set at width 899.
        EXPECT_EQ(view->focus().has_value(), !c.ipOnly);
        view->_set(QStringLiteral("today"));
        EXPECT_TRUE(view->expanded().isEmpty()) << "a filter change closes the groups";
        ASSERT_TRUE(settled());
    }
}

// Uses a list far longer than the view to show that rows cost no widgets, then checks that the few
// real widgets in it, the header and the filter chips, survive changes of layout and still react.
TEST_F(LocationHistoryTest, RowsArePaintedInOneListThatKeepsTheDayAndPlaceOrder) {
    Json groups = Json::array();
    for (int i = 0; i < 200; ++i) groups.push_back(histGroup(("k" + std::to_string(i)).c_str(), 2, "09:00", "09:30"));
    page(Json::array({histDay("2026-01-15", 400, groups),
                      histDay("2026-01-14", 1, Json::array({histGroup("z", 1, "08:00", "08:00", {}, true)}))}));
    auto *header = new QWidget;
    header->setMinimumHeight(50);
    // Becomes null if the header is deleted, which the check after the two resizes relies on.
    QPointer<QWidget> kept(header);
    open(600, 500, header);
    ASSERT_TRUE(settled());
    testing_support::pumpEvents();
    // Taken before a row is opened, as the number to compare with afterwards.
    const int widgetsShown = int(view->findChildren<QWidget *>().size());

    const QStringList keys = view->rowKeys();
    // The sum is 207 rows: 2 on top, a day with its 200 groups, a day with its single group, and 2
    // at the end.
    ASSERT_EQ(keys.size(), 2 /*header, filters*/ + 1 + 200 + 1 + 1 + 2 /*retention, end*/);
    EXPECT_EQ(keys.mid(0, 4), (QStringList{"header", "filters", "day:2026-01-15", "group:2026-01-15#0"}));
    // Rows 0 and 1 are header and filters, row 2 is the first day and its groups fill 3 to 202, so
    // the second day stands at 203.
    EXPECT_EQ(keys.mid(203, 2), (QStringList{"day:2026-01-14", "group:2026-01-14#0"}));

    // A click on a row opens it, and the opened row grows by its record lines.
    QListView *list = view->list();
    // Row 3 is the first group, after header, filters and day.
    const QModelIndex first = list->model()->index(3, 0);
    const int closedHeight = list->visualRect(first).height();
    // Item views receive mouse events on their viewport, and visualRect uses the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    EXPECT_TRUE(view->expanded().contains(QStringLiteral("2026-01-15#0")));
    // The new height comes with a later layout pass, so it is polled. The index is asked for again
    // each time, since a plain model index must not be kept across model changes.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return list->visualRect(list->model()->index(3, 0)).height() > closedHeight; }));
    EXPECT_EQ(view->rowKeys(), keys) << "opening a group keeps every row where it was";
    EXPECT_EQ(int(view->findChildren<QWidget *>().size()), widgetsShown) << "rows are painted, not made of widgets";

    // The header leaves the list beside the map and comes back, the same widget.
    view->resize(1000, 500);
    testing_support::pumpEvents();
    EXPECT_TRUE(view->mapShown());
    EXPECT_FALSE(view->rowKeys().contains(QStringLiteral("header")));
    view->resize(600, 500);
    testing_support::pumpEvents();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(view->headerShown());
    // Same pointer as at the start: the header was moved out and back, not rebuilt.
    EXPECT_EQ(list->indexWidget(list->model()->index(0, 0)), header);

    // The chips stand in the list as widgets and take their taps.
    page(Json::array());
    auto *chip = view->findChild<QPushButton *>(QStringLiteral("loc-p-30d"));
    ASSERT_TRUE(chip && chip->isVisible());
    QTest::mouseClick(chip, Qt::LeftButton);
    // Two requests in all, the opening one and this one, so neither the opened group nor the
    // resizes loaded anything.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return requests().size() == 2 && !view->loading(); }));
    EXPECT_EQ(requests()[1].formValue(QStringLiteral("period")), "30d");
    EXPECT_TRUE(view->rowKeys().contains(QStringLiteral("empty")));
    bool shownChecked = false;  // the chips of the rebuilt bar (the old ones go later)
    // The search by name can also return the chip of the replaced bar, so it is enough that one of
    // them is both visible and checked.
    for (auto *c : view->findChildren<QPushButton *>(QStringLiteral("loc-p-30d"))) shownChecked |= c->isVisible() && c->isChecked();
    EXPECT_TRUE(shownChecked);
}

} // namespace
} // namespace zelto::test
