// The shooter's shared helpers.

#include "tools/screenshots/shots.h"

#include "zelto/core/api.h"
#include "zelto/core/session.h"

namespace shots {
// Drives the client through its own widgets: fields and buttons are looked up by object name, and
// pumpUntil waits for the screen that should follow. signedInApp builds a window and signs in, and
// signOutAndClose reverses that through signOutOfHome. Failed waits there are recorded on the
// Shooter, and signedInApp also returns null. The other helpers serve screens shot outside the
// signed-in client.
void typeAndSubmit(QWidget *root, const QString &email, const QString &password) {
    child<QLineEdit>(root, "login-email")->setText(email);
    child<QLineEdit>(root, "login-password")->setText(password);
    child<QPushButton>(root, "login-submit")->click();
}

// Sign-out from the drawer asks first; the answer is yes.
void signOutOfHome(QWidget *app) {
    child<QPushButton>(app, "home-sign-out")->click();
    // The dialog opens some time after the click. If it never comes, nothing is confirmed here and
    // signOutAndClose reports the missing login screen.
    if (pumpUntil([&] { return child<QPushButton>(app, "confirm-dialog-confirm") != nullptr; }, 10s))
        child<QPushButton>(app, "confirm-dialog-confirm")->click();
}

void signOutAndClose(Shooter &shots, std::unique_ptr<zelto::ZeltoApp> &app) {
    signOutOfHome(app.get());
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 30s))
        shots.fail(QStringLiteral("signing out did not return to the login screen"));
    app.reset();
    pumpEvents();
}

framework::Navigator *rootNavigator(QWidget &window, const Size &size) {
    window.resize(size.width, size.height);
    // The window owns the navigator, so the returned pointer is good only while the window lives.
    auto *nav = new framework::Navigator(&window);
    nav->resize(size.width, size.height);
    nav->makeRoot();
    return nav;
}

// The window's picture with its open popovers drawn where they stand (a
// popover is a window of its own).
std::unique_ptr<QLabel> withPopups(QWidget *window) {
    QPixmap shot = window->grab();
    QPainter p(&shot);
    // grab() leaves out other top-level windows. Each popup is placed by the difference of global
    // origins: one at (300, 240) over a window at (100, 100) is drawn at (200, 140).
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup && w->parentWidget() == window)
            p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), w->grab());
    auto *label = new QLabel;
    label->setPixmap(shot);
    // The pixmap size counts device pixels: 840x1560 at ratio 2 gives a 420x780 label.
    label->resize(shot.size() / shot.devicePixelRatio());
    return std::unique_ptr<QLabel>(label);
}

std::unique_ptr<zelto::ZeltoApp> signedInApp(Shooter &shots, int width, int height, const QString &email,
                                             const QString &password, const char *what,
                                             const std::function<bool()> &ready) {
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(width, height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s)) {
        shots.fail(QStringLiteral("the login screen did not show"));
        return nullptr;
    }
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && !zelto::ChatController::I().conversations.value().isEmpty() &&
                                (!ready || ready()); }, 30s)) {
        shots.fail(QStringLiteral("the home shell did not load %1").arg(QLatin1String(what)));
        return nullptr;
    }
    return app;
}

bool signInWithoutEngine(const QString &email, const QString &password) {
    using zelto::Json;
    if (zelto::signedInUserId() > 0) return false;
    const Json reply = testing_support::await(zelto::Api::I().chat(
        QStringLiteral("login"), Json{{"email", email.toStdString()}, {"password", password.toStdString()}}));
    zelto::ChatUser user;
    // Only the token comes from the reply; the user is fixed.
    user.id = 1;
    user.name = QStringLiteral("Demo User");
    testing_support::await(zelto::Session::I().login(QString::fromStdString(reply.value("token", std::string())), user));
    return true;
}

} // namespace shots
