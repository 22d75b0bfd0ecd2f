/*
 * Checks where the desktop menu is placed and how large it may be, then drives the menus, sheets
 * and dialogs through a real window. The layout tests are pure geometry and need no window. The
 * others open one at a chosen width, start a call that answers later, pump events so the popover
 * or the route appears, act on it by mouse, key or navigation, and pump until the answer is there.
 * An answer is read only after that wait. Widgets are found by object name, so those names are
 * part of what is tested.
 */
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/item_menu.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/tests/menu_window_fixture.h"

#include "platform/window_surface.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::start;

// fromLatin1 copies the characters, so the arguments may be temporaries. Whatever isn't set here
// keeps its MenuEntry default, and callers change only the fields they test.
MenuEntry menuEntry(const char *value, const char *label) {
    MenuEntry e;
    e.value = QString::fromLatin1(value);
    e.label = QString::fromLatin1(label);
    return e;
}

// Copy, Archive (disabled, key hint), Pin (checked, tooltip), Delete (danger, own section).
QList<MenuEntry> sampleEntries() {
    // The value is both the answer when the row is chosen and the suffix of the row's object name,
    // so it must be unique within a menu for row() to find the right one.
    MenuEntry copy = menuEntry("copy", "Copy");
    copy.icon = 0xe09e;
    copy.separator = true;  // on the first entry: a divider in the sheet only
    MenuEntry archive = menuEntry("archive", "Archive");
    // Placed second so that both ways past it are tested: a click on it, and the down key moving
    // from "copy" straight to "pin".
    archive.enabled = false;
    archive.hint = QStringLiteral("Ctrl+E");
    MenuEntry pin = menuEntry("pin", "Pin");
    pin.checked = true;
    pin.tooltip = QStringLiteral("Keep it on top");
    MenuEntry del = menuEntry("delete", "Delete");
    del.danger = true;
    del.separator = true;
    del.section = QStringLiteral("Danger zone");
    return {copy, archive, pin, del};
}

// ---- where the desktop menu goes

