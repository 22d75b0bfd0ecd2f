#pragma once
// One way for every screen to offer a menu of choices and one way to show a
// panel of content, whatever the window's width. Below 560 logical pixels
// both are a bottom sheet; from 560 the menu is a popover next to the control
// or the pointer and the panel is a centred dialog. All on the UI loop.
//
// The sheet and dialog forms are pages of the navigator (zelto/widgets/dialogs.h);
// their content closes them with closeDialog(widget, value). The popover is a
// frameless Qt::Popup window; a click outside it or Escape closes it without
// a choice.
//
// Children for widget tests: the popover is a child of the context's window
// named "adaptive-menu" ("adaptive-menu-surface" is its scrolling column); the
// sheet's column "adaptive-menu-sheet". Rows are "menu-entry-" + value (hint
// "menu-entry-hint", check mark "menu-entry-check"), section captions
// "menu-section", dividers "menu-divider", the sheet's drag handle "sheet-handle".
//
// Awaiting: build the options on a line of their own, then await the call
// (g++ 12 destroys a braced temporary inside co_await twice, see framework/task.h).

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace zelto {

// A window at least this wide uses the desktop forms.
inline constexpr int kDesktopMenuMinWidth = 560;

// One entry of an adaptive menu.
struct MenuEntry {
    QString value;                  // what the menu answers when the entry is chosen
    QString label;
    std::optional<char32_t> icon;   // a Lucide code point
    bool danger = false;            // destructive: drawn in red
    bool separator = false;         // a divider stands before the entry
    bool enabled = true;
    bool checked = false;           // a check mark follows the label
    QString hint;                   // grey text at the right end of a desktop row (a key hint)
    QString section;                // a caption above the entry, opening a group
    QString tooltip;                // tooltip of the desktop row
};

// The window position of the last mouse press anywhere in the application's
// windows (popups aside), or none before the first press.
std::optional<QPoint> lastPointerDown();
void setLastPointerDown(std::optional<QPoint> position);
// Starts recording presses into lastPointerDown (an application event filter);
// later calls do nothing.
void installPressRecorder();

// True when the window of `context` is at least kDesktopMenuMinWidth wide.
bool useDesktopMenus(const QWidget *context);

// Builds a view shown above the entries; calling `choose` closes the menu
// with that value (for example a row of quick reactions).
using MenuHeader = std::function<QWidget *(std::function<void(const QString &value)> choose)>;

struct MenuOptions {
    // The control that opened the menu; the popover sits beside it.
    QPointer<QWidget> anchor;
    // Where to open, in window coordinates, when there is no anchor; without
    // either the menu opens at lastPointerDown().
    std::optional<QPoint> at;
    MenuHeader header;
    // Open above the anchor when there is room.
    bool preferAbove = false;
    // Shown by the bottom-sheet form only.
    QString subtitle;
    QString title;
};

// Shows `entries` and answers the chosen entry's value, or none when the menu
// was dismissed. An empty list shows an empty menu that can be dismissed.
QCoro::Task<std::optional<QString>> showAdaptiveMenu(QWidget *context, QList<MenuEntry> entries,
                                                     MenuOptions options = {});

// Shows the view `builder` makes as a bottom sheet (narrow) or a centred dialog
// at most `maxWidth` wide and 85 % of the window high (wide); answers what the
// content closes it with (closeDialog), or an invalid QVariant when dismissed.
QCoro::Task<QVariant> showAdaptiveSheet(QWidget *context, std::function<QWidget *()> builder, int maxWidth = 520);
// The size a sheet that scrolls its own body in `scroll` asks for: `width`
// wide (at least its minimum) and tall enough for the whole body, so that the
// dialog around it is not sized by the scroll area's small default.
QSize scrolledSheetSize(const QWidget *sheet, const QScrollArea *scroll, int width);

// Where the desktop menu goes (all in window coordinates, logical pixels).
struct MenuLayout {
    static constexpr int kMargin = 8;
    static constexpr int kGap = 4;
    static constexpr int kMinWidth = 200;
    static constexpr int kMaxWidth = 320;
    // The largest menu height for a window `windowHeight` high.
    static int maxHeight(int windowHeight);
    // The menu's size for content wanting `wanted`: width 200 to 320, height
    // at most maxHeight.
    static QSize constrain(QSize window, QSize wanted);
    // The menu's rectangle for a menu of `menu` size: beside `anchor` when given,
    // else at `point`, else centred with its top at a third of the window.
    static QRect place(QSize window, QSize menu, std::optional<QRect> anchor, std::optional<QPoint> point,
                       bool preferAbove);
};

// ---- the popover, shared with the filter bar's panel

struct PopoverStyle {
    int radius = 10;
    // How long it takes to fade in.
    framework::Duration fadeIn{60};
    QString objectName = QStringLiteral("adaptive-menu");
};

// Shows `content` (ownership passes) on a white raised card at `geometry` (the
// card's rectangle in the coordinates of the window of `context`), as a
// frameless popup. Answers the value closePopover gives, or an invalid QVariant
// when it closes otherwise (a click outside, Escape, the window going away).
QCoro::Task<QVariant> showPopover(QWidget *context, QWidget *content, QRect geometry, PopoverStyle style = {});
// Closes the popover that holds `inside` with `result`; false when none does.
bool closePopover(QWidget *inside, const QVariant &result = {});
// Gives the card of the popover that holds `inside` a new height (its top stays).
void setPopoverHeight(QWidget *inside, int height);
// The card's rectangle in the window's coordinates of the popover that holds `inside`.
std::optional<QRect> popoverGeometry(const QWidget *inside);

// ---- what the sheet forms share

// The grey drag handle at the top of a bottom sheet; a downward drag closes the sheet.
QWidget *sheetHandle();

} // namespace zelto
