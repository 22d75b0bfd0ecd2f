// The item menu and the confirmation dialog as the screens call them: which
// form the window's width gives, what each shows, and what each answers for
// every way of closing it.

#include "zelto/widgets/item_menu.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/tests/menu_window_fixture.h"

#include <QLabel>
#include <QPushButton>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;
using testing_support::start;

// Reads the open menu through object names, so the same checks serve the popover and the sheet;
// window, nav and screen come from the base fixture.
class ItemMenuTest : public MenuWindowTest {
protected:
    QWidget *entry(const char *value) const { return find(QStringLiteral("menu-entry-") + QLatin1String(value)); }
    // The entry rows in the order shown (top to bottom).
    QStringList shownIds() const {
        QList<QWidget *> rows;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->objectName().startsWith(u"menu-entry-") && w->isVisible()) rows << w;
        // findChildren follows the object tree, which need not match the screen, so the rows are
        // sorted by their global y.
        std::sort(rows.begin(), rows.end(),
                  [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        QStringList out;
        // 11 is the length of "menu-entry-"; what remains is the action's id.
        for (QWidget *w : rows) out << w->objectName().mid(11);
        return out;
    }
    static QList<SheetAction> actions() {
        // The fields are id, label, icon, the danger flag and a subtitle. One action is dangerous
        // and another has a subtitle, so both can be checked against plain rows.
        return {SheetAction{QStringLiteral("open"), QStringLiteral("Open"), lucide::kMessageCircle, false, {}},
                SheetAction{QStringLiteral("open_beside"), QStringLiteral("Open beside"), lucide::kPanelRight, false,
                            QStringLiteral("Ctrl+Enter")},
                SheetAction{QStringLiteral("delete"), QStringLiteral("Delete"), lucide::kTrash, true, {}}};
    }
};

TEST_F(ItemMenuTest, WideWindowsGetAPopoverOfTheEntriesNarrowOnesASheetWithItsHeading) {
    struct Case {
        const char *name;
        int width;
        QString title, subtitle;
        bool popover;
        bool heading;
    };
    // The 900 px window gets the popover and the 420 px one the sheet. A heading appears only in a
    // sheet with a title, so the wide titled case has none, and a title without a subtitle is
    // enough.
    const Case cases[] = {
        {"wide, titled", 900, QStringLiteral("Ana"), QStringLiteral("Sales"), true, false},
        {"narrow, titled", 420, QStringLiteral("Ana"), QStringLiteral("Sales"), false, true},
        {"narrow, title only", 420, QStringLiteral("Ana"), {}, false, true},
        {"narrow, untitled", 420, {}, {}, false, false},
    };
    for (const Case &c : cases) {
        openWindow(c.width, 700);
        // The subtitle comes before the title in this call.
        auto menu = start(showItemMenu(screen, actions(), c.subtitle, c.title));
        pumpEvents();
        EXPECT_EQ(popover() != nullptr, c.popover) << c.name;
        EXPECT_EQ(nav->currentRouteName() == u"sheet", !c.popover) << c.name;
        EXPECT_EQ(find("menu-sheet-heading") != nullptr, c.heading) << c.name;
        auto *title = find<QLabel>(QStringLiteral("menu-sheet-title"));
        EXPECT_EQ(title ? title->text() : QString(), c.heading ? c.title : QString()) << c.name;
        // A label that does not exist is compared as empty text, so the case without a subtitle
        // passes whether the label is left out or blank.
        auto *subtitle = find<QLabel>(QStringLiteral("menu-sheet-subtitle"));
        EXPECT_EQ(subtitle ? subtitle->text() : QString(), c.heading ? c.subtitle : QString()) << c.name;
        EXPECT_EQ(shownIds(), (QStringList{"open", "open_beside", "delete"})) << c.name;
        EXPECT_TRUE(entry("delete")->property("danger").toBool()) << c.name;
        EXPECT_FALSE(entry("open")->property("danger").toBool()) << c.name;
        // An action's subtitle is the hint at the right of the desktop row.
        EXPECT_EQ(entry("open_beside")->property("hint").toString(), c.popover ? QStringLiteral("Ctrl+Enter") : QString())
            << c.name;
        click(entry("open_beside"));
        // The answer arrives through the event loop, so the test waits for it; value() is read
        // only once the task is done.
        ASSERT_TRUE(pumpUntil([&] { return menu.done(); })) << c.name;
        EXPECT_EQ(menu.value(), QStringLiteral("open_beside")) << c.name;
    }
}

TEST_F(ItemMenuTest, ADismissedMenuAnswersNone) {
    for (const int width : {900, 420}) {
        openWindow(width, 700);
        auto menu = start(showItemMenu(screen, actions(), {}, QStringLiteral("Ana")));
        pumpEvents();
        // Each form is closed its own way: Escape goes to the popover, while the sheet is a route
        // and is popped from the navigator.
        if (width == 900) {
            ASSERT_NE(popover(), nullptr);
            QTest::keyClick(popover(), Qt::Key_Escape);
        } else {
            nav->pop();
        }
        ASSERT_TRUE(pumpUntil([&] { return menu.done(); })) << width;
        EXPECT_EQ(menu.value(), std::nullopt) << width;
    }
}

// ---- the confirmation dialog

class ConfirmDialogTest : public MenuWindowTest {
protected:
    QPushButton *button(const char *name) const { return find<QPushButton>(QString::fromLatin1(name)); }
    // The focus checks depend on an active window, which opening one does not guarantee.
    void activate() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        pumpEvents();
    }
};

