// The work calendar against the fake back office: the period each view and
// anchor asks for, overlapping loads (only the newest applies), access
// failures versus network failures, the week grid's scroll offset across
// rebuilds, the back office's date across its midnight, the preferences
// across a restart, the panel's filters, and the conversions from payload to
// kit items, marks and year counts.

#include "zelto/screens/calendar/revave_calendar_screen.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/core/tests/themed_app.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/common.h"

#include "testing/button_ink.h"

#include "doravu_virovevi/src/calendar.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <ctime>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Range and year requests share this path and differ in their action parameter.
const char *kWorkPath = "/api/mobile/zelto_work.php";

// The default times fall on the day that SetUp gives the clock, so the item lies in the period the
// screen opens on. Keys in extra replace the defaults or are added.
Json calItem(const char *id, const char *type, Json extra = Json::object()) {
    Json m{{"id", id}, {"title", std::string("Item ") + id}, {"calendarType", type}, {"startAt", "2025-03-10 10:00:00"},
           {"endAt", "2025-03-10 11:00:00"}, {"timeLabel", "10:00"}};
    for (auto &[k, v] : extra.items()) m[k] = v;
    return m;
}

// The answer to a range request. Ideas are listed as a source although no test serves an item of
// that type, which lets the panel test check that such a source gets no filter row.
Json rangeReply(Json events, Json extra = Json::object()) {
    Json r{{"ok", true},
           {"events", std::move(events)},
           {"sources", Json::array({{{"type", "event"}, {"label", "Events"}, {"accent", "#2563EB"}},
                                    {{"type", "task"}, {"label", "Tasks"}, {"accent", "#16A34A"}},
                                    {{"type", "task_bug"}, {"label", "Bugs"}, {"accent", "#DC2626"}},
                                    {{"type", "task_idea"}, {"label", "Ideas"}, {"accent", "#F59E0B"}}})},
           {"open_weekdays", Json::array({1, 2, 3, 4, 5})},
           {"caps", {{"create", true}}}};
    for (auto &[k, v] : extra.items()) r[k] = v;
    return r;
}

// Runs the screen in English at a fixed time against the fake server. A test sets the answers
// first, then calls open() and waits with settled(), since the first load starts with the screen.
class CalendarScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared by the whole process, so it is kept here and put back in
        // TearDown.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        // The screen takes its anchor from this clock when it is built, so the time must be set
        // before open().
        clock.setWall(QDateTime(QDate(2025, 3, 10), QTime(1, 0), Qt::UTC));  // 10:00 in Japan
        signIn();
    }
    void TearDown() override {
        // The screen goes first, while the server and clock of the base fixture still exist.
        // Pumping afterwards handles events its destruction left behind.
        screen.reset();
        pumpEvents();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    // Returns without waiting for the load. The assignment builds the new screen before it
    // destroys an old one, so tests that open again reset screen first; otherwise two would be
    // alive at once. At 1200 the side panel fits, at 700 it does not.
    RevaveCalendarScreen &open(int width = 1200) {
        screen = std::make_unique<RevaveCalendarScreen>();
        screen->resize(width, 800);
        screen->show();
        return *screen;
    }
    // Gives false when the load does not end in time, so callers assert on it.
    bool settled() { return pumpUntil([&] { return !screen->loading(); }); }
    // Copies the matching requests in the order they were logged, range and year alike, so the
    // last entry belongs to the latest step.
    std::vector<RecordedRequest> gets() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path == QLatin1String(kWorkPath)) out.push_back(r);
        return out;
    }
    // Range requests get the same items whatever period they ask for, so moving to another month
    // keeps the item count. The year answer has one day with the pair 2 and 1, open items before
    // closed ones. The events are captured by value because the fallback runs long after this
    // call.
    void serveItems(Json events) {
        revaveServer.setFallback([events](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) == u"calendar_year")
                return FakeResponse::json(Json{{"ok", true},
                                               {"holidays", {{"2025-03-20", {{"name", "Equinox"}}}}},
                                               {"counts", {{"2025-03-10", {{"event", {2, 1}}}}}}});
            return FakeResponse::json(rangeReply(events));
        });
    }
    QString savedLang;
    std::unique_ptr<RevaveCalendarScreen> screen;
};