TEST(MenuLayoutTest, PlacesTheMenuBesideItsAnchorOrPoint) {
    using std::nullopt;
    // With neither anchor nor point the menu is centred; with both, the anchor wins. expected is
    // x, y, width, height.
    struct Case {
        const char *what;
        QSize window;
        QSize menu;
        std::optional<QRect> anchor;
        std::optional<QPoint> point;
        bool preferAbove;
        QRect expected;
    };
    // The expected values follow from a 4 pixel gap to the anchor and an 8 pixel margin to the
    // window. Below an anchor at y 100 and 36 high: 100 + 36 + 4 = 140. Above one at y 700: 700 -
    // 4 - 200 = 496. Near the right edge the anchor ends at 950 + 36 = 986, so the menu starts at
    // 986 - 240 = 746.
    const QSize W(1000, 800), M(240, 200);
    // The clamped case: in a window 300 high, below would end at 140 + 200 = 340 and above would
    // start at 100 - 4 - 200 = -104, so the top becomes 300 - 8 - 200 = 92 and the menu covers
    // part of the anchor. In the last case the largest allowed x would be 150 - 8 - 200 = -58,
    // less than the smallest, 8; the smallest wins, so the menu overflows to the right and bottom
    // and keeps its top-left corner visible.
    const Case cases[] = {
        {"below the anchor, left edges aligned", W, M, QRect(100, 100, 36, 36), nullopt, false, {100, 140, 240, 200}},
        {"near the right edge: right edges aligned", W, M, QRect(950, 100, 36, 36), nullopt, false, {746, 140, 240, 200}},
        {"near the bottom: flips above", W, M, QRect(100, 700, 36, 36), nullopt, false, {100, 496, 240, 200}},
        {"preferAbove with room", W, M, QRect(100, 400, 36, 36), nullopt, true, {100, 196, 240, 200}},
        {"preferAbove without room opens below", W, M, QRect(100, 100, 36, 36), nullopt, true, {100, 140, 240, 200}},
        {"no room above or below: clamped into the window", QSize(1000, 300), M, QRect(100, 100, 36, 36), nullopt,
         false, {100, 92, 240, 200}},
        {"an anchor wins over a point", W, M, QRect(100, 100, 36, 36), QPoint(600, 600), false, {100, 140, 240, 200}},
        {"at a point", W, M, nullopt, QPoint(500, 300), false, {500, 300, 240, 200}},
        {"a point near the right edge opens to its left", W, M, nullopt, QPoint(900, 300), false, {660, 300, 240, 200}},
        {"a point near the bottom opens upwards", W, M, nullopt, QPoint(500, 700), false, {500, 500, 240, 200}},
        {"no point: centred, top at a third", QSize(1000, 900), M, nullopt, nullopt, false, {380, 300, 240, 200}},
        {"a point in the top-left corner is kept off the edge", W, M, nullopt, QPoint(2, 3), false, {8, 8, 240, 200}},
        {"a window narrower than the menu: no inverted range", QSize(150, 90), QSize(200, 120), nullopt, QPoint(10, 10),
         false, {8, 8, 200, 120}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuLayout::place(c.window, c.menu, c.anchor, c.point, c.preferAbove), c.expected) << c.what;
}

// Width is held between 200 and 320. Height is cut to the window less 8 pixels at both ends, 800 -
// 16 = 784, but the floor of 120 is applied last: a window 100 high would give 84 and still gets
// 120, which is more than the window has.
TEST(MenuLayoutTest, ConstrainsWidthAndHeight) {
    struct Case {
        QSize window, wanted, expected;
    };
    const Case cases[] = {
        {{1000, 800}, {90, 100}, {200, 100}},     // at least 200 wide
        {{1000, 800}, {500, 100}, {320, 100}},    // at most 320 wide
        {{1000, 800}, {250, 2000}, {250, 784}},   // taller than the window: H - 16
        {{1000, 100}, {250, 2000}, {250, 120}},   // but never below 120
    };
    for (const Case &c : cases) EXPECT_EQ(MenuLayout::constrain(c.window, c.wanted), c.expected) << c.wanted.height();
}

// ---- the popover and the sheet

class AdaptiveMenuTest : public MenuWindowTest {
protected:
    // An anchor button on the screen at `at`.
    QPushButton *anchorAt(QPoint at) {
        // The screen owns the button, and its position is relative to the screen. A child added to
        // a parent that is already visible stays hidden until show() is called.
        auto *b = new QPushButton(QStringLiteral("More"), screen);
        b->setGeometry(QRect(at, QSize(36, 36)));
        b->show();
        pumpEvents();
        return b;
    }
    // Popover and sheet name their rows alike, so the same lookup serves both forms.
    QWidget *row(const char *value) const { return find(QStringLiteral("menu-entry-") + QLatin1String(value)); }
    // Searches the whole object tree under the window, which includes an open popover's contents.
    int count(const char *name) const { return int(window->findChildren<QWidget *>(QString::fromLatin1(name)).size()); }
};

TEST_F(AdaptiveMenuTest, TheWindowWidthChoosesTheForm) {
    // The two widths on either side of the limit: 559 still gives the sheet, 560 already gives the
    // popover.
    for (const int width : {559, 560}) {
        openWindow(width, 700);
        EXPECT_EQ(useDesktopMenus(screen), width >= 560);
        auto menu = start(showAdaptiveMenu(screen, sampleEntries()));
        pumpEvents();
        EXPECT_EQ(popover() != nullptr, width >= 560) << width;
        EXPECT_EQ(nav->currentRouteName() == QStringLiteral("sheet"), width < 560) << width;
        // Closed with the menu still open: the pending call must finish with no choice instead of
        // waiting forever.
        closeWindow();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); }));
        EXPECT_EQ(menu.value(), std::nullopt);
    }
}

