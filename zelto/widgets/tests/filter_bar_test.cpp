/*
 * Tests the filter bar from its plain calculations up to the whole widget in a window. The state
 * and popover placement are checked as functions over tables of cases. For the rest, the fixture
 * plays the screen that owns the values: a pick reaches changed(), which records it, stores the
 * new value and hands the bar fresh groups, at once or after a delay on the fake clock. Widgets
 * are found by names built from the bar's key prefix, and the window's width decides between a
 * popover and a sheet.
 */
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/tests/menu_window_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

// The label is the value in capitals, so a test can tell a label ("RESOLVED") from a raw value
// shown for want of an option ("archived").
FilterOpt opt(const char *value, std::optional<int> count = std::nullopt, bool highlight = false) {
    return FilterOpt{QString::fromLatin1(value), QString::fromLatin1(value).toUpper(), count, highlight};
}

// The website-chat status group: all (default), pending (counted, needs attention), resolved.
FilterGroupSpec statusGroup(const char *value, int pending = 3) {
    // After the options come the current value and the default; a group is active when these two
    // differ. No change callback is set here, FilterBarTest::groups() adds it.
    return FilterGroupSpec{QStringLiteral("status"), fbStatus(),
                           {opt("all"), opt("pending", pending, true), opt("resolved", 12)},
                           QString::fromLatin1(value), QStringLiteral("all"), {}};
}
// None of these options is counted or highlighted, so this group can add to the active count but
// not raise attention.
FilterGroupSpec showGroup(const char *value) {
    return FilterGroupSpec{QStringLiteral("show"), fbShow(), {opt("all"), opt("company"), opt("personal")},
                           QString::fromLatin1(value), QStringLiteral("all"), {}};
}

// Attention needs an active group with a highlighted option that is not the chosen one and has a
// count above 0. So 3 pending raise it while "resolved" is chosen, but not under "pending" itself
// nor at the default "all". Activity only compares the value with the default, which is why
// "archived" counts although no option has it.
TEST(FilterBarStateTest, CountsActiveGroupsAndFindsHiddenAttention) {
    struct Case {
        const char *what;
        QList<FilterGroupSpec> groups;
        int active;
        bool attention;
    };
    const Case cases[] = {
        {"no groups", {}, 0, false},
        {"all at their defaults", {statusGroup("all"), showGroup("all")}, 0, false},
        {"resolved while 3 are pending", {statusGroup("resolved")}, 1, true},
        {"pending itself shown", {statusGroup("pending")}, 1, false},
        {"resolved with nothing pending", {statusGroup("resolved", 0)}, 1, false},
        {"a negative count is no attention", {statusGroup("resolved", -4)}, 1, false},
        {"two active groups", {statusGroup("resolved"), showGroup("company")}, 2, true},
        {"a value no option has", {showGroup("archived")}, 1, false},
    };
    for (const Case &c : cases) {
        const FilterBarState s = FilterBarState::of(c.groups);
        EXPECT_EQ(s.activeCount, c.active) << c.what;
        EXPECT_EQ(s.attention, c.attention) << c.what;
    }
}

// The right edges line up and the top sits 6 below the button: 954 + 36 - 300 = 690 and 20 + 36 +
// 6 = 62. The left edge stops at 8, where 164 + 36 - 300 would give -100. The height is the room
// below less 12, as in 400 - 62 - 12 = 326, held between 160 and 560. In the third case only 46
// would be left, so the 160 wins.
TEST(FilterPopoverLayoutTest, SitsUnderTheButtonWithinTheWindow) {
    struct Case {
        const char *what;
        QSize window;
        QRect anchor;
        FilterPopoverLayout expected;
    };
    const Case cases[] = {
        {"right edges aligned", {1000, 800}, {954, 20, 36, 36}, {690, 62, 300, 560}},
        {"clamped to the left margin", {1000, 800}, {164, 20, 36, 36}, {8, 62, 300, 560}},
        {"little room below keeps 160", {1000, 800}, {954, 700, 36, 36}, {690, 742, 300, 160}},
        {"a short window", {600, 400}, {500, 20, 36, 36}, {236, 62, 300, 326}},
    };
    for (const Case &c : cases) {
        const FilterPopoverLayout l = FilterPopoverLayout::place(c.window, c.anchor);
        EXPECT_EQ(l.left, c.expected.left) << c.what;
        EXPECT_EQ(l.top, c.expected.top) << c.what;
        EXPECT_EQ(l.width, c.expected.width) << c.what;
        EXPECT_EQ(l.maxHeight, c.expected.maxHeight) << c.what;
    }
}