TEST_F(ConfirmDialogTest, OnlyTheConfirmButtonAnswersTrue) {
    enum How { Confirm, Cancel, Beside, Escape, Enter, Back, WindowGone };
    struct Case {
        const char *name;
        How how;
        bool danger;
        bool expected;
    };
    // The two Enter cases press the same key and differ only in the starting focus: on confirm it
    // answers true, on cancel false. Escape, a click outside, a closed route and a closed window
    // answer false too, so the waiting caller is released in each case.
    const Case cases[] = {
        {"confirm", Confirm, false, true},
        {"confirm, danger", Confirm, true, true},
        {"cancel", Cancel, false, false},
        {"cancel, danger", Cancel, true, false},
        {"a click beside the dialog", Beside, false, false},
        {"escape", Escape, false, false},
        {"escape, danger", Escape, true, false},
        {"enter confirms from the confirm button", Enter, false, true},
        {"enter cancels from the cancel button of a dangerous step", Enter, true, false},
        {"the page closed from outside", Back, false, false},
        {"the window going", WindowGone, false, false},
    };
    for (const Case &c : cases) {
        // A new window for each case, since one of them closes its own.
        openWindow(900, 700);
        activate();
        auto answer = start(confirmDialog(screen, QStringLiteral("Delete the note?"), QStringLiteral("Delete"), c.danger));
        pumpEvents();
        ASSERT_EQ(nav->currentRouteName(), QStringLiteral("dialog")) << c.name;
        EXPECT_EQ(find<QLabel>(QStringLiteral("confirm-dialog-message"))->text(), QStringLiteral("Delete the note?"));
        EXPECT_EQ(button("confirm-dialog-cancel")->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(button("confirm-dialog-confirm")->text(), QStringLiteral("Delete"));
        // The focus starts where Enter does no harm.
        QPushButton *focused = button(c.danger ? "confirm-dialog-cancel" : "confirm-dialog-confirm");
        EXPECT_EQ(QApplication::focusWidget(), focused) << c.name;
        switch (c.how) {
        case Confirm: click(button("confirm-dialog-confirm")); break;
        case Cancel: click(button("confirm-dialog-cancel")); break;
        // (3, 3) is near the page's corner, outside the dialog itself.
        case Beside: click(find("dialog-page"), QPoint(3, 3)); break;
        case Escape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        case Enter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        // Popped without a result, which must count as a refusal.
        case Back: nav->pop(); break;
        case WindowGone: closeWindow(); break;
        }
        ASSERT_TRUE(pumpUntil([&] { return answer.done(); })) << c.name;
        EXPECT_EQ(answer.value(), c.expected) << c.name;
    }
}

TEST_F(ConfirmDialogTest, TheConfirmButtonIsOkByDefaultAndRedForADangerousStep) {
    loadIconFonts();
    struct Case {
        const char *name;
        QString label;
        bool danger;
        QString shown;
        QRgb fill;
    };
    // An empty label becomes OK. The fill depends on the danger flag alone: blue for a normal
    // step, red for a dangerous one.
    const Case cases[] = {
        {"no label", {}, false, QStringLiteral("OK"), 0xFF0D6EFD},
        {"labelled", QStringLiteral("Open"), false, QStringLiteral("Open"), 0xFF0D6EFD},
        {"danger", QStringLiteral("Delete"), true, QStringLiteral("Delete"), 0xFFDC2626},
    };
    for (const Case &c : cases) {
        openWindow(900, 700);
        auto answer = start(confirmDialog(screen, QStringLiteral("Sure?"), c.label, c.danger));
        pumpEvents();
        QPushButton *yes = button("confirm-dialog-confirm");
        ASSERT_NE(yes, nullptr) << c.name;
        EXPECT_EQ(yes->text(), c.shown) << c.name;
        // Sampled from a render, at a corner of the button's face away from its text.
        const QImage face = yes->grab().toImage();
        // Halfway across and 4 logical pixels from the top. The grabbed image is in device pixels,
        // so the offset is multiplied by the ratio: row 8 at a ratio of 2.
        const QPoint sample(face.width() / 2, 4 * int(face.devicePixelRatio()));
        EXPECT_EQ(QColor(face.pixel(sample)).rgb(), QColor::fromRgba(c.fill).rgb()) << c.name;
        // Ends the dialog and its task before the next case replaces the window.
        click(button("confirm-dialog-cancel"));
        ASSERT_TRUE(pumpUntil([&] { return answer.done(); })) << c.name;
    }
}

} // namespace
} // namespace zelto::test
