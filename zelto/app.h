#pragma once
// The root view handed to the window at the end of start-up. It starts the
// conversation engine when a session exists, turns a session expiry into an
// orderly sign-out with a login screen that says so, forwards the unread
// total to the taskbar badge, tells the engine when the window gains or
// loses the user's attention, shows the engine's toasts, and frames either
// the login screen or the home shell (behind the what's-new gate).
//
// Children for widget tests: the root navigator "root-navigator", whose
// first page "root-home" holds the login screen or the what's-new gate
// around the home shell; the toast host.

#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace framework {
class Navigator;
class ToastHost;
} // namespace framework

namespace zelto {

class ZeltoApp : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoApp(QWidget *parent = nullptr);
    ~ZeltoApp() override;

    framework::Navigator *navigator() const { return navigator_; }
    // The key of what the first page shows now: "home-<user id>-<language>",
    // "login" / "login-expired", or "waiting" while start-up still reads the
    // stored session.
    const QString &homeKey() const { return homeKey_; }
    bool expired() const { return expired_; }
    std::optional<qint64> pendingConversation() const { return pendingConversation_; }

private:
    // The application frame around `content`: theme, text size and the
    // desktop shell go here.
    QWidget *buildFrame(QWidget *content);
    // The frame's look for the current language (font fallback, theme).
    void styleFrame();
    // Rebuilds the first page when the session or the language changed what it shows.
    void rebuildHome();
    QWidget *withWhatsNew(QWidget *home);

    void startSession();
    QCoro::Task<void> onExpired();
    void onLoggedIn();
    void onUnread();
    void onDesktopFocus();

    framework::Navigator *navigator_ = nullptr;
    QWidget *homeSlot_ = nullptr;
    QPointer<QWidget> homeContent_;
    framework::ToastHost *toastHost_ = nullptr;
    QString homeKey_;
    bool expired_ = false;
    bool expiring_ = false;  // onExpired is under way
    std::optional<qint64> pendingConversation_;
    qint64 pendingConversationUser_ = 0;  // whose conversation it was

    framework::Subscription expirySub_;
    framework::Subscription toastSub_;
    framework::Subscription focusedSub_;
    framework::Subscription hiddenSub_;
    framework::Subscription unreadSub_;
    framework::Subscription langSub_;
};

} // namespace zelto