TEST_F(AdaptiveMenuTest, PopoverIsChosenWithMouseOrKeysNeverThroughADisabledRow) {
    openWindow(900, 700);
    QPushButton *anchor = anchorAt(QPoint(850, 100));

    // The mouse: a disabled row does nothing, an enabled one answers.
    MenuOptions options;
    options.anchor = anchor;
    auto byMouse = start(showAdaptiveMenu(screen, sampleEntries(), options));
    pumpEvents();
    QWidget *surface = find("adaptive-menu-surface");
    ASSERT_NE(surface, nullptr);
    const std::optional<QRect> card = popoverGeometry(surface);
    ASSERT_TRUE(card);
    // QRect::right() is left + width - 1, hence the + 1. The anchor ends at 850 + 36 = 886;
    // opening from its left edge would need 850 + 200 = 1050 of 900 pixels, so the right edges are
    // aligned.
    EXPECT_EQ(card->right() + 1, 886);  // right edge on the anchor's right edge
    EXPECT_EQ(card->top(), 140);
    // The sample labels are short, so the card gets the minimum width.
    EXPECT_EQ(card->width(), 200);
    EXPECT_EQ(row("archive")->property("hint").toString(), QStringLiteral("Ctrl+E"));
    EXPECT_EQ(row("pin")->toolTip(), QStringLiteral("Keep it on top"));
    // Both "copy" and "delete" ask for a separator, but the popover drops the one that would stand
    // above its first row.
    EXPECT_EQ(count("menu-divider"), 1);  // before "delete" only, never above the first row
    EXPECT_EQ(count("menu-section"), 1);
    click(row("archive"));
    // The call must still be pending and the popover still open: a disabled row neither answers
    // nor dismisses.
    EXPECT_FALSE(byMouse.done());
    EXPECT_NE(popover(), nullptr);
    click(row("pin"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return byMouse.done(); }));
    EXPECT_EQ(byMouse.value(), QStringLiteral("pin"));
    // The answer can be there before the popover is gone, so events are pumped once more before
    // looking for it.
    pumpEvents();
    EXPECT_EQ(popover(), nullptr);

    // The keys: the first row has the focus; down skips the disabled row.
    auto byKeys = start(showAdaptiveMenu(screen, sampleEntries(), options));
    pumpEvents();
    QWidget *menu = popover();
    ASSERT_NE(menu, nullptr);
    // focusWidget() is asked of the popover itself, which gives its own focus child even when the
    // window system hasn't made that window active.
    EXPECT_EQ(menu->focusWidget(), row("copy"));
    QTest::keyClick(menu->focusWidget(), Qt::Key_Down);
    EXPECT_EQ(menu->focusWidget(), row("pin"));
    // From "pin" the first press reaches "delete"; the second has nowhere to go and must not wrap
    // round to "copy".
    QTest::keyClick(menu->focusWidget(), Qt::Key_Down);
    QTest::keyClick(menu->focusWidget(), Qt::Key_Down);  // the last row stays
    EXPECT_EQ(menu->focusWidget(), row("delete"));
    QTest::keyClick(menu->focusWidget(), Qt::Key_Up);
    EXPECT_EQ(menu->focusWidget(), row("pin"));
    // Return chooses the focused row, with the same result as a click on it.
    QTest::keyClick(menu->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return byKeys.done(); }));
    EXPECT_EQ(byKeys.value(), QStringLiteral("pin"));
}

TEST_F(AdaptiveMenuTest, DismissingThePopoverGivesNone) {
    openWindow(900, 700);
    struct Case {
        const char *how;
        std::function<void(QWidget *menu)> dismiss;
    };
    const Case cases[] = {
        {"Escape", [](QWidget *menu) { QTest::keyClick(menu->focusWidget() ? menu->focusWidget() : menu, Qt::Key_Escape); }},
        {"a click outside", [](QWidget *menu) { click(menu, QPoint(-30, -30)); }},
    };
    for (const Case &c : cases) {
        auto menu = start(showAdaptiveMenu(screen, sampleEntries()));
        pumpEvents();
        ASSERT_NE(popover(), nullptr) << c.how;
        c.dismiss(popover());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); })) << c.how;
        EXPECT_EQ(menu.value(), std::nullopt) << c.how;
    }
    // An empty list still shows a menu, which goes the same way.
    auto empty = start(showAdaptiveMenu(screen, {}));
    pumpEvents();
    ASSERT_NE(popover(), nullptr);
    // There is no row to take the key here, so it is sent to the popover directly.
    QTest::keyClick(popover(), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return empty.done(); }));
    EXPECT_EQ(empty.value(), std::nullopt);
}

