// The desktop pane as plain state: focus order, open and close, escape,
// maximise, swap and dock planning, the visible panels, attention, and the
// per-account store of the open panels and their arrangement.

#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_window.h"

#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

using Ids = QList<qint64>;

// The pane is one process-wide object and its store outlives a test, so each test starts from an
// empty pane with no saved text for accounts 7 and 8, the two ids the tests use.
class DesktopPaneTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        pane().clear();
        for (qint64 account : {7, 8}) platform::Preferences::I().remove(DesktopPane::panelsKey(account));
    }
    void TearDown() override {
        pane().clear();
        // Lets work queued by the test run now, while the fake clock is still installed, so that
        // it does not spill into the next test.
        pumpEvents();
        FakeClockTest::TearDown();
    }
    static DesktopPane &pane() { return DesktopPane::I(); }
    // A wide grid that shows `capacity` panels.
    static void grid(QSizeF size, int capacity = 6) {
        // The capacity is set by hand and not worked out from the size, so a caller must pass a
        // pair that belongs together, such as 1100 by 600 with 3.
        pane().setLayout(true, size.width() + 360);
        pane().setGridSize(size);
        pane().setCapacity(capacity);
    }
    // Needs at least one id and an empty pane, because open() would replace a focused panel. Each
    // newly opened panel takes the focus, so the last id ends up focused. A refusal text from
    // openBeside() fails the check.
    static void openAll(const Ids &ids) {
        pane().open(ids.first());
        for (qsizetype i = 1; i < ids.size(); ++i) ASSERT_EQ(pane().openBeside(ids[i]), std::nullopt) << ids[i];
    }
    // None means that the key does not exist, which is also how a store without panels looks.
    static std::optional<QString> stored(qint64 account = 7) {
        return platform::Preferences::I().getString(DesktopPane::panelsKey(account));
    }
};

TEST_F(DesktopPaneTest, ClosingTheFocusedPanelFocusesTheOneFocusedBefore) {
    grid({1800, 900});
    openAll({1, 2, 3, 4});
    pane().focus(2);
    pane().focus(4);
    pane().focus(1);
    // Oldest focus first. Opening gives 1, 2, 3, 4; focusing 2 gives 1, 3, 4, 2; then 4 gives 1,
    // 3, 2, 4; then 1 gives 3, 2, 4, 1. Closing the focused panel hands the focus to the new last
    // entry.
    EXPECT_EQ(pane().focusOrder(), (Ids{3, 2, 4, 1}));
    pane().closePanel(1);
    EXPECT_EQ(pane().focused(), 4) << "the previously focused one, not a neighbour";
    pane().closePanel(3);  // not focused: the focus stays
    EXPECT_EQ(pane().focused(), 4);
    pane().closePanel(4);
    EXPECT_EQ(pane().focused(), 2);
    EXPECT_EQ(pane().panels(), Ids{2});

    // The last panel takes the side panel with it.
    pane().openSide(QStringLiteral("user/5"), new QLabel);
    pane().closeFocused();
    EXPECT_TRUE(pane().panels().isEmpty());
    EXPECT_FALSE(pane().focused());
    EXPECT_FALSE(pane().side());
}

TEST_F(DesktopPaneTest, OpenReplacesTheFocusedPanelOrEverything) {
    grid({1800, 900});
    openAll({1, 2});
    // Until the user changes the shape there is no arrangement of the pane's own. The resize
    // creates one, so that the check after open(5) has something to keep.
    pane().resizeInner(0, 0, 100);
    ASSERT_TRUE(pane().arrangement());
    pane().focus(1);
    pane().open(5);
    EXPECT_EQ(pane().panels(), (Ids{5, 2}));
    EXPECT_EQ(pane().focused(), 5);
    EXPECT_TRUE(pane().arrangement()) << "replacing one panel keeps the shape";
    // A replaced panel must leave the focus order too, or a later close could hand the focus to a
    // conversation that is no longer open.
    EXPECT_FALSE(pane().focusOrder().contains(1));

    pane().clear();
    grid({1800, 900});
    pane().open(9);
    EXPECT_EQ(pane().panels(), Ids{9});
    EXPECT_FALSE(pane().arrangement());
}

