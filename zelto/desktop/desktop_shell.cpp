/*
 * Turns key presses in the application's windows into actions. Each frame enters itself in a
 * shared list and makes sure that a single application-wide event filter is installed. That filter
 * maps a press to a Shortcut, checks that the pressed window shows a frame and that the widget
 * being served is the one entitled to act, and then calls run. run passes the shortcut to a helper
 * or service, so an action can also be started without a key. The helpers test the root navigator
 * and the pane's callbacks before using them, since either may be unset.
 */
#include "zelto/desktop/desktop_shell.h"

#include "zelto/core/session.h"
#include "zelto/core/text_scale.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace zelto {

namespace {

QKeyCombination ctrl(Qt::Key key, Qt::KeyboardModifiers more = {}) { return QKeyCombination(Qt::ControlModifier | more, key); }

// The frames alive: the shortcuts act in the windows that show one.
QList<QPointer<DesktopShell>> &liveFrames() {
    // Entries are guarded pointers that turn null when their frame dies, so code walking the list
    // must test each one first.
    static QList<QPointer<DesktopShell>> frames;
    return frames;
}

// Compares with the frame's window at the time of the press, so a frame moved to another window
// counts for its new one.
bool windowHasFrame(const QWidget *window) {
    for (const QPointer<DesktopShell> &frame : std::as_const(liveFrames()))
        if (frame && frame->window() == window) return true;
    return false;
}

// The shortcuts of every frame, as one application event filter.
class ShortcutFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        // Qt also sends the press to the native window object, which is not a widget; skipping it
        // leaves the decision to the widgets that get the press next.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget) return false;
        // A native modal dialog or an open popup menu keeps its own keys.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const DesktopShell::Shortcut shortcut = DesktopShell::shortcutFor(key->keyCombination());
        if (shortcut == DesktopShell::Shortcut::None) return false;
        // A window without a frame (a frame's window gone, another top-level
        // window) keeps its keys to itself.
        if (!windowHasFrame(widget->window())) return false;
        if (shortcut == DesktopShell::Shortcut::Escape) {
            // Escape is the screens' first: it reaches the chain only when no
            // widget on the way to the window took it.
            if (!widget->isWindow()) return false;
        } else {
            // Every other shortcut acts once, on the first widget the press
            // reaches: the window's focus widget, or the window without one.
            QWidget *first = widget->window()->focusWidget();
            if (widget != (first ? first : widget->window())) return false;
        }
        DesktopShell::run(shortcut);
        // Consuming the press keeps the widget from handling it too and stops Qt from offering it
        // to the parents.
        return true;
    }
};

// Called by every frame, but only the first call installs; a second filter could run a shortcut
// twice. The filter belongs to the application object and dies with it, which resets the pointer,
// so a later application object gets a filter of its own.
void installShortcuts() {
    static QPointer<ShortcutFilter> filter;
    if (filter || !QCoreApplication::instance()) return;
    filter = new ShortcutFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// Undoes one layer per press, from the top down: a route of the root navigator, then the page over
// the panels, then the panels themselves. Each branch returns, so a single Escape never closes two
// layers.
void escapeChain() {
    framework::Navigator *root = rootNavigator();
    if (root && root->canPop()) {
        root->pop();
        return;
    }
    DesktopPane &pane = DesktopPane::I();
    if (DesktopPageScope *page = pane.currentPage()) {
        // A page with routes of its own goes back one of them first; it closes only once it is at
        // its first route or has no navigator.
        if (page->navigator() && page->navigator()->canPop()) page->navigator()->pop();
        else pane.closePage();
        return;
    }
    if (pane.wide()) pane.escape();
}

// Routes above the first are popped before the callback runs, so that they do not cover the
// search. This happens even when no callback is set.
void search() {
    if (framework::Navigator *root = rootNavigator()) root->popToFirst();
    if (DesktopPane::I().onSearch) DesktopPane::I().onSearch();
}

// The login and navigator checks come before the callback, so it is not called without them. The
// contact picker is the fallback when no callback is set.
void newConversation() {
    framework::Navigator *root = rootNavigator();
    if (!Session::I().isLoggedIn() || !root) return;
    if (DesktopPane::I().onNewConversation) {
        DesktopPane::I().onNewConversation();
        return;
    }
    framework::detach(Routes::openContactPicker(root), QStringLiteral("contact picker"));
}

void settings() {
    if (!Session::I().isLoggedIn() || !rootNavigator()) return;
    Routes::openSettings();
}

void moveSelection(int step) {
    if (DesktopPane::I().onMoveSelection) DesktopPane::I().onMoveSelection(step);
}

} // namespace