TEST_F(CalendarScreenTest, EachViewAsksForItsPeriod) {
    serveItems(Json::array());
    open();
    ASSERT_TRUE(settled());
    // Each step acts on the state the one before left, so their order matters. The month view asks
    // for six whole weeks from a Sunday: 1 March 2025 is a Saturday, so it starts on 23 February
    // and ends 41 days later, on 5 April. The list asks for exactly the month, the week for Sunday
    // to Saturday, and a day for itself.
    struct Step {
        std::function<void()> act;
        const char *action;
        const char *from;
        const char *to;
    } steps[] = {
        {[] {}, "calendar", "2025-02-23", "2025-04-05"},
        {[this] { screen->setView(QCalView::list); }, "calendar", "2025-03-01", "2025-03-31"},
        {[this] { screen->setView(QCalView::week); }, "calendar", "2025-03-09", "2025-03-15"},
        {[this] { screen->go(+1); }, "calendar", "2025-03-16", "2025-03-22"},
        {[this] { screen->openDay(QDate(2025, 3, 18)); }, "calendar", "2025-03-18", "2025-03-18"},
        {[this] { screen->go(-1); }, "calendar", "2025-03-17", "2025-03-17"},
        {[this] { screen->openMonth(QDate(2025, 1, 31)); }, "calendar", "2024-12-29", "2025-02-08"},
        {[this] { screen->go(+1); }, "calendar", "2025-01-26", "2025-03-08"},
    };
    std::size_t expected = 0;
    for (const Step &step : steps) {
        step.act();
        ASSERT_TRUE(settled());
        ++expected;
        const auto sent = gets();
        // An exact count, so a step that loads twice or not at all fails here, before its dates
        // are compared.
        ASSERT_EQ(sent.size(), expected) << step.from;
        const RecordedRequest &r = sent.back();
        EXPECT_EQ(r.query.first().first, QStringLiteral("action"));
        EXPECT_EQ(r.queryValue(QStringLiteral("action")), QLatin1String(step.action));
        EXPECT_EQ(r.queryValue(QStringLiteral("from")), QLatin1String(step.from));
        EXPECT_EQ(r.queryValue(QStringLiteral("to")), QLatin1String(step.to));
        // The position is checked too: action comes first in the query and the language last.
        EXPECT_EQ(r.query.last(), qMakePair(QStringLiteral("ui_lang"), QStringLiteral("en")));
        EXPECT_EQ(r.header("X-Zelto-Snapshot"), QByteArray("1"));
    }
    // Stepping by month lands on the first day, so a start on the 31st cannot skip or clamp
    // February.
    EXPECT_EQ(screen->anchor(), QDate(2025, 2, 1)) << "next from 31 January is 1 February";

    // The year: the year payload, and no month fetch since a range is loaded.
    screen->setView(QCalView::year);
    ASSERT_TRUE(settled());
    auto sent = gets();
    ASSERT_EQ(sent.size(), expected + 1);
    EXPECT_EQ(sent.back().queryValue(QStringLiteral("action")), QStringLiteral("calendar_year"));
    EXPECT_EQ(sent.back().queryValue(QStringLiteral("year")), QStringLiteral("2025"));
    // The day's pair is 2 open and 1 closed; with closed items hidden, 2 remain of the 3.
    EXPECT_EQ(screen->yearCounts().value(QStringLiteral("2025-03-10")), 2) << "closed items hidden";
    ASSERT_TRUE(screen->marks().contains(QStringLiteral("2025-03-20")));
    // The year whose data is shown again: no request.
    screen->setView(QCalView::year);
    ASSERT_TRUE(settled());
    EXPECT_EQ(gets().size(), expected + 1);
}