TEST_F(AdaptiveMenuTest, WithoutAnchorOrPointTheMenuOpensAtTheLastPress) {
    // The recorder has to be in place before the press further down, or there would be no position
    // to open at. The first menu is opened before that press and so shows the fallback.
    installPressRecorder();
    openWindow(900, 600);
    auto centred = start(showAdaptiveMenu(screen, sampleEntries()));
    pumpEvents();
    ASSERT_NE(find("adaptive-menu-surface"), nullptr);
    const QRect first = *popoverGeometry(find("adaptive-menu-surface"));
    // Centred across 900 pixels, and with its top at a third of the height: 600 / 3 = 200.
    EXPECT_EQ(first.left(), 450 - first.width() / 2);
    EXPECT_EQ(first.top(), 200);
    QTest::keyClick(popover(), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return centred.done(); }));
    pumpEvents();

    // A press on the bare screen, not on a button: the position is recorded wherever the pointer
    // goes down. The menu then opens with its top-left corner exactly there, as there is room to
    // the right and below.
    QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(300, 120));
    QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(300, 120));
    EXPECT_EQ(lastPointerDown(), QPoint(300, 120));
    auto atPress = start(showAdaptiveMenu(screen, sampleEntries()));
    pumpEvents();
    EXPECT_EQ(popoverGeometry(find("adaptive-menu-surface"))->topLeft(), QPoint(300, 120));
    QTest::keyClick(popover(), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return atPress.done(); }));
}

TEST_F(AdaptiveMenuTest, WithoutACompositorThePopoverIsCutToItsCard) {
    // Where the display would show the shadow's transparent pixels black,
    // the window keeps the card only; elsewhere it stays translucent.
    const auto saved = platform::WindowSurface::probe;
    openWindow(900, 700);
    for (const bool translucent : {true, false}) {
        // The flag is captured by value because the probe is stored outside the loop and must not
        // refer to a loop variable that has gone.
        platform::WindowSurface::probe = [translucent] { return translucent; };
        auto menu = start(showAdaptiveMenu(screen, sampleEntries()));
        pumpEvents();
        // Hides the fixture's window of the same name: within this loop it means the popover.
        QWidget *window = popover();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), translucent);
        const QRegion mask = window->mask();
        if (translucent) {
            // An empty region from mask() means that no mask is set, so the whole window is drawn,
            // shadow included.
            EXPECT_TRUE(mask.isEmpty());
        } else {
            // The popover's window is 10 pixels larger than its card on each side, which leaves
            // room for the shadow.
            const QRect card = window->rect().adjusted(10, 10, -10, -10);
            EXPECT_TRUE(mask.contains(card.center()));
            // The middle of the top edge must be kept, so the mask reaches the card's border; only
            // the margin and the corners are cut away.
            EXPECT_TRUE(mask.contains(QPoint(card.center().x(), card.top())));
            EXPECT_FALSE(mask.contains(QPoint(5, card.center().y()))) << "the shadow's margin";
            EXPECT_FALSE(mask.contains(card.topLeft())) << "a rounded corner";
            EXPECT_FALSE(mask.contains(card.bottomRight()));
        }
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); }));
        // Lets the closed popover go before the next round looks for one, so that it can't find
        // the old one.
        pumpEvents();
    }
    platform::WindowSurface::probe = saved;
}

TEST_F(AdaptiveMenuTest, HundredsOfEntriesScrollWithinTheWindow) {
    openWindow(800, 500);
    QList<MenuEntry> many;
    // The QByteArray lives until the end of the statement, long enough for menuEntry to copy its
    // text.
    for (int i = 0; i < 300; ++i) many << menuEntry(QByteArray::number(i).constData(), "An entry of the long list");
    auto menu = start(showAdaptiveMenu(screen, many));
    pumpEvents();
    auto *surface = find<QScrollArea>(QStringLiteral("adaptive-menu-surface"));
    ASSERT_NE(surface, nullptr);
    // The card takes the full height the layout allows, 484 pixels, and a scroll range above 0
    // shows that the remaining rows are still reachable.
    EXPECT_EQ(popoverGeometry(surface)->height(), 500 - 16);
    EXPECT_GT(surface->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(popover(), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); }));
}

