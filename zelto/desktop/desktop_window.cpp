#include "zelto/desktop/desktop_window.h"

#include "framework/method_channel.h"
#include "framework/task.h"

#include <QEvent>
#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcDesktop, "zelto-desktop")

DesktopWindow &DesktopWindow::I() {
    static DesktopWindow *instance = new DesktopWindow();
    return *instance;
}

void DesktopWindow::attach(QWidget *window) {
    if (window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (!window) return;
    window->installEventFilter(this);
    focused_.set(window->isActiveWindow());
}

bool DesktopWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            hidden_.set(false);
            focused_.set(true);
            break;
        case QEvent::WindowDeactivate:
            focused_.set(false);
            break;
        case QEvent::Hide:
            // Hidden to the tray (a minimised window is not hidden).
            if (!window_->isMinimized()) hidden_.set(true);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<void> DesktopWindow::setUnread(int count) {
    if (count < 0) count = 0;
    if (!initialised() || count == lastUnread_) co_return;
    lastUnread_ = count;
    try {
        const framework::MethodChannel channel(QStringLiteral("zelto/desktop"));
        auto call = channel.invokeMethod(QStringLiteral("setUnreadBadge"), QVariant(count));
        co_await std::move(call);
    } catch (...) {
        qCWarning(lcDesktop).noquote() << "zelto-desktop contador:" << framework::describeError(std::current_exception());
    }
}

void DesktopWindow::resetForTesting() {
    attach(nullptr);
    focused_.set(false);
    hidden_.set(false);
    lastUnread_ = -1;
}

} // namespace zelto