TEST_F(CalendarScreenTest, TheYearFirstAlsoFetchesTheAnchorMonth) {
    serveItems(Json::array());
    // The saved view is read when the screen is built, so it must be stored before open().
    platform::Preferences::I().setString(QStringLiteral("cal_view"), QStringLiteral("year"));
    open();
    ASSERT_TRUE(settled());
    const auto sent = gets();
    // No range has been loaded yet, so the year view needs a second request. It follows the year
    // request and covers 1 to 31 March, not the six weeks of the month grid.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("action")), QStringLiteral("calendar_year"));
    EXPECT_EQ(sent[1].queryValue(QStringLiteral("from")), QStringLiteral("2025-03-01"));
    EXPECT_EQ(sent[1].queryValue(QStringLiteral("to")), QStringLiteral("2025-03-31"));
    EXPECT_TRUE(screen->range().has_value());
    EXPECT_TRUE(screen->findChild<doravu_virovevi::OrvaneCalendarBody *>(QStringLiteral("calendar-body")));
}

// Both orders of arrival are played. March carries one item and April two, so the item count at
// the end tells whose answer was applied.
TEST_F(CalendarScreenTest, OnlyTheNewestNavigationApplies) {
    for (const bool olderLast : {true, false}) {
        SCOPED_TRACE(olderLast ? "older answers last" : "older answers first");
        revaveServer.clearRequests();
        // A snapshot kept from the first pass could otherwise supply data in the second.
        OfflineSnapshots::clearMemory();
        FakeResponse march = FakeResponse::json(rangeReply(Json::array({calItem("m", "event")})));
        FakeResponse april = FakeResponse::json(rangeReply(Json::array({calItem("a1", "event"), calItem("a2", "event")})));
        (olderLast ? march : april).delay = 5s;
        // 23 February is the first day of the March grid, so this start date tells the two months
        // apart.
        revaveServer.setFallback([march, april](const RecordedRequest &r) {
            return r.queryValue(QStringLiteral("from")) == u"2025-02-23" ? march : april;
        });
        open();
        // The March request must have reached the server before the step to April, or the two
        // loads would not overlap.
        ASSERT_TRUE(revaveServer.waitForRequests(1));
        screen->go(+1);
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        advance(5s);
        ASSERT_TRUE(settled());
        // Runs events for the full 200ms, so that an older answer arriving late has its chance to
        // do harm before the checks.
        pumpUntil([] { return false; }, 200ms);
        ASSERT_TRUE(screen->range());
        EXPECT_EQ(screen->range()->items().size(), 2);
        // The key is the period's first and last day. 1 April 2025 is a Tuesday, so the grid runs
        // from Sunday 30 March to 10 May.
        EXPECT_EQ(screen->loadedKey(), QStringLiteral("2025-03-30|2025-05-10"));
        screen.reset();
    }
}

TEST_F(CalendarScreenTest, FailuresClearOrKeepTheData) {
    // A server error (500) keeps the last data on screen with a warning. 403 and 401 mean the user
    // may not see it, so the data is cleared and the error takes its place.
    struct Case {
        int status;
        bool cleared;
    } cases[] = {{500, false}, {403, true}, {401, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        revaveServer.clearRequests();
        OfflineSnapshots::clearMemory();
        serveItems(Json::array({calItem("1", "event")}));
        open();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(screen->range());
        // Swapped after a good load, so that there is data to keep or to clear when the next month
        // fails.
        revaveServer.setFallback([c](const RecordedRequest &) { return FakeResponse::json(Json{{"message", "Nope"}}, c.status); });
        screen->go(+1);
        ASSERT_TRUE(settled());
        EXPECT_EQ(!screen->range().has_value(), c.cleared);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("calendar-error")) != nullptr, c.cleared);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("saved-data-warning")) != nullptr, !c.cleared);
        // The error is recorded in both outcomes; they differ in whether the old data stays.
        EXPECT_TRUE(screen->error().has_value());
        screen.reset();
    }
    // A transport failure (nothing listening) keeps the data too.
    serveItems(Json::array({calItem("1", "event")}));
    open();
    ASSERT_TRUE(settled());
    revaveServer.setFallback([](const RecordedRequest &) {
        FakeResponse drop = FakeResponse::json(Json::object());
        // The connection ends without an HTTP status, so the screen has no code that could tell it
        // access was refused.
        drop.dropConnection = true;
        return drop;
    });
    screen->go(+1);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(screen->range());
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("saved-data-warning")));
}