TEST_F(AdaptiveMenuTest, TheSheetShowsTitleDividerFirstAndChoosesOnlyEnabledRows) {
    openWindow(420, 760);
    MenuOptions options;
    options.title = QStringLiteral("Conversation");
    options.subtitle = QStringLiteral("With the sales team");
    auto menu = start(showAdaptiveMenu(screen, sampleEntries(), options));
    pumpEvents();
    ASSERT_EQ(nav->currentRouteName(), QStringLiteral("sheet"));
    ASSERT_NE(find("adaptive-menu-sheet"), nullptr);
    EXPECT_NE(find("sheet-handle"), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("menu-sheet-title"))->text(), QStringLiteral("Conversation"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("menu-sheet-subtitle"))->text(), QStringLiteral("With the sales team"));
    EXPECT_EQ(count("menu-divider"), 2);  // the first entry's too
    // The sheet takes the same entries but leaves out the key hint and the tooltip that the
    // popover shows for them.
    EXPECT_EQ(row("archive")->property("hint").toString(), QString());  // no hints in the sheet
    EXPECT_EQ(row("pin")->toolTip(), QString());
    click(row("archive"));
    EXPECT_FALSE(menu.done());
    click(row("delete"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); }));
    EXPECT_EQ(menu.value(), QStringLiteral("delete"));

    // A tap beside the sheet dismisses it.
    auto dismissed = start(showAdaptiveMenu(screen, sampleEntries(), options));
    pumpEvents();
    // The page fills the area around the sheet. A point 5 pixels from its top lies above the
    // sheet, which sits at the bottom.
    click(find("sheet-page"), QPoint(200, 5));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return dismissed.done(); }));
    EXPECT_EQ(dismissed.value(), std::nullopt);
}

TEST_F(AdaptiveMenuTest, TheHeaderChoosesInBothForms) {
    for (const int width : {420, 900}) {
        openWindow(width, 700);
        MenuOptions options;
        // The header is built by a factory that receives the choose callback. What it passes to
        // choose becomes the menu's answer as it is and needn't match the value of an entry.
        options.header = [](std::function<void(const QString &)> choose) {
            auto *b = new QPushButton(QStringLiteral("👍"));
            b->setObjectName(QStringLiteral("quick-reaction"));
            // The callback is copied into the connection because the click comes long after the
            // factory has returned. With the button as context, the connection ends with the
            // button.
            QObject::connect(b, &QPushButton::clicked, b, [choose] { choose(QStringLiteral("react:+1")); });
            return b;
        };
        auto menu = start(showAdaptiveMenu(screen, sampleEntries(), options));
        pumpEvents();
        // Only the wide window has a popover; in the narrow one this is null and the focus check
        // is skipped.
        if (QWidget *p = popover()) {
            EXPECT_NE(p->focusWidget(), row("copy")) << "a header keeps the first row unfocused";
        }
        click(find("quick-reaction"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); })) << width;
        EXPECT_EQ(menu.value(), QStringLiteral("react:+1")) << width;
    }
}

TEST_F(AdaptiveMenuTest, APopoverWhoseWindowGoesAnswersNone) {
    openWindow(900, 700);
    auto menu = start(showAdaptiveMenu(screen, sampleEntries()));
    pumpEvents();
    ASSERT_NE(popover(), nullptr);
    // Destroys the window under the open popover, without a close or any input to the menu. The
    // call must still finish, or whoever waits for the answer would never continue.
    window.reset();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); }));
    EXPECT_EQ(menu.value(), std::nullopt);
}

TEST_F(AdaptiveMenuTest, TheAdaptiveSheetIsABottomSheetOrABoundedDialog) {
    struct Case {
        int width, height;
        const char *route;
    };
    for (const Case &c : {Case{420, 760, "sheet"}, Case{1000, 600, "dialog"}}) {
        openWindow(c.width, c.height);
        // Filled when the factory runs, and becomes null by itself if the widget is deleted, so
        // the check below shows that the content was built and is still alive.
        QPointer<QWidget> content;
        auto sheet = start(showAdaptiveSheet(screen, [&content] {
            auto *w = new QLabel(QStringLiteral("Report"));
            w->setObjectName(QStringLiteral("sheet-content"));
            w->setMinimumSize(900, 1200);  // wants more than the window has
            content = w;
            return w;
        }));
        pumpEvents();
        EXPECT_EQ(nav->currentRouteName(), QLatin1String(c.route));
        ASSERT_TRUE(content);
        if (QLatin1String(c.route) == QLatin1String("dialog")) {
            QWidget *bounded = find("adaptive-sheet");
            // The content asks for 900 by 1200, but the dialog keeps to 520 wide and 85% of the
            // window's height, 600 * 0.85 = 510.
            EXPECT_LE(bounded->width(), 520);
            EXPECT_LE(bounded->height(), int(600 * 0.85));
        }
        // Any widget inside can close the dialog: it is passed to closeDialog together with the
        // result, which the caller receives as a QVariant.
        closeDialog(content, 7);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet.done(); }));
        EXPECT_EQ(sheet.value(), QVariant(7));

        auto dismissed = start(showAdaptiveSheet(screen, [] { return new QLabel(QStringLiteral("x")); }));
        pumpEvents();
        // Leaving the route without a result gives an invalid QVariant, which callers can tell
        // apart from every real answer, 0 or false included.
        nav->pop();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return dismissed.done(); }));
        EXPECT_FALSE(dismissed.value().isValid());
    }
}