TEST_F(DesktopPaneTest, OpenBesideRefusesInTheUsersWords) {
    // Here both limits are reached at once, six panels and a capacity of 6, and the text about the
    // six chats wins over the one about the width. An id that is already open is not refused even
    // then, it just gets the focus.
    grid({2400, 1300}, 6);
    openAll({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(pane().openBeside(7), QStringLiteral("There are already 6 chats open side by side. Close one to open another."));
    pane().toggleMaximize(3);
    EXPECT_EQ(pane().openBeside(3), std::nullopt);
    EXPECT_FALSE(pane().maximized()) << "opening an open one beside ends the maximised view";
    EXPECT_EQ(pane().focused(), 3);

    pane().clear();
    // Three panels across need 3 * 360 + 2 = 1082 pixels, which fits in 1100. A second row would
    // need 2 * 320 + 1 = 641 and there are only 600, so the width is what limits the count.
    grid({1100, 600}, 3);
    openAll({1, 2, 3});
    EXPECT_EQ(pane().openBeside(4), QStringLiteral("This width fits 3 chats. Make the window wider to open more."));
    pane().clear();
    grid({500, 600}, 1);
    pane().open(1);
    EXPECT_EQ(pane().openBeside(2), QStringLiteral("The window is too narrow to open beside. Make the window wider."));
    EXPECT_EQ(pane().panels(), Ids{1});
}

// Each press undoes one thing at most: first the maximisation, and only in a later press a panel
// that stands alone. With two or more panels open it closes none, so a stray press cannot lose a
// chat.
TEST_F(DesktopPaneTest, EscapeEndsAMaximisationElseClosesALonePanel) {
    grid({1800, 900});
    openAll({1, 2});
    pane().toggleMaximize(1);
    EXPECT_EQ(pane().maximized(), 1);
    // A maximised panel is the only visible one, even though there is room for six.
    EXPECT_EQ(pane().visibleFor(6), Ids{1});
    pane().escape();
    EXPECT_FALSE(pane().maximized());
    EXPECT_EQ(pane().panels(), (Ids{1, 2}));
    pane().escape();  // two panels, none maximised: nothing
    EXPECT_EQ(pane().panels(), (Ids{1, 2}));
    pane().closePanel(2);
    pane().escape();
    EXPECT_TRUE(pane().panels().isEmpty());

    // Focusing another panel ends a maximisation too; toggling twice restores.
    openAll({1, 2});
    pane().toggleMaximize(2);
    pane().toggleMaximize(2);
    EXPECT_FALSE(pane().maximized());
    pane().toggleMaximize(2);
    pane().focus(1);
    EXPECT_FALSE(pane().maximized());
}

TEST_F(DesktopPaneTest, VisiblePanelsFollowTheFocusThenTheRecentOnes) {
    grid({1800, 900});
    openAll({1, 2, 3});
    pane().focus(3);
    pane().focus(1);
    pane().focus(2);
    // visibleFor(n) takes the last n of this order but returns them in panel order: for 2 it picks
    // 1 and 2, for 1 only the focused 2. Panel order is what keeps them from jumping about as the
    // focus moves.
    EXPECT_EQ(pane().focusOrder(), (Ids{3, 1, 2}));
    EXPECT_EQ(pane().visibleFor(2), (Ids{1, 2}));
    EXPECT_EQ(pane().visibleFor(1), Ids{2});
    EXPECT_EQ(pane().visibleFor(3), (Ids{1, 2, 3}));
}

TEST_F(DesktopPaneTest, DockPlansMoveNewAndOpenConversationsAndSkipNoOps) {
    grid({1000, 800}, 4);
    openAll({1, 2});
    // `id` names a conversation, while `target` is a panel's index in reading order; without a
    // target the dock is along the edge of the whole grid. Panels left unset mean that no plan is
    // expected.
    struct Case {
        const char *name;
        qint64 id;
        std::optional<int> target;
        DockSide side;
        std::optional<Ids> panels;
        int index = 0;
    };
    // The grid is 1000 by 800. Two panels across need 721 pixels and two lines need 641 in height,
    // so both fit; three across need 1082, so the last row gets no plan. In the first row, 1
    // dropped to the left of index 1, which is conversation 2, would land where it already is.
    const Case cases[] = {
        {"back where it was", 1, 1, DockSide::left, std::nullopt},
        {"onto itself", 1, 0, DockSide::right, std::nullopt},
        {"a target past the panels", 1, 2, DockSide::right, std::nullopt},
        {"to the right edge", 1, std::nullopt, DockSide::right, Ids{2, 1}, 1},
        {"a new one on top of the grid", 3, std::nullopt, DockSide::top, Ids{3, 1, 2}, 0},
        {"a new one under the second", 3, 1, DockSide::bottom, Ids{1, 2, 3}, 2},
        {"a new one along the left: three do not fit across", 3, std::nullopt, DockSide::left, std::nullopt},
    };
    for (const Case &c : cases) {
        // Planning changes nothing in the pane, so every row is measured against the same panels 1
        // and 2.
        const auto plan = pane().planDock(c.id, c.target, c.side);
        ASSERT_EQ(plan.has_value(), c.panels.has_value()) << c.name;
        if (!plan) continue;
        EXPECT_EQ(plan->panels, *c.panels) << c.name;
        EXPECT_EQ(plan->index, c.index) << c.name;
        EXPECT_TRUE(plan->arrangement.fits(pane().gridSize())) << c.name;
    }
    // Carried out, the dragged one has the focus and the shape is the plan's.
    const auto plan = pane().planDock(3, 1, DockSide::bottom);
    ASSERT_TRUE(plan);
    pane().applyDock(*plan, 3);
    EXPECT_EQ(pane().panels(), (Ids{1, 2, 3}));
    EXPECT_EQ(pane().focused(), 3);
    // Docking under the second of two panels side by side turns the single row into two columns: 1
    // alone in the first, 2 above 3 in the second.
    EXPECT_EQ(pane().arrangement()->shape(), (QList<int>{1, 2}));
    EXPECT_TRUE(pane().arrangement()->cols());

    // Not while a panel is maximised, nor with a grid not laid out.
    pane().toggleMaximize(1);
    EXPECT_FALSE(pane().planDock(2, std::nullopt, DockSide::left));
    pane().toggleMaximize(1);
    pane().setGridSize({});
    EXPECT_FALSE(pane().planDock(2, std::nullopt, DockSide::left));
}

TEST_F(DesktopPaneTest, SwapExchangesPlacesAndKeepsTheShape) {
    grid({1800, 900});
    openAll({1, 2, 3});
    // Makes the widths unequal, so the comparison after the swap would notice if the weights had
    // moved along with the panels.
    pane().resizeInner(0, 0, 120);
    const auto shape = pane().arrangement();
    pane().swap(3, 1);
    EXPECT_EQ(pane().panels(), (Ids{3, 2, 1}));
    EXPECT_EQ(pane().focused(), 3);
    EXPECT_EQ(pane().arrangement(), shape);
    // Swapping a panel with itself, or with a conversation that is not open, leaves the order
    // alone.
    pane().swap(3, 3);
    pane().swap(3, 9);
    EXPECT_EQ(pane().panels(), (Ids{3, 2, 1}));
}

TEST_F(DesktopPaneTest, ResizesKeepAtLeastTheMinimumAndOnlyWhileAllShow) {
    grid({1200, 900}, 3);
    openAll({1, 2});
    pane().resizeInner(0, 0, -1000);
    ASSERT_TRUE(pane().arrangement());
    // The two panels share 1199 pixels, about 599.5 each. A move of -1000 would take the first
    // below zero, so the divider stops where that panel still has the minimum of 360.
    EXPECT_NEAR(pane().arrangement()->rects(pane().gridSize())[0].width(), 360, 0.01);
    pane().equalize(0);
    // Evening out a line keeps an arrangement with equal weights; it does not go back to having
    // none.
    EXPECT_EQ(*pane().arrangement(), PanelArrangement::even({2}));
    // With a panel maximised the user's shape does not change.
    pane().toggleMaximize(1);
    pane().resizeInner(0, 0, 100);
    EXPECT_EQ(*pane().arrangement(), PanelArrangement::even({2}));
    // Closing a panel takes its share out of the shape, or forgets it.
    pane().toggleMaximize(1);
    EXPECT_EQ(pane().openBeside(3), std::nullopt);
    EXPECT_EQ(pane().arrangement()->count(), 3) << "the open-beside appends to the user's shape";
    pane().closePanel(2);
    EXPECT_EQ(pane().arrangement()->count(), 2);
    pane().closePanel(3);
    // With one panel left there is nothing to divide, so the user's shape is dropped.
    EXPECT_FALSE(pane().arrangement());
}

TEST_F(DesktopPaneTest, AttentionCountsOnlyBesideOtherPanels) {
    grid({1800, 900});
    pane().open(1);
    pane().bumpAttention(1, 3);
    EXPECT_TRUE(pane().attention().value().isEmpty()) << "never with one panel";
    EXPECT_EQ(pane().openBeside(2), std::nullopt);
    pane().bumpAttention(2, 3);  // focused, at its end
    pane().bumpAttention(1, 0);
    pane().bumpAttention(1, 2);
    pane().bumpAttention(1, 1);
    // The focused panel 2 is at its end, so its 3 do not count, and a bump of 0 adds no entry.
    // Panel 1 has 2 + 1 = 3, which also shows that the bump made while it was alone was not kept
    // for later.
    EXPECT_EQ(pane().attention().value(), (QMap<qint64, int>{{1, 3}}));
    pane().isAtEnd = [](qint64) { return false; };
    pane().bumpAttention(2, 1);  // focused but scrolled away
    EXPECT_EQ(pane().attention().value(), (QMap<qint64, int>{{1, 3}, {2, 1}}));
    // Without this hook a focused panel counts as being at its end. It is taken off again because
    // the pane is shared, and the lambda would otherwise still answer in later tests.
    pane().isAtEnd = nullptr;
    pane().focus(1);
    EXPECT_EQ(pane().attention().value(), (QMap<qint64, int>{{2, 1}}));

    pane().storeSkipFocus(4);
    EXPECT_FALSE(pane().takeSkipFocus(5));
    EXPECT_FALSE(pane().takeSkipFocus(4)) << "any take clears the mark";
    pane().storeSkipFocus(4);
    EXPECT_TRUE(pane().takeSkipFocus(4));
}

// ---- the store

TEST_F(DesktopPaneTest, ABurstOfChangesIsWrittenOnceAfterItAndTheShapeAfter300ms) {
    grid({1800, 900});
    // Restoring also binds the account whose key the saves go to. It is needed even with nothing
    // stored, since an unbound pane writes nothing.
    pane().restorePanels(7);
    openAll({1, 2, 3});
    pane().focus(2);
    EXPECT_FALSE(stored()) << "queued, not yet written";
    pumpEvents();
    EXPECT_EQ(stored(), QStringLiteral(R"({"p":[1,2,3],"f":2})"));

    pane().resizeInner(0, 0, 60);
    advance(200ms);
    pane().resizeInner(0, 0, 60);
    advance(200ms);
    EXPECT_EQ(stored(), QStringLiteral(R"({"p":[1,2,3],"f":2})")) << "each drag step restarts the 300 ms";
    // The second resize came at 200 ms. At 400 ms only 200 had passed since then, and this step
    // brings it to the full 300, at 500 ms in all.
    advance(100ms);
    const QString withShape = stored().value_or(QString());
    EXPECT_TRUE(withShape.contains(QStringLiteral(R"("g":{"c":0,)"))) << withShape.toStdString();

    pane().closePanel(1);
    pane().closePanel(2);
    pane().closePanel(3);
    pumpEvents();
    EXPECT_FALSE(stored()) << "no panel: no key";
}

// Quitting right after a divider drag or a drag of the list column keeps them.
TEST_F(DesktopPaneTest, DragsJustBeforeQuittingAreStored) {
    grid({1800, 900});
    pane().restorePanels(7);
    openAll({1, 2, 3});
    pumpEvents();
    pane().resizeInner(0, 0, 60);
    pane().setListWidth(420, 1800);
    // Shorter than the 300 ms delay, so the resize is still waiting when quit() is called and has
    // to be written by it.
    advance(100ms);
    // A hook that does nothing lets the test carry on after quit() and read what was stored.
    DesktopWindow::I().exitHook = [] {};
    DesktopWindow::I().quit();
    DesktopWindow::I().resetForTesting();
    const QString withShape = stored().value_or(QString());
    EXPECT_TRUE(withShape.contains(QStringLiteral(R"("g":{"c":0,)"))) << withShape.toStdString();
    EXPECT_EQ(platform::Preferences::I().getInt(DesktopPane::kListWidthKey), 420);
    // The list width has one key for all accounts, which SetUp does not remove, so both the stored
    // value and the one in memory are put back here.
    platform::Preferences::I().remove(DesktopPane::kListWidthKey);
    pane().resetListWidthForTesting();
}

TEST_F(DesktopPaneTest, ASaveQueuedBeforeASignOutNeverLandsUnderTheNextAccount) {
    grid({1800, 900});
    pane().restorePanels(7);
    openAll({1, 2});
    // Signed out and in as another account before the queued save ran.
    pane().clear();
    grid({1800, 900});
    pane().restorePanels(8);
    pane().open(5);
    pumpEvents();
    EXPECT_FALSE(stored(7));
    EXPECT_EQ(stored(8), QStringLiteral(R"({"p":[5],"f":5})")) << "the next account's own panels";

    pane().clear();
    pane().open(6);  // no account bound: nothing is written
    pumpEvents();
    EXPECT_EQ(stored(8), QStringLiteral(R"({"p":[5],"f":5})"));
}

TEST_F(DesktopPaneTest, PanelsAndTheirShapeComeBackAfterAQuitAndAfterAKill) {
    grid({1800, 900});
    pane().restorePanels(7);
    openAll({1, 2});
    const auto plan = pane().planDock(3, 1, DockSide::bottom);
    ASSERT_TRUE(plan);
    pane().applyDock(*plan, 3);
    pane().focus(1);
    pumpEvents();
    const PanelArrangement shape = *pane().arrangement();

    // Quit: the home shell goes, then a new one restores.
    pane().clear();
    grid({1800, 900});
    pane().restorePanels(7);
    EXPECT_EQ(pane().panels(), (Ids{1, 2, 3}));
    EXPECT_EQ(pane().focused(), 1);
    ASSERT_TRUE(pane().arrangement());
    // Weights are stored to 5 decimals, and the comparison allows 0.0001, so the rounding does not
    // make the restored shape differ.
    EXPECT_EQ(*pane().arrangement(), shape);
    EXPECT_TRUE(pane().hasUnverified());

    // Killed before a queued save ran: the last written state comes back.
    pane().closePanel(2);
    pane().clear();
    pumpEvents();
    grid({1800, 900});
    pane().restorePanels(7);
    EXPECT_EQ(pane().panels(), (Ids{1, 2, 3}));
}

TEST_F(DesktopPaneTest, StoredTextsOfTheWrongShapeRestoreLess) {
    struct Case {
        const char *text;
        Ids panels;
        std::optional<qint64> focused;
        bool shape;
    };
    // Ids that are repeated, not positive or not numbers are dropped, so the first row leaves 5
    // and 7, and a list of eight is cut to six. A focus that is missing or not among the remaining
    // panels goes to the first. A shape for another number of panels, or with a weight of 0, is
    // ignored as a whole while the panels still come back.
    const Case cases[] = {
        {R"({"p":[5,5,0,-1,"x",7],"f":9})", {5, 7}, 5, false},
        {R"({"p":[1,2,3,4,5,6,7,8],"f":8})", {1, 2, 3, 4, 5, 6}, 1, false},
        {R"({"p":[1,2],"f":2,"g":{"c":1,"o":[0.7,0.3],"i":[[1],[1]]}})", {1, 2}, 2, true},
        {R"({"p":[1,2,3],"f":2,"g":{"c":1,"o":[0.7,0.3],"i":[[1],[1]]}})", {1, 2, 3}, 2, false},  // another count
        {R"({"p":[1,2],"g":{"c":1,"o":[0,1],"i":[[1],[1]]}})", {1, 2}, 1, false},  // a weight of 0
        {R"({"p":[4],"f":4.0})", {4}, 4, false},
        {R"([1,2])", {}, std::nullopt, false},
        {R"(not json)", {}, std::nullopt, false},
        {R"({"f":3})", {}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        pane().clear();
        grid({1800, 900});
        platform::Preferences::I().setString(DesktopPane::panelsKey(7), QString::fromUtf8(c.text));
        pane().restorePanels(7);
        EXPECT_EQ(pane().panels(), c.panels) << c.text;
        EXPECT_EQ(pane().focused(), c.focused) << c.text;
        EXPECT_EQ(pane().arrangement().has_value(), c.shape) << c.text;
        // Runs anything still queued for this row before the next one writes its own text under
        // the same key.
        pumpEvents();
    }
}

TEST_F(DesktopPaneTest, PruneClosesOnlyRestoredPanelsThatAreGone) {
    platform::Preferences::I().setString(DesktopPane::panelsKey(7), QStringLiteral(R"({"p":[1,2,3],"f":2})"));
    grid({1800, 900});
    pane().restorePanels(7);
    EXPECT_EQ(pane().openBeside(9), std::nullopt);  // opened since: not checked
    // The callback says whether a conversation still exists. It keeps 1 and lets 2 and 3 go, while
    // 9 stays although the answer for it would be false, because only restored panels are asked
    // about.
    pane().prune([](qint64 id) { return id == 1; });
    EXPECT_EQ(pane().panels(), (Ids{1, 9}));
    EXPECT_FALSE(pane().hasUnverified());
    pane().prune([](qint64) { return false; });
    EXPECT_EQ(pane().panels(), (Ids{1, 9})) << "only the first prune after a restore closes";
}

} // namespace
} // namespace zelto::test