// A screen that owns its filter values and rebuilds the bar when one changes,
// at once or after `delay` on the fake clock.
class FilterBarTest : public MenuWindowTest {
protected:
    void openBar(int width, QString status = QStringLiteral("all"), QString show = QStringLiteral("all")) {
        openWindow(width, 700);
        // The values are stored before groups() is called below, because it builds the specs from
        // these members. The parameters hide the members of the same name, hence this->.
        this->status = std::move(status);
        this->show = std::move(show);
        CompactFilterBar::Fields f;
        f.hint = QStringLiteral("Search");
        f.onChanged = [this](const QString &t) { searched << t; };
        f.groups = groups();
        f.footer = QStringLiteral("Filters are kept per tab.");
        f.inset = QMargins(8, 8, 8, 8);
        f.keyPrefix = QStringLiteral("chats-filters");
        bar = new CompactFilterBar(std::move(f), screen);
        bar->setGeometry(0, 0, width, 90);
        bar->show();
        pumpEvents();
    }
    // Builds the specs anew from the current values, as a screen does when it rebuilds. Each
    // callback is tied to its group's name, so calls reads as "group=value" in the order of the
    // picks.
    QList<FilterGroupSpec> groups() {
        FilterGroupSpec s = statusGroup(status.toLatin1().constData());
        s.onChange = [this](const QString &v) { changed("status", v); };
        FilterGroupSpec p = showGroup(show.toLatin1().constData());
        p.onChange = [this](const QString &v) { changed("show", v); };
        return {s, p};
    }
    void changed(const char *group, const QString &value) {
        calls << QStringLiteral("%1=%2").arg(QLatin1String(group), value);
        const QString g = QString::fromLatin1(group);
        // Captures copies, since with a delay it runs from the clock after this call has returned.
        // The bar may be gone by then, and the QPointer check skips it.
        auto apply = [this, g, value] {
            (g == u"status" ? status : show) = value;
            if (bar) bar->setGroups(groups());
        };
        // With no delay the new groups reach the bar while it is still inside its own pick
        // callback, so the bar has to cope with being updated in the middle of a click.
        if (delay.count() == 0) apply();
        else clock.schedule(delay, apply);
    }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    // Options in the panel are named prefix-group-value, such as chats-filters-status-resolved.
    // The chips under the field are named prefix-chip-group, so the two do not clash.
    QAbstractButton *optChip(const char *group, const char *value) const {
        return button(QStringLiteral("chats-filters-%1-%2").arg(QLatin1String(group), QLatin1String(value)));
    }
    void openPanel() {
        click(button(QStringLiteral("chats-filters-open")));
        pumpEvents();
    }

    // A QPointer, so that it turns null when a test deletes the bar.
    QPointer<CompactFilterBar> bar;
    QString status, show;
    QStringList calls, searched;
    framework::Duration delay{0};
};