TEST_F(CalendarScreenTest, TheBodyFadesWhileALoadRunsAndBack) {
    FakeResponse march = FakeResponse::json(rangeReply(Json::array({calItem("m", "event")})));
    FakeResponse april = FakeResponse::json(rangeReply(Json::array({calItem("a", "event")})));
    // Long enough for the fade to reach its end while the load still runs.
    april.delay = 2s;
    revaveServer.setFallback([march, april](const RecordedRequest &r) {
        return r.queryValue(QStringLiteral("from")) == u"2025-02-23" ? march : april;
    });
    // the body on screen (once a replaced one is gone) and the opacity its veil gives it
    const auto shown = [this]() -> double {
        pumpEvents();
        const auto bodies = screen->findChildren<doravu_virovevi::OrvaneCalendarBody *>(QStringLiteral("calendar-body"));
        if (bodies.size() != 1 || !bodies.first()->isVisible()) return -1;
        const auto veils = screen->findChildren<QWidget *>(QStringLiteral("calendar-dim"));
        if (veils.size() != 1) return -1;
        const double opacity = veils.first()->property("opacity").toDouble();
        // At full opacity the veil must be hidden, and below it shown.
        if (veils.first()->isVisible() != (opacity < 1.0)) return -1;
        if (opacity < 1.0 && veils.first()->geometry() != bodies.first()->geometry()) return -2;  // covers the body
        return opacity;
    };
    // What the window holds is what the screen draws afresh: no stale or shifted
    // copy of the body stays behind while it fades.
    const auto drawnAsRendered = [this] {
        pumpEvents();
        // One image is what the window holds, the other a fresh rendering. Both are brought to the
        // same pixel format, because images in different formats would not compare equal.
        const QImage held = screen->screen()->grabWindow(screen->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return held == fresh;
    };
    open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(), 1.0) << "the first data shows at once at full opacity";

    screen->go(+1);
    ASSERT_TRUE(screen->loading());
    EXPECT_EQ(shown(), 1.0) << "the fade starts from where it stood";
    // A point inside the fade, where the opacity must lie strictly between its two ends.
    advance(64ms);
    EXPECT_GT(shown(), RevaveCalendarScreen::kDimmedOpacity);
    EXPECT_LT(shown(), 1.0);
    EXPECT_EQ(shown(), screen->bodyOpacity());
    // A whole duration on top of the 64ms already passed, so the fade has ended and the exact end
    // value can be compared.
    advance(RevaveCalendarScreen::kDimDuration);
    EXPECT_EQ(shown(), RevaveCalendarScreen::kDimmedOpacity);
    EXPECT_TRUE(drawnAsRendered());

    // Passes the server's delay for April, so the answer comes in while the body is fully dimmed.
    advance(2s);
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->range()->items().size(), 1);
    EXPECT_LT(shown(), 1.0) << "the new period's body carries on from the dimmed state";
    advance(64ms);
    EXPECT_GT(shown(), RevaveCalendarScreen::kDimmedOpacity);
    advance(RevaveCalendarScreen::kDimDuration);
    EXPECT_EQ(shown(), 1.0);
    EXPECT_TRUE(drawnAsRendered());
}

