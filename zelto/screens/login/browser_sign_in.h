#pragma once
// Signing in through the system browser with an outside identity provider
// (or the back-office account): a PKCE set, a loopback listener for the
// browser's return (or the "zelto://auth" app link), the back office's start
// page in the browser, and the exchange of the returned one-time code with
// the verifier for a session. The login screen owns one and shows what it
// reports: the waiting row, the busy mark and the error text.
//
// Children for widget tests (the waiting row the screen shows):
// "login-browser-wait", "login-browser-cancel".

#include "zelto/core/desktop_sso.h"

#include "orvane_login_kit/pkce.h"

#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelto {

class BrowserSignIn : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<void(const QString &)> setError;  // empty text: no error
        std::function<void(bool)> setBusy;
        std::function<void(bool)> setWaiting;           // the waiting row shows
        std::function<void()> onLoggedIn;
    };

    // `screen` gives the locale of the kit's texts and owns this object.
    BrowserSignIn(QWidget *screen, Host host);
    // A pending loopback is cancelled.
    ~BrowserSignIn() override;

    // Starts a sign-in with `provider` ("revave", "google", "apple",
    // "facebook"); an earlier attempt still waiting is dropped.
    void start(const QString &provider);
    // The waiting row's Cancel: forgets the attempt, ends the wait; an
    // exchange still under way (the app link came back meanwhile) is dropped.
    void cancel();

    bool waiting() const { return loopback_ != nullptr; }
    const std::optional<orvane_login_kit::OrvanePkce> &pendingPkce() const { return pkce_; }

    // The back office's start page: provider, challenge, state, redirect,
    // platform "web" and the interface's base language, in this order.
    static QUrl startAddress(const QString &provider, const orvane_login_kit::OrvanePkce &pkce, const QString &redirect);

private:
    QCoro::Task<void> socialLogin(QString provider);
    QCoro::Task<void> finish(SsoParams params, orvane_login_kit::OrvanePkce pkce);
    void onLink();
    QString kitError(const QString &code) const;
    QString errorFor(const QString &code) const;

    QWidget *screen_;
    Host host_;
    std::optional<orvane_login_kit::OrvanePkce> pkce_;
    std::shared_ptr<DesktopSsoLoopback> loopback_;
    int cancels_ = 0;
};

} // namespace zelto