TEST_F(FilterBarTest, ShowsTheBadgeTheDotAndOneChipPerActiveGroup) {
    openBar(900, QStringLiteral("resolved"), QStringLiteral("archived"));
    EXPECT_TRUE(button(QStringLiteral("chats-filters-open"))->isVisible());
    // Both groups differ from "all", which makes 2. The dot shows because 3 pending chats are
    // hidden behind "resolved".
    EXPECT_EQ(find(QStringLiteral("chats-filters-badge"))->property("text").toString(), QStringLiteral("2"));
    EXPECT_TRUE(find(QStringLiteral("chats-filters-attention"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("chats-filters-chips"))->isVisible());
    QAbstractButton *statusChip = button(QStringLiteral("chats-filters-chip-status"));
    ASSERT_NE(statusChip, nullptr);
    EXPECT_EQ(statusChip->text(), QStringLiteral("RESOLVED"));
    EXPECT_EQ(statusChip->property("count").toString(), QStringLiteral("12"));
    EXPECT_EQ(button(QStringLiteral("chats-filters-chip-show"))->text(), QStringLiteral("archived"));  // the raw value

    // A chip resets only its own group.
    click(statusChip);
    // The chip sends its group's default through the same callback as a pick; the bar does not
    // change the value by itself.
    EXPECT_EQ(calls, QStringList{QStringLiteral("status=all")});
    pumpEvents();
    EXPECT_EQ(button(QStringLiteral("chats-filters-chip-status")), nullptr);
    EXPECT_NE(button(QStringLiteral("chats-filters-chip-show")), nullptr);
    EXPECT_EQ(find(QStringLiteral("chats-filters-badge"))->property("text").toString(), QStringLiteral("1"));
    // With the status back at "all" the pending chats are no longer hidden, so the dot goes
    // although one group is still active.
    EXPECT_FALSE(find(QStringLiteral("chats-filters-attention"))->isVisible());

    // Typing reaches the screen.
    bar->searchField()->lineEdit()->setText(QStringLiteral("ana"));
    // The clock is not advanced, so the text is passed on without waiting.
    EXPECT_EQ(searched, QStringList{QStringLiteral("ana")});
}

TEST_F(FilterBarTest, ABarWithoutGroupsHasNoButtonAndNoChips) {
    openWindow(900, 700);
    CompactFilterBar::Fields f;
    f.keyPrefix = QStringLiteral("people-filters");
    auto *plus = new QPushButton(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("people-add"));
    f.trailing = {plus};
    auto *plain = new CompactFilterBar(std::move(f), screen);
    plain->show();
    pumpEvents();
    // These parts exist but are hidden, unlike the Clear and Done buttons, which are absent when
    // not needed. Hence the check is on visibility and not on null.
    EXPECT_FALSE(find(QStringLiteral("people-filters-open"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("people-filters-chips"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("people-filters-badge"))->isVisible());
    EXPECT_TRUE(plus->isVisible());
}

// A pick shows at once and the panel stays open; once the screen's own value
// arrives the pick is dropped, so a later change of the screen shows through.
// Run with the screen answering at once and later.
TEST_F(FilterBarTest, PicksShowAtOnceAndGiveWayToTheScreensValues) {
    for (const int ms : {0, 250}) {
        delay = framework::Duration{ms};
        calls.clear();
        openBar(900);
        openPanel();
        ASSERT_NE(popover("filter-popover"), nullptr) << ms;
        EXPECT_EQ(button(QStringLiteral("chats-filters-done")), nullptr) << "no Done in the popover";
        EXPECT_EQ(button(QStringLiteral("chats-filters-clear")), nullptr) << "nothing to clear";
        EXPECT_EQ(optChip("status", "pending")->property("amber").toBool(), true);

        // With a delay of 250 the screen has not answered yet when the next checks run, so the
        // panel must be showing its own pick. Clear appears on the strength of that pick too.
        click(optChip("status", "resolved"));
        EXPECT_TRUE(optChip("status", "resolved")->isChecked()) << ms;
        EXPECT_FALSE(optChip("status", "all")->isChecked()) << ms;
        EXPECT_NE(button(QStringLiteral("chats-filters-clear")), nullptr);
        EXPECT_EQ(calls, QStringList{QStringLiteral("status=resolved")});
        advance(framework::Duration{ms});
        pumpEvents();
        EXPECT_TRUE(optChip("status", "resolved")->isChecked()) << ms;
        EXPECT_NE(popover("filter-popover"), nullptr) << "the panel stays open";

        // The screen moves on by itself: the confirmed pick no longer covers it.
        status = QStringLiteral("pending");
        bar->setGroups(groups());
        pumpEvents();
        EXPECT_TRUE(optChip("status", "pending")->isChecked()) << ms;
        EXPECT_FALSE(optChip("status", "resolved")->isChecked()) << ms;
        // Closes the popover, so that the next round starts without one.
        QTest::keyClick(popover("filter-popover"), Qt::Key_Escape);
        pumpEvents();
    }
}

TEST_F(FilterBarTest, ClearResetsOnlyTheActiveGroups) {
    openBar(900, QStringLiteral("all"), QStringLiteral("company"));
    openPanel();
    click(button(QStringLiteral("chats-filters-clear")));
    // The status is already at its default, so it gets no call, not even one with an unchanged
    // value.
    EXPECT_EQ(calls, QStringList{QStringLiteral("show=all")});
    pumpEvents();
    EXPECT_TRUE(optChip("show", "all")->isChecked());
    EXPECT_EQ(button(QStringLiteral("chats-filters-clear")), nullptr);
}

TEST_F(FilterBarTest, TheNarrowPanelIsASheetWithDone) {
    openBar(420, QStringLiteral("resolved"));
    openPanel();
    // At 420 wide the panel is a route on the navigator and not a popover, so opening and closing
    // show in the current route's name.
    EXPECT_EQ(popover("filter-popover"), nullptr);
    ASSERT_EQ(nav->currentRouteName(), QStringLiteral("sheet"));
    EXPECT_TRUE(find(QStringLiteral("filter-panel"))->property("sheet").toBool());
    click(optChip("show", "personal"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("show=personal")});
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("sheet")) << "the sheet stays open";
    click(button(QStringLiteral("chats-filters-done")));
    pumpEvents();
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("screen"));
}

// The screen (and with it the bar) goes while the panel is open: the panel
// keeps the last list and still shows picks, but never calls the gone screen.
TEST_F(FilterBarTest, APanelOutlivingItsBarCallsNothing) {
    openBar(900, QStringLiteral("resolved"));
    openPanel();
    ASSERT_NE(popover("filter-popover"), nullptr);
    // Deleted directly, as when its screen goes away; the open popover is not part of the bar and
    // has to survive this.
    delete bar.data();
    pumpEvents();
    ASSERT_NE(popover("filter-popover"), nullptr);
    click(optChip("show", "company"));
    EXPECT_TRUE(optChip("show", "company")->isChecked());
    // With no screen to answer, the panel resets both groups in its own copy: "resolved" goes back
    // to "all" and the recorded calls stay empty.
    click(button(QStringLiteral("chats-filters-clear")));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(optChip("status", "all")->isChecked());
}

} // namespace
} // namespace zelto::test