// Content that sets a minimum width wider than its layout's hint (a short
// title over a search field) gets that width in the dialog, not less.
TEST_F(AdaptiveMenuTest, TheBoundedDialogGivesTheContentItsMinimumWidth) {
    openWindow(1280, 800);
    QPointer<QWidget> content;
    auto sheet = start(showAdaptiveSheet(screen, [&content] {
        auto *w = new QWidget;
        w->setMinimumWidth(360);
        auto *col = new QVBoxLayout(w);
        // The short label keeps the layout's own hint small, so only the explicit minimum can
        // account for a width of 360.
        col->addWidget(new QLabel(QStringLiteral("Forward to")));
        content = w;
        return w;
    }, 460));
    pumpEvents();
    ASSERT_TRUE(content);
    EXPECT_GE(content->width(), 360);
    // The surrounding dialog has to be as wide as well; otherwise the content would have its width
    // but be cut off.
    EXPECT_GE(find("adaptive-sheet")->width(), 360);
    closeDialog(content, 1);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet.done(); }));
}

// ---- the wrappers the screens call

TEST_F(AdaptiveMenuTest, ItemMenuAnswersTheChosenActionsId) {
    openWindow(420, 760);
    SheetAction open{QStringLiteral("open"), QStringLiteral("Open"), std::nullopt, false, {}};
    SheetAction remove{QStringLiteral("remove"), QStringLiteral("Remove"), lucide::kX, true, {}};
    // The third argument ends up as the subtitle and the fourth as the title, the reverse of the
    // order in which they are shown.
    auto menu = start(showItemMenu(screen, {open, remove}, QStringLiteral("Ana · Sales"), QStringLiteral("Ana")));
    pumpEvents();
    EXPECT_EQ(find<QLabel>(QStringLiteral("menu-sheet-title"))->text(), QStringLiteral("Ana"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("menu-sheet-subtitle"))->text(), QStringLiteral("Ana · Sales"));
    // The fourth field of SheetAction arrives at the row as its "danger" property.
    EXPECT_TRUE(row("remove")->property("danger").toBool());
    click(row("remove"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menu.done(); }));
    EXPECT_EQ(menu.value(), QStringLiteral("remove"));
}

TEST_F(AdaptiveMenuTest, ConfirmDialogIsTrueOnlyWhenConfirmed) {
    openWindow(900, 700);
    struct Case {
        // Either the object name of the button to click or "outside", which names no widget and is
        // handled separately below.
        const char *how;
        bool danger;
        bool expected;
    };
    for (const Case &c : {Case{"confirm-dialog-confirm", true, true}, Case{"confirm-dialog-cancel", false, false},
                          Case{"outside", false, false}}) {
        auto answer = start(confirmDialog(screen, QStringLiteral("Delete the note?"), QStringLiteral("Delete"), c.danger));
        pumpEvents();
        ASSERT_EQ(nav->currentRouteName(), QStringLiteral("dialog")) << c.how;
        EXPECT_EQ(find<QLabel>(QStringLiteral("confirm-dialog-message"))->text(), QStringLiteral("Delete the note?"));
        EXPECT_EQ(find<QPushButton>(QStringLiteral("confirm-dialog-cancel"))->text(), QStringLiteral("Cancel"));
        auto *confirm = find<QPushButton>(QStringLiteral("confirm-dialog-confirm"));
        EXPECT_EQ(confirm->text(), QStringLiteral("Delete"));
        EXPECT_EQ(confirm->property("danger").toBool(), c.danger);
        // The page surrounds the dialog, so a point in its corner misses the dialog. Dismissing it
        // that way must count as a refusal, just like Cancel.
        if (QLatin1String(c.how) == QLatin1String("outside")) click(find("dialog-page"), QPoint(3, 3));
        else click(find<QPushButton>(QLatin1String(c.how)));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return answer.done(); })) << c.how;
        EXPECT_EQ(answer.value(), c.expected) << c.how;
    }
}

} // namespace
} // namespace zelto::test
