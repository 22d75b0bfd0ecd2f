// The desktop frame's shortcuts offscreen: each combination with its exact
// modifiers and with one more, the actions reaching the home shell's hooks
// once per press, the text-size keys, and the Escape chain in its order.

#include "zelto/desktop/desktop_shell.h"

#include "zelto/core/text_scale.h"
#include "zelto/desktop/desktop_pane.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

using testing_support::pumpEvents;

namespace zelto::test {
namespace {

using S = DesktopShell::Shortcut;

TEST(DesktopShellKeys, EveryCombinationNeedsExactlyItsModifiers) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
                                pad = Qt::KeypadModifier;
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        S shortcut;
    };
    // Qt reports Tab with Shift as Backtab, so both forms are listed. Plus is a shifted key on
    // many keyboards, over the equals sign on some and the semicolon on others, and the number pad
    // adds a modifier of its own; all of these have to zoom.
    const Case cases[] = {
        {ctrl, Qt::Key_K, S::Search},
        {ctrl, Qt::Key_F, S::Search},
        {ctrl, Qt::Key_N, S::NewConversation},
        {ctrl, Qt::Key_Comma, S::Settings},
        {ctrl, Qt::Key_W, S::CloseWindow},
        {alt, Qt::Key_Up, S::Previous},
        {ctrl | shift, Qt::Key_Tab, S::Previous},
        {ctrl | shift, Qt::Key_Backtab, S::Previous},
        {alt, Qt::Key_Down, S::Next},
        {ctrl, Qt::Key_Tab, S::Next},
        {ctrl, Qt::Key_Equal, S::ZoomIn},
        {ctrl | shift, Qt::Key_Equal, S::ZoomIn},
        {ctrl | shift, Qt::Key_Semicolon, S::ZoomIn},
        {ctrl, Qt::Key_Plus, S::ZoomIn},
        {ctrl | shift, Qt::Key_Plus, S::ZoomIn},
        {ctrl | pad, Qt::Key_Plus, S::ZoomIn},
        {ctrl, Qt::Key_Minus, S::ZoomOut},
        {ctrl | pad, Qt::Key_Minus, S::ZoomOut},
        {ctrl, Qt::Key_0, S::ZoomReset},
        {ctrl | pad, Qt::Key_0, S::ZoomReset},
        {Qt::NoModifier, Qt::Key_Escape, S::Escape},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DesktopShell::shortcutFor(QKeyCombination(c.mods, c.key)), c.shortcut) << c.key << " " << c.mods;
        // Shift and the keypad modifier are left out, because adding them can give another valid
        // shortcut: Ctrl+Tab with Shift goes back instead of forward.
        for (Qt::KeyboardModifier more : {Qt::AltModifier, Qt::MetaModifier}) {
            // Alt+Up already contains Alt, so adding it would test the unchanged, valid
            // combination.
            if (c.mods & more) continue;
            EXPECT_EQ(DesktopShell::shortcutFor(QKeyCombination(c.mods | more, c.key)), S::None)
                << c.key << " with one more modifier " << more;
        }
    }
    // A plain K has to remain ordinary typing.
    EXPECT_EQ(DesktopShell::shortcutFor(QKeyCombination(Qt::Key_K)), S::None);
    EXPECT_EQ(DesktopShell::shortcutFor(QKeyCombination(Qt::ShiftModifier, Qt::Key_Escape)), S::None);
    EXPECT_EQ(DesktopShell::shortcutFor(QKeyCombination(Qt::ControlModifier, Qt::Key_Up)), S::None);
}

class DesktopShellTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        DesktopPane::I().clear();
        window.resize(1400, 900);
        nav = new framework::Navigator(&window);
        nav->resize(1400, 900);
        // Made the root before anything is pushed, since the tests treat pages pushed here as
        // dialogs over the whole frame.
        nav->makeRoot();
        field = new QLineEdit;
        shell = new DesktopShell(field);
        // The push is a task that nobody awaits here; it is detached and the event pump below lets
        // it proceed.
        framework::detach(nav->push(shell, QStringLiteral("/")), QStringLiteral("test"));
        window.show();
        pumpEvents();
        field->setFocus();
        pumpEvents();
        // The text size is shared by the whole process, so it is put back to 1.0 before and after
        // each test.
        framework::detach(TextScale::reset(), QStringLiteral("test"));
        pumpEvents();
    }
    void TearDown() override {
        DesktopPane &pane = DesktopPane::I();
        // The hooks capture local variables of the test by reference. Those are gone by now, so
        // the hooks are removed before anything else can call them.
        pane.onSearch = nullptr;
        pane.onMoveSelection = nullptr;
        pane.onNewConversation = nullptr;
        pane.clear();
        framework::detach(TextScale::reset(), QStringLiteral("test"));
        delete nav;
        pumpEvents();
        FakeClockTest::TearDown();
    }
    // Pumps after each click, so that a navigation task started by the key has run before the test
    // looks at the result.
    void press(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(w, key, mods);
        pumpEvents();
    }
    // Pushes a text field on the given navigator, either the root one or that of a page, and gives
    // it the keyboard focus. The navigator holds the page afterwards.
    QWidget *pushPage(framework::Navigator *on) {
        auto *page = new QLineEdit;
        framework::detach(on->push(page, QStringLiteral("page")), QStringLiteral("test"));
        pumpEvents();
        page->setFocus();
        pumpEvents();
        return page;
    }

    QWidget window;
    framework::Navigator *nav = nullptr;
    DesktopShell *shell = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(DesktopShellTest, ShortcutsReachTheHooksOncePerPressAndNotWithAnExtraModifier) {
    DesktopPane &pane = DesktopPane::I();
    int searches = 0;
    QList<int> steps;
    press(field, Qt::Key_Down, Qt::AltModifier);  // no hook yet: nothing
    pane.onSearch = [&searches] { ++searches; };
    pane.onMoveSelection = [&steps](int step) { steps << step; };
    bool started = false;
    pane.onNewConversation = [&started] { started = true; };

    press(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(field->text().isEmpty()) << "the field never saw the shortcut";
    press(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(searches, 1);
    press(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(searches, 2);
    press(field, Qt::Key_Down, Qt::AltModifier);
    press(field, Qt::Key_Up, Qt::AltModifier);
    press(field, Qt::Key_Tab, Qt::ControlModifier);
    press(field, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    // Four presses but three steps: Alt+Down and Ctrl+Tab give 1, Alt+Up gives -1, and
    // Alt+Shift+Up is not a shortcut.
    EXPECT_EQ(steps, (QList<int>{1, -1, 1}));

    // Without a signed-in user Ctrl+N and Ctrl+, do nothing.
    press(field, Qt::Key_N, Qt::ControlModifier);
    press(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(started);
    // A settings screen opened by Ctrl+, would have raised the depth to 2.
    EXPECT_EQ(nav->depth(), 1);

    // Ctrl+K from a pushed screen first goes back to the home screen.
    QWidget *pushed = pushPage(nav);
    ASSERT_EQ(nav->depth(), 2);
    press(pushed, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(searches, 3);

    // A window without a frame keeps its keys, Escape included, while a
    // frame lives elsewhere.
    pushPage(nav);
    QWidget other;
    auto *otherField = new QLineEdit(&other);
    other.show();
    otherField->setFocus();
    pumpEvents();
    press(otherField, Qt::Key_K, Qt::ControlModifier);
    press(otherField, Qt::Key_Escape);
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(nav->depth(), 2) << "the framed window's navigator is left alone";
    EXPECT_EQ(otherField->text(), QString());
}

TEST_F(DesktopShellTest, TextSizeKeysStepWithinTheScale) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double scale;
    };
    // The rows build on each other, starting from 1.0: up to 1.15 and 1.3, where a further step
    // changes nothing, back to 1.0, then down to 0.9, which is the other end.
    const Step steps[] = {
        {Qt::Key_Equal, Qt::ControlModifier, 1.15},
        {Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, 1.3},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1.3},  // the largest step stays
        {Qt::Key_0, Qt::ControlModifier, 1.0},
        {Qt::Key_Minus, Qt::ControlModifier, 0.9},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 0.9},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier, 0.9},  // not a shortcut
        {Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 1.0},
    };
    for (const Step &s : steps) {
        press(field, s.key, s.mods);
        EXPECT_DOUBLE_EQ(TextScale::value().value(), s.scale) << s.key << " " << s.mods;
    }
}

TEST_F(DesktopShellTest, EscapeClosesTheTopmostThingFirst) {
    DesktopPane &pane = DesktopPane::I();
    // No grid is mounted here to report its size and capacity, so the test supplies values that
    // leave room for two panels.
    pane.setLayout(true, 1400);
    pane.setGridSize({1000, 900});
    pane.setCapacity(4);
    pane.open(1);
    ASSERT_EQ(pane.openBeside(2), std::nullopt);
    // From here on one layer is stacked on another: the maximised panel, the page over it, a
    // screen pushed inside that page, and finally the dialog. Each Escape below must remove just
    // one of them.
    pane.toggleMaximize(2);
    pane.openPage(QStringLiteral("screen:settings"), new QLabel(QStringLiteral("settings")));
    DesktopPageScope *page = pane.currentPage();
    ASSERT_TRUE(page);
    pushPage(page->navigator());
    ASSERT_EQ(page->navigator()->depth(), 2);
    // A dialog (a page of the root navigator) over all of it.
    QWidget *dialog = pushPage(nav);

    press(dialog, Qt::Key_Escape);
    EXPECT_EQ(nav->depth(), 1) << "only the dialog closes";
    EXPECT_EQ(page->navigator()->depth(), 2);
    EXPECT_EQ(pane.maximized(), 2);
    press(field, Qt::Key_Escape);
    EXPECT_EQ(page->navigator()->depth(), 1) << "the page's own pushed screen next";
    EXPECT_EQ(pane.currentPage(), page);
    press(field, Qt::Key_Escape);
    EXPECT_FALSE(pane.currentPage()) << "then the page";
    // Tried while a panel is still maximised, when a plain Escape would have an effect; otherwise
    // the check would prove nothing.
    press(field, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(pane.maximized(), 2) << "Shift+Escape is no shortcut";
    press(field, Qt::Key_Escape);
    EXPECT_FALSE(pane.maximized()) << "then the maximised panel";
    press(field, Qt::Key_Escape);
    EXPECT_EQ(pane.panels().size(), 2) << "two panels stay";

    // In the narrow layout with nothing to close, Escape does nothing.
    pane.closePanel(1);
    pane.setLayout(false, 600);
    press(field, Qt::Key_Escape);
    EXPECT_EQ(pane.panels().size(), 1);
}

} // namespace
} // namespace zelto::test