TEST_F(CalendarScreenTest, TheWeekGridKeepsItsScrollOffsetAcrossRebuilds) {
    // An item after midnight and one before the next make the grid a whole day tall.
    serveItems(Json::array({calItem("early", "event", Json{{"startAt", "2025-03-10 00:30:00"}, {"endAt", "2025-03-10 01:00:00"}}),
                            calItem("late", "event", Json{{"startAt", "2025-03-11 22:00:00"}, {"endAt", "2025-03-11 23:30:00"}})}));
    open();
    // A low window leaves much of the grid outside the view, which gives the scroll bar the range
    // of at least 600 needed below.
    screen->resize(1200, 500);
    screen->setView(QCalView::week);
    ASSERT_TRUE(settled());
    // Finds the scroll area anew on each call, because a rebuild may replace it and a kept pointer
    // would dangle. Null means the grid is missing or hidden.
    const auto grid = [this]() -> QScrollBar * {
        pumpEvents();
        auto *area = screen->findChild<QScrollArea *>(QStringLiteral("qcal-week-scroll"));
        return area && area->isVisible() ? area->verticalScrollBar() : nullptr;
    };
    // Three different ways to rebuild the grid: new data for the same week, another week, and a
    // filter change that redraws data already loaded.
    struct Step {
        const char *what;
        std::function<void()> run;
    } steps[] = {
        {"the retained page's refresh", [this] { settle(screen->load(true)); }},
        {"the next week", [this] { screen->go(+1); }},
        {"a filter", [this] { screen->toggleHideClosed(); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(grid());
        // Without this room setValue(600) would be clamped, and the comparison after the step
        // would fail for the wrong reason.
        ASSERT_GE(grid()->maximum(), 600);
        grid()->setValue(600);
        step.run();
        ASSERT_TRUE(settled());
        ASSERT_TRUE(grid());
        EXPECT_EQ(grid()->value(), 600);
    }
}

TEST_F(CalendarScreenTest, TodayIsTheBackOfficeDateInAnyZone) {
    // Kept because the zone belongs to the process and later tests would inherit the change.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    // The C library takes up a changed TZ when tzset runs, so it follows each change of the
    // variable.
    tzset();
    serveItems(Json::array());
    // Midnight in Japan is 15:00 UTC. One second earlier it is still the 9th there, and at 15:00
    // it is the 10th. In São Paulo both moments fall around noon on the 9th, so using the
    // machine's zone would fail the second case.
    struct Case {
        QTime utc;
        QDate today;
    } cases[] = {{QTime(14, 59, 59), QDate(2025, 3, 9)}, {QTime(15, 0, 0), QDate(2025, 3, 10)}};
    for (const Case &c : cases) {
        clock.setWall(QDateTime(QDate(2025, 3, 9), c.utc, Qt::UTC));
        EXPECT_EQ(revaveNow().date(), c.today);
        open();
        // Checked before the load ends, since the anchor comes from the clock and not from an
        // answer.
        EXPECT_EQ(screen->anchor(), c.today);
        ASSERT_TRUE(settled());
        screen.reset();
    }
    // qgetenv gives an empty array for a variable that was not set, and in that case the variable
    // is removed again.
    if (savedTz.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", savedTz);
    tzset();
}

TEST_F(CalendarScreenTest, PanelFiltersSaveAndSurviveARestart) {
    // One item in a plain group, one of a task type, one of a type no group holds, and one closed
    // item, so each filter changes the count in its own way.
    serveItems(Json::array({calItem("1", "event"), calItem("2", "task_bug"), calItem("3", "holiday_x"),
                            calItem("4", "event", Json{{"isClosed", true}})}));
    open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->kitItems().size(), 3) << "closed hidden by default";
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("calendar-source-task")));
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("calendar-source-task_bug")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("calendar-source-task_idea"))) << "no item of that type";

    screen->toggleAllGroups();
    // Of the three items shown before, the event and the bug belong to groups and disappear;
    // holiday_x stays.
    EXPECT_EQ(screen->kitItems().size(), 1) << "a type outside the groups still shows";
    auto *toggle = screen->findChild<QPushButton *>(QStringLiteral("calendar-toggle-all"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Select all"));
    screen->toggleAllGroups();
    EXPECT_TRUE(screen->hidden().isEmpty());

    // With one of its types hidden the tasks group still counts as on, so the next toggle hides
    // the rest instead of showing the bug again.
    screen->toggleType(QStringLiteral("task_bug"));
    screen->toggleGroup(QStringLiteral("tasks"));  // still on: hides all seven
    for (const QString &t : kCalendarTaskTypes) EXPECT_TRUE(screen->hidden().contains(t)) << t.toStdString();
    screen->toggleGroup(QStringLiteral("tasks"));
    EXPECT_TRUE(screen->hidden().isEmpty());

    screen->toggleGroup(QStringLiteral("meeting"));
    screen->toggleHideClosed();
    screen->setWorkdays(true);
    screen->setView(QCalView::week);
    ASSERT_TRUE(settled());
    // Closed items are shown again, which brings the fourth back, and none of the four is of the
    // hidden type meeting.
    EXPECT_EQ(screen->kitItems().size(), 4);
    // Destroying the screen stands for closing the program: what the next one knows must come from
    // the preferences.
    screen.reset();

    open();
    // Read before the load ends, which shows that the view and filters come from the saved
    // preferences.
    EXPECT_EQ(screen->view(), QCalView::week);
    EXPECT_EQ(screen->hidden(), QSet<QString>{QStringLiteral("meeting")});
    EXPECT_FALSE(screen->hideClosed());
    EXPECT_TRUE(screen->workdaysOnly());
    ASSERT_TRUE(settled());
    screen->showAll();
    EXPECT_TRUE(screen->hidden().isEmpty());
    EXPECT_TRUE(screen->hideClosed());
    EXPECT_TRUE(screen->workdaysOnly()) << "all events leaves the workdays flag";
    // The reset must reach the preferences too, or the hidden type would return at the next start.
    EXPECT_EQ(platform::Preferences::I().getStringList(QStringLiteral("cal_hidden_types")), QStringList{});

    // A view name the screen does not know must fall back to the month instead of failing.
    platform::Preferences::I().setString(QStringLiteral("cal_view"), QStringLiteral("fortnight"));
    screen.reset();
    open(700);
    EXPECT_EQ(screen->view(), QCalView::month);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("calendar-panel"))) << "narrow: no side panel";
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("calendar-filters")));
}

