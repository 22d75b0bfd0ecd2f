// The tab layout on both sides of its breakpoint: the first selection, the
// object names, the pages kept in the top layout and rebuilt in the side
// layout, the selection across a width change, new tab lists, an empty list.

#include "orvane_settings/settings_tabs.h"

#include "testing/fixtures.h"

#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace orvane_settings {
namespace {

// Tabs whose pages are a line edit each, named "edit-<key>"; `built` counts builds per key.
QList<OrvaneSettingsTab> tabsOf(const QStringList &keys, QMap<QString, int> *built) {
    // The lambdas copy the key but keep the pointer to the caller's map, so the map has to outlive
    // the tabs. The tests declare it before the widgets for that reason.
    QList<OrvaneSettingsTab> tabs;
    for (const QString &key : keys)
        tabs << OrvaneSettingsTab{key, key.toUpper(), QIcon(), [key, built] {
                                      ++(*built)[key];
                                      auto *edit = new QLineEdit;
                                      edit->setObjectName(QStringLiteral("edit-") + key);
                                      return static_cast<QWidget *>(new OrvaneSettingsPage({edit}));
                                  }};
    return tabs;
}

const QStringList kKeys{"status", "history", "team"};

// Replaced widgets stay in the tree, hidden and with the same object name, until their deferred
// deletion runs. Taking the first match by name could return such a leftover, so hidden ones are
// passed over. Null means that nothing of that name is on screen.
QWidget *visible(QWidget *root, const QString &name) {
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

TEST(OrvaneSettingsTabsTest, TheWidthChoosesTheLayoutAndTheKeyTheFirstTab) {
    struct Case {
        const char *what;
        int width;
        QString initial;
        bool side;
        QString shown;
    };
    // 719 and 720 pin the breakpoint to the pixel: the side layout starts at the breakpoint
    // itself. The other two rows cover both ways of falling back to the first tab.
    const Case cases[] = {
        {"narrow, known key", 719, "history", false, "history"},
        {"exactly the breakpoint", 720, "team", true, "team"},
        {"unknown key: the first tab", 1100, "nope", true, "status"},
        {"no key", 400, "", false, "status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMap<QString, int> built;
        QWidget window;
        window.resize(c.width, 500);
        auto *tabs = new OrvaneSettingsTabs(tabsOf(kKeys, &built), c.initial, 720, 232, 760, &window);
        // The window has no layout, so the tabs widget is sized by hand. Showing the window
        // delivers the resize event that builds the layout.
        tabs->resize(c.width, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(tabs->sideColumn(), c.side);
        EXPECT_EQ(tabs->currentKey(), c.shown);
        // Comparing whole maps also catches a builder that ran for another key, not just a wrong
        // count for this one.
        EXPECT_EQ(built, (QMap<QString, int>{{c.shown, 1}})) << "only the selected tab is built";
        ASSERT_TRUE(tabs->currentContent());
        EXPECT_TRUE(tabs->currentContent()->findChild<QLineEdit *>(QStringLiteral("edit-") + c.shown));
        if (c.side) {
            QWidget *panel = visible(tabs, QStringLiteral("orvane-settings-side"));
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->width(), 232);
            for (const QString &key : kKeys) EXPECT_TRUE(visible(tabs, QStringLiteral("orvane-settings-side-") + key)) << qPrintable(key);
            QWidget *content = visible(tabs, QStringLiteral("orvane-settings-content-") + c.shown);
            ASSERT_TRUE(content);
            // The content has to start to the right of the list. At a width of 1100 there are 868
            // pixels beside it, so the limit of 760 checked next really applies there.
            EXPECT_GE(content->mapTo(tabs, QPoint()).x(), 232);
            EXPECT_LE(content->width(), 760);
            EXPECT_FALSE(visible(tabs, QStringLiteral("orvane-settings-topbar")));
        } else {
            auto *bar = qobject_cast<QTabBar *>(visible(tabs, QStringLiteral("orvane-settings-topbar")));
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->count(), 3);
            // Goes through the tab data rather than the index, which shows that the selected tab
            // carries the expected key.
            EXPECT_EQ(bar->tabData(bar->currentIndex()).toString(), c.shown);
            EXPECT_FALSE(visible(tabs, QStringLiteral("orvane-settings-side")));
        }
    }
}

// The tab bar takes the size its styles give it, also when those styles
// reach it after its strip was first laid out (a sheet of the view it is put
// into): no tab is cut off and no scroll arrows show while the tabs fit.
TEST(OrvaneSettingsTabsTest, TheTopBarKeepsTheSizeOfItsStyledTabs) {
    QMap<QString, int> built;
    QWidget window;
    window.resize(420, 500);
    // This sheet widens or narrows the selected tab after the bar has already been given a sheet
    // of its own, which is the late restyling the event filter is there for.
    window.setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-size: 13.5px; font-weight: 600; }"));
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Created without a parent and added to a window already on screen, so the window's sheet
    // reaches the bar only on being added.
    auto *tabs = new OrvaneSettingsTabs(tabsOf({QStringLiteral("general"), QStringLiteral("accounts")}, &built), QString(), 720, 232, 760);
    column->addWidget(tabs);
    // Layout requests are posted events, so they have to be processed before any size is read.
    testing_support::pumpEvents();
    auto *bar = tabs->findChild<QTabBar *>(QStringLiteral("orvane-settings-topbar"));
    ASSERT_TRUE(bar);
    const QWidget *strip = bar->parentWidget();
    EXPECT_EQ(bar->size(), bar->sizeHint()) << "the bar at its own size";
    // bottom() is the last row inside the rectangle, y + height - 1; adding 1 gives the height the
    // strip needs to hold the bar.
    EXPECT_GE(strip->height(), bar->geometry().bottom() + 1) << "the strip holds the whole bar";
    // 44 is the height the bar's own sheet sets, 46 less the 2 pixels of underline.
    EXPECT_GE(bar->tabRect(1).height(), 44);
    EXPECT_LE(bar->tabRect(bar->count() - 1).right(), bar->width() - 1) << "every tab in view, no arrows";
}

// Typed text stays on a top page across tab switches; a side switch builds afresh.
TEST(OrvaneSettingsTabsTest, TopPagesKeepTheirStateAndSideContentIsBuiltAgain) {
    for (const bool side : {false, true}) {
        SCOPED_TRACE(side ? "side" : "top");
        QMap<QString, int> built;
        OrvaneSettingsTabs tabs(tabsOf(kKeys, &built), {}, 720, 232, 760);
        tabs.resize(side ? 900 : 500, 500);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        // Looks the edit up anew at each call. In the side layout the first one is deleted after
        // the switch, so a stored pointer would dangle.
        auto edit = [&] { return qobject_cast<QLineEdit *>(visible(&tabs, QStringLiteral("edit-status"))); };
        ASSERT_TRUE(edit());
        QTest::keyClicks(edit(), QStringLiteral("typed"));
        if (side) {
            qobject_cast<QAbstractButton *>(visible(&tabs, QStringLiteral("orvane-settings-side-team")))->click();
            // The click alone does not check the entry; this passes because select() ran and
            // marked it.
            EXPECT_TRUE(visible(&tabs, QStringLiteral("orvane-settings-side-team"))->property("checked").toBool());
            qobject_cast<QAbstractButton *>(visible(&tabs, QStringLiteral("orvane-settings-side-status")))->click();
        } else {
            auto *bar = tabs.findChild<QTabBar *>(QStringLiteral("orvane-settings-topbar"));
            // Moving the bar from code emits the same currentChanged signal as a user's click, so
            // this runs the real path into select().
            bar->setCurrentIndex(2);
            EXPECT_EQ(tabs.currentKey(), "team");
            bar->setCurrentIndex(0);
        }
        EXPECT_EQ(tabs.currentKey(), "status");
        ASSERT_TRUE(testing_support::pumpUntil([&] { return edit() != nullptr; }));
        EXPECT_EQ(edit()->text(), side ? QString() : QStringLiteral("typed"));
        // The side layout builds "status" at the start and again on the way back, 2 in all. The
        // top layout builds it once and keeps the page, and with it the typed text. "team" is
        // visited once in both.
        EXPECT_EQ(built.value("status"), side ? 2 : 1);
        EXPECT_EQ(built.value("team"), 1);
    }
}

TEST(OrvaneSettingsTabsTest, TheSelectionCrossesTheBreakpointBothWays) {
    QMap<QString, int> built;
    OrvaneSettingsTabs tabs(tabsOf(kKeys, &built), {}, 720, 232, 760);
    tabs.resize(900, 500);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    // The selection goes from 0 to 1 in the side layout, has to arrive as 1 in the bar, moves to 2
    // there and has to come back as "team" in the side list.
    qobject_cast<QAbstractButton *>(visible(&tabs, QStringLiteral("orvane-settings-side-history")))->click();
    tabs.resize(600, 500);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !tabs.sideColumn(); }));
    auto *bar = qobject_cast<QTabBar *>(visible(&tabs, QStringLiteral("orvane-settings-topbar")));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->currentIndex(), 1);
    bar->setCurrentIndex(2);
    tabs.resize(1000, 500);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return tabs.sideColumn(); }));
    EXPECT_EQ(tabs.currentKey(), "team");
    EXPECT_TRUE(visible(&tabs, QStringLiteral("orvane-settings-content-team")));
    EXPECT_TRUE(visible(&tabs, QStringLiteral("orvane-settings-side-team"))->property("checked").toBool());
}

