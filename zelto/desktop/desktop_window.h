#pragma once
// The desktop window's state as the app sees it: its placement (restored
// within the screens' work areas and saved again when it moves), the tray
// icon and close-to-tray, whether it has the focus, whether it is hidden to
// the tray, the unread count it shows on the taskbar badge (through the
// runner's "zelto/desktop" channel) and in the tray tooltip, and the runner's
// "zelto/lifecycle" channel.

#include "framework/clock.h"
#include "framework/observable.h"
#include "framework/subscription.h"
#include "platform/tray.h"

#include <QCoro/QCoroTask>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QShortcut>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class DesktopWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1200, 800};
    static constexpr QSize kMinimumSize{420, 560};
    static constexpr int kSmallestStoredSide = 200;
    static constexpr framework::Duration kSaveDelay{600};
    // The longest a quit waits for beforeQuit.
    static constexpr framework::Duration kBeforeQuitLimit{1000};
    // Quits from any screen of the program, with or without a tray.
    static inline const QKeySequence kQuitKeys{Qt::CTRL | Qt::Key_Q};

    struct Placement {
        QRect bounds;
        bool maximized = false;
        bool operator==(const Placement &) const = default;
    };

    static DesktopWindow &I();

    // Once per process, with the command line: the lifecycle channel, the
    // launch-at-login state, the tray, the stored placement and close-to-tray;
    // then the program's window is hidden to the tray (a start at login with
    // a tray), minimised (a start at login without one) or shown and focused.
    QCoro::Task<void> init(QStringList args);

    // Where the window goes: the stored bounds ("left,top,width,height") kept
    // inside the work area that holds their title strip, else a default size
    // centred on the primary (first) work area.
    static Placement windowBoundsFor(const QList<QRect> &workAreas, const std::optional<QString> &stored,
                                     bool storedMaximized);
    // The screens' work areas, the primary first; never empty.
    static QList<QRect> workAreas();
    // "ZELTO 1.2.3 (45)", or "ZELTO" while the version is unknown.
    static QString windowTitle();

    // Follows `window`'s activation, visibility, moves and close requests from now on.
    void attach(QWidget *window);
    QWidget *window() const { return window_; }
    bool initialised() const { return !window_.isNull(); }

    // True after the window gains the focus, false after it loses it.
    framework::Observable<bool> &focused() { return focused_; }
    // True while the window is hidden to the tray, false after it gains the focus.
    framework::Observable<bool> &hidden() { return hidden_; }
    // Whether the close button hides the window to the tray.
    framework::Observable<bool> &closeToTray() { return closeToTray_; }
    bool hasTray() const { return tray_ != nullptr; }
    platform::Tray *tray() const { return tray_.get(); }

    // Sends the count (negative counts as 0) to the taskbar badge and the tray
    // tooltip when the window is initialised and the count changed; errors are logged.
    QCoro::Task<void> setUnread(int count);
    int lastUnread() const { return lastUnread_; }

    // A close request: quits with close-to-tray off; else hides to the tray,
    // or minimises the window when there is no tray.
    void onWindowClose();
    // Restores, shows and focuses the window.
    void showAndFocus();
    // The window has the keyboard focus and is visible.
    bool isFocused() const;
    // Flashes the taskbar button (through the runner) once initialised.
    void requestAttention();
    // Sets closeToTray at once and stores it.
    void setCloseToTray(bool value);
    // Unmaximises a maximised window, else maximises it.
    void toggleMaximize();
    void minimize();
    // Removes the tray icon, lets beforeQuit finish (for at most
    // kBeforeQuitLimit) and ends the event loop; the queued writes of the
    // local store are finished on the way out (its quit drain).
    void quit();
    // The runner asks to quit so an update can be installed.
    void quitForUpdate();

    // What ends the event loop (tests replace it).
    std::function<void()> exitHook;
    // What must reach the network before the program ends (the call in
    // progress says it is over); none when nothing does. Set by its owner.
    std::function<QCoro::Task<void>()> beforeQuit;

    // Tests: forget the window, the tray, the last count and the start.
    void resetForTesting();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopWindow();
    bool initTray();
    void relabelTray();
    void place(bool startHidden, bool startMinimized);
    void scheduleSave() { saveTimer_.start(kSaveDelay); }
    void saveBounds();

    QPointer<QWidget> window_;
    QPointer<QShortcut> quitShortcut_;
    framework::Observable<bool> focused_{false};
    framework::Observable<bool> hidden_{false};
    framework::Observable<bool> closeToTray_{true};
    std::unique_ptr<platform::Tray> tray_;
    framework::Subscription langSub_;
    framework::Timer saveTimer_;
    bool started_ = false;
    bool quitting_ = false;
    bool exiting_ = false;  // a quit waits for beforeQuit
    bool trayTipShown_ = false;
    int lastUnread_ = -1;
};

} // namespace zelto