// The uncheck-all link reads as a link in the live program's theme, whose
// buttons are filled with the primary colour.
TEST_F(CalendarScreenTest, TheUncheckAllLinkKeepsItsLookUnderTheAppTheme) {
    // The theme is in place before the screen is built, so the buttons are styled by it from the
    // start.
    const ThemedApp themed;
    serveItems(Json::array({calItem("1", "event")}));
    open();
    ASSERT_TRUE(settled());
    auto *toggle = screen->findChild<QPushButton *>(QStringLiteral("calendar-toggle-all"));
    ASSERT_TRUE(toggle);
    const QImage shot = toggle->grab().toImage();
    int blue = 0;  // the link's ink, or a button's fill
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Counts clearly blue pixels: strong in blue and more than 80 above red. White and
            // grey have equal channels, a difference of 0, and so do not count.
            if (c.blue() > 150 && c.blue() - c.red() > 80) ++blue;
        }
    EXPECT_GT(blue, 0) << "the text shows in the link colour";
    // Letters cover a small part of the button, whereas a fill would turn most of it blue and pass
    // a quarter of the area.
    EXPECT_LT(blue, shot.width() * shot.height() / 4) << "the link is no filled button";
    EXPECT_LE(toggle->sizeHint().height(), 40);
}

// The side panel's violet boxes show their tick, under the live theme too.
TEST_F(CalendarScreenTest, ATickedPanelBoxShowsItsTick) {
    const ThemedApp themed;
    serveItems(Json::array({calItem("1", "event")}));
    open();
    ASSERT_TRUE(settled());
    pumpEvents();
    auto *panel = screen->findChild<QWidget *>(QStringLiteral("calendar-panel"));
    ASSERT_TRUE(panel);
    const QList<QCheckBox *> boxes = panel->findChildren<QCheckBox *>();
    int shown = 0;
    for (QCheckBox *box : boxes) {
        if (!box->isVisible()) continue;
        ++shown;
        // Tests both directions: a ticked box must have more than 6 mark pixels and an unticked
        // one must not.
        EXPECT_EQ(testing_support::indicatorMarkPixels(box) > 6, box->isChecked());
    }
    // Guards against a loop that passed because it found hardly any visible box; the next check
    // makes sure at least one of them was ticked.
    EXPECT_GE(shown, 5);
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](QCheckBox *b) { return b->isVisible() && b->isChecked(); }));
}