TEST(OrvaneSettingsTabsTest, NewTabListsClampTheSelectionAndRebuildTheBar) {
    QMap<QString, int> built;
    OrvaneSettingsTabs tabs(tabsOf(kKeys, &built), QStringLiteral("team"), 720, 232, 760);
    tabs.resize(500, 500);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    // The selected index 2 is past the end of two tabs and becomes 1, "history".
    tabs.setTabs(tabsOf({"status", "history"}, &built));
    EXPECT_EQ(tabs.currentKey(), "history") << "past the end: the last tab";
    auto *bar = qobject_cast<QTabBar *>(visible(&tabs, QStringLiteral("orvane-settings-topbar")));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->currentIndex(), 1);
    tabs.setTabs(tabsOf(kKeys, &built));
    // Fetched again because setTabs() makes a new bar and the old pointer refers to the one being
    // dropped. Going back to three tabs leaves the index at 1, as the earlier "team" is not
    // remembered.
    bar = qobject_cast<QTabBar *>(visible(&tabs, QStringLiteral("orvane-settings-topbar")));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->count(), 3);
    // setTitles() works on the standing bar, so the pointer stays good. Only the text becomes "B";
    // the key is still "history".
    tabs.setTitles({"A", "B", "C"});
    EXPECT_EQ(bar->tabText(1), "B");
    EXPECT_EQ(tabs.currentKey(), "history");
}

TEST(OrvaneSettingsTabsTest, AnEmptyListShowsNothing) {
    OrvaneSettingsTabs tabs({}, QStringLiteral("status"), 720, 232, 4000);
    tabs.resize(800, 400);
    tabs.show();
    // Neither the initial key nor this call finds a tab, so both have no effect.
    tabs.select(QStringLiteral("status"));
    EXPECT_EQ(tabs.currentContent(), nullptr);
    EXPECT_EQ(tabs.currentKey(), "");
    // place() returns before building anything, so not even an empty body exists. The root layout
    // does not count, as it is not a widget.
    EXPECT_TRUE(tabs.findChildren<QWidget *>().isEmpty());
}

} // namespace
} // namespace orvane_settings
