#pragma once
// The desktop window's state as the app sees it: whether it has the focus,
// whether it is hidden to the tray, and the unread count it shows on the
// taskbar badge (through the runner's "zelto/desktop" channel).

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zelto {

class DesktopWindow : public QObject {
    Q_OBJECT
public:
    static DesktopWindow &I();

    // Follows `window`'s activation and visibility from now on.
    void attach(QWidget *window);
    QWidget *window() const { return window_; }
    bool initialised() const { return !window_.isNull(); }

    // True after the window gains the focus, false after it loses it.
    framework::Observable<bool> &focused() { return focused_; }
    // True while the window is hidden to the tray, false after it gains the focus.
    framework::Observable<bool> &hidden() { return hidden_; }

    // Sends the count (negative counts as 0) to the taskbar badge when the
    // window is initialised and the count changed; errors are logged.
    QCoro::Task<void> setUnread(int count);
    int lastUnread() const { return lastUnread_; }

    // Tests: forget the window and the last count.
    void resetForTesting();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopWindow() = default;

    QPointer<QWidget> window_;
    framework::Observable<bool> focused_{false};
    framework::Observable<bool> hidden_{false};
    int lastUnread_ = -1;
};

} // namespace zelto