DesktopShell::DesktopShell(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("desktop-shell"));
    // Sweeps out null entries so that the list does not grow with dead frames.
    liveFrames().removeAll(nullptr);
    liveFrames() << this;
    // Menus opened without an anchor open where the user last pressed.
    installPressRecorder();
    installShortcuts();
    // A click on a child that does not accept the focus can then give it to the frame, which keeps
    // a focus widget in the window for the shortcuts.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding to the layout makes the frame the child's parent, which is how ownership passes. A
    // null child leaves the frame empty.
    if (child) layout->addWidget(child);
}

// The guarded pointer is not yet cleared while this body runs, so the entry still compares equal
// to this frame.
DesktopShell::~DesktopShell() { liveFrames().removeAll(this); }

void DesktopShell::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The shortcuts work before any field has the focus.
    if (!window()->focusWidget()) setFocus(Qt::OtherFocusReason);
}

QList<QKeyCombination> DesktopShell::zoomInActivators() {
    // Shift with = or ; gives + or : on many layouts: those count as the same keys.
    return {ctrl(Qt::Key_Equal),
            ctrl(Qt::Key_Equal, Qt::ShiftModifier),
            ctrl(Qt::Key_Semicolon, Qt::ShiftModifier),
            ctrl(Qt::Key_Colon, Qt::ShiftModifier),
            ctrl(Qt::Key_Plus),
            ctrl(Qt::Key_Plus, Qt::ShiftModifier),
            ctrl(Qt::Key_Plus, Qt::KeypadModifier)};
}

QList<QKeyCombination> DesktopShell::zoomOutActivators() {
    return {ctrl(Qt::Key_Minus), ctrl(Qt::Key_Minus, Qt::KeypadModifier)};
}

QList<QKeyCombination> DesktopShell::zoomResetActivators() {
    return {ctrl(Qt::Key_0), ctrl(Qt::Key_0, Qt::KeypadModifier)};
}

// The zoom lists are checked first because some of their entries carry Shift or the keypad
// modifier, which the Control-only test further down would turn away. Ctrl with the keypad 0 is
// ZoomReset, for instance.
DesktopShell::Shortcut DesktopShell::shortcutFor(QKeyCombination key) {
    const Qt::KeyboardModifiers mods = key.keyboardModifiers();
    const Qt::Key k = key.key();
    if (zoomInActivators().contains(key)) return Shortcut::ZoomIn;
    if (zoomOutActivators().contains(key)) return Shortcut::ZoomOut;
    if (zoomResetActivators().contains(key)) return Shortcut::ZoomReset;
    if (mods == Qt::NoModifier && k == Qt::Key_Escape) return Shortcut::Escape;
    if (mods == Qt::AltModifier && k == Qt::Key_Up) return Shortcut::Previous;
    if (mods == Qt::AltModifier && k == Qt::Key_Down) return Shortcut::Next;
    // Qt usually reports Tab with Shift held as Backtab, so both keys are accepted.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && (k == Qt::Key_Tab || k == Qt::Key_Backtab))
        return Shortcut::Previous;
    // From here on Control must be the only modifier: Ctrl+F gives Search, Ctrl+Shift+F gives
    // None.
    if (mods != Qt::ControlModifier) return Shortcut::None;
    switch (k) {
    case Qt::Key_K:
    case Qt::Key_F: return Shortcut::Search;
    case Qt::Key_N: return Shortcut::NewConversation;
    case Qt::Key_Comma: return Shortcut::Settings;
    case Qt::Key_W: return Shortcut::CloseWindow;
    case Qt::Key_Tab: return Shortcut::Next;
    default: return Shortcut::None;
    }
}

void DesktopShell::run(Shortcut shortcut) {
    switch (shortcut) {
    case Shortcut::None: return;
    case Shortcut::Search: search(); return;
    case Shortcut::NewConversation: newConversation(); return;
    case Shortcut::Settings: settings(); return;
    case Shortcut::CloseWindow: DesktopWindow::I().onWindowClose(); return;
    case Shortcut::Previous: moveSelection(-1); return;
    case Shortcut::Next: moveSelection(+1); return;
    // The text-size calls return tasks; they are detached because run is a plain function that
    // cannot wait for them.
    case Shortcut::ZoomIn: framework::detach(TextScale::bigger(), QStringLiteral("text size")); return;
    case Shortcut::ZoomOut: framework::detach(TextScale::smaller(), QStringLiteral("text size")); return;
    case Shortcut::ZoomReset: framework::detach(TextScale::reset(), QStringLiteral("text size")); return;
    case Shortcut::Escape: escapeChain(); return;
    }
}

} // namespace zelto