// Expected starts are written in UTC because the back office's wall time is carried as it stands.
// Tasks and demands get no end and are neither timed nor all day, even with a time of 00:00 -
// 23:59. For other items that time means all day, also with blanks around it. A start of 23:59
// counts as having no time.
TEST(CalendarKitItems, ConversionRules) {
    const QDate anchor(2025, 3, 15);
    struct Case {
        const char *what;
        Json item;
        QDateTime start;
        bool hasEnd, allDay, timed, task;
        const char *subtitle;
    } cases[] = {
        {"timed event", calItem("1", "meeting", Json{{"typeLabel", "Meeting"}, {"assignedUserName", "Ana"}}),
         QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC), true, false, true, false, "Meeting · Ana"},
        {"23:59 is untimed", calItem("2", "event", Json{{"startAt", "2025-03-10 23:59"}, {"subtitle", "Bo"}}),
         QDateTime(QDate(2025, 3, 10), QTime(23, 59), Qt::UTC), true, false, false, false, "Bo"},
        {"task never ends", calItem("3", "task_bug", Json{{"time", "00:00 - 23:59"}, {"typeLabel", "Visit"}}),
         QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC), false, false, false, true, "Visit"},
        {"demand is a task", calItem("4", "demand"), QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC), false, false,
         false, true, ""},
        {"all day", calItem("5", "absence", Json{{"time", " 00:00 - 23:59 "}}), QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC),
         true, true, false, false, ""},
        {"day key only", Json{{"id", 6}, {"dateKey", "2025-03-12"}, {"startAt", "soon"}},
         QDateTime(QDate(2025, 3, 12), QTime(0, 0), Qt::UTC), false, false, false, false, ""},
        {"no date", Json{{"id", 7}, {"typeLabel", "  "}, {"assignedUserName", "Cy"}}, QDateTime(anchor, QTime(0, 0), Qt::UTC),
         false, false, false, false, "Cy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The anchor is the last resort for the date. "soon" does not parse, so dateKey gives 12
        // March at midnight; the item with no date at all lands on the anchor, 15 March, at
        // midnight.
        const QCalItem k = toKitItem(CalItem(c.item), anchor);
        EXPECT_EQ(k.start, c.start);
        EXPECT_EQ(k.end.has_value(), c.hasEnd);
        EXPECT_EQ(k.allDay, c.allDay);
        EXPECT_EQ(k.timed, c.timed);
        EXPECT_EQ(k.task, c.task);
        // Type and person are joined by a dot. A type label of blanks is dropped, so "Cy" stands
        // without a separator.
        EXPECT_EQ(k.subtitle, QString::fromUtf8(c.subtitle));
        // The kit item carries the original along, so code that receives it can get back to the
        // payload.
        EXPECT_TRUE(k.data.canConvert<CalItem>());
    }
}

TEST(CalendarKitItems, IconsMarksCountsAndSteps) {
    const QList<QPair<const char *, char32_t>> icons{{"fa fa-bug", 0xe20c},      {"fa-lightbulb", 0xe1c2},
                                                     {"fa-project-diagram", 0xe425}, {"fa-list-check", 0xe1d0},
                                                     {"fa-tools", 0xe1b1},      {"", 0xe063}};
    for (const auto &[name, glyph] : icons) EXPECT_EQ(calendarFaIcon(QString::fromLatin1(name)), glyph) << name;

    // Three colour cases: none given, a short form, and five digits, which is no valid form.
    // "#0f0" widens to opaque 0xFF00FF00, while the other two fall back to 0xFFDC2626. An entry is
    // a holiday unless is_holiday says false.
    const Json holidays{{"2025-03-20", {{"name", "Equinox"}}},
                        {"2025-03-22", {{"name", "Open Saturday"}, {"is_holiday", false}, {"color", "#0f0"}}},
                        {"2025-03-23", {{"color", "#12345"}}}};
    const QCalMarks marks = calendarMarksFrom(holidays);
    EXPECT_TRUE(marks.value(QStringLiteral("2025-03-20")).isHoliday);
    EXPECT_EQ(marks.value(QStringLiteral("2025-03-20")).color, 0xFFDC2626u);
    EXPECT_FALSE(marks.value(QStringLiteral("2025-03-22")).isHoliday);
    EXPECT_EQ(marks.value(QStringLiteral("2025-03-22")).color, 0xFF00FF00u);
    EXPECT_EQ(marks.value(QStringLiteral("2025-03-23")).color, 0xFFDC2626u);

    // Each pair is open, then closed. The third day holds an empty array and a string instead of
    // pairs; both count as nothing.
    const Json year{{"counts",
                     {{"2025-01-01", {{"event", {1, 2}}, {"task", {3, 4}}}},
                      {"2025-01-02", {{"task", {0, 5}}}},
                      {"2025-01-03", {{"event", Json::array()}, {"meeting", "x"}}}}}};
    // Open items alone give 1 + 3 = 4 on the first day. The second has 0 open tasks and is left
    // out instead of being listed with 0.
    EXPECT_EQ(calendarYearCounts(&year, {}, true), (QCalCounts{{"2025-01-01", 4}}));
    // Without tasks the first day has 1 + 2 = 3, and the second day, which holds tasks alone,
    // drops out.
    EXPECT_EQ(calendarYearCounts(&year, {QStringLiteral("task")}, false), (QCalCounts{{"2025-01-01", 3}}));
    // With nothing filtered the first day has 1 + 2 + 3 + 4 = 10 and the second 0 + 5 = 5.
    EXPECT_EQ(calendarYearCounts(&year, {}, false), (QCalCounts{{"2025-01-01", 10}, {"2025-01-02", 5}}));
    const Json noCounts = Json::object();
    EXPECT_TRUE(calendarYearCounts(&noCounts, {}, false).isEmpty());

    // Month, list and year steps land on the first of a month. A year step keeps the month, so 31
    // March 2025 leads to 1 March 2026.
    EXPECT_EQ(calendarStep(QCalView::month, QDate(2025, 1, 31), 1), QDate(2025, 2, 1));
    EXPECT_EQ(calendarStep(QCalView::list, QDate(2025, 1, 31), -1), QDate(2024, 12, 1));
    EXPECT_EQ(calendarStep(QCalView::year, QDate(2025, 3, 31), 1), QDate(2026, 3, 1));
    EXPECT_EQ(calendarPeriodKey(QCalView::year, QDate(2025, 3, 31)), QStringLiteral("Y2025"));
    // The same six weeks that the month view asks the server for, joined into one key, so days of
    // the same month share a key.
    EXPECT_EQ(calendarPeriodKey(QCalView::month, QDate(2025, 3, 5)), QStringLiteral("2025-02-23|2025-04-05"));
}

} // namespace
} // namespace zelto::test
