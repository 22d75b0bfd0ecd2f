// The mail settings of a kit started without a host (ZELTO always hosts the
// kit, so the app itself never shows these): the six tabs of the hub, the
// customer-area alerts, the password, recovery, devices and appearance pages
// and the custom colour dialog, on the demo mailbox.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_host.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/settings/hostless_appearance.h"
#include "ormail_kit/src/screens/settings/hostless_devices.h"
#include "ormail_kit/src/screens/settings/hostless_password.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/secure_store.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace shots {

namespace {

// Mints demo tickets once, so a token of the demo mailbox can be taken for a kit without a host.
class HostlessTicketOnce : public ormail_kit::OrmailHost {
public:
    QString owner() const override { return QStringLiteral("1"); }
    QString hostVersion() const override { return QStringLiteral("ZELTO 0.1.0+1"); }
    QString deviceName() const override { return QStringLiteral("ZELTO · Windows"); }
    // The counter goes up before it is used, so a host's first ticket ends in 1 and a second one
    // in 2. Every new host starts counting from 1 again.
    QCoro::Task<QString> mintTicket() override { co_return QStringLiteral("demo-ott-hostless-%1").arg(++count_); }

private:
    int count_ = 0;
};

// Processes events for the whole time, as the condition never becomes true.
void hostlessSettle(int ms) { pumpUntil([] { return false; }, std::chrono::milliseconds(ms)); }

// A demo token handed to a fresh kit state without a host; false when none was given.
bool startWithoutHost() {
    // Both singletons are cleared first, so nothing signed in by an earlier size or scene carries
    // over.
    ormail_kit::AppState::resetForTests();
    ormail_kit::SaasApi::resetForTests();
    HostlessTicketOnce host;
    // The state keeps working with the address of this local host while it starts, so the host has
    // to outlive the task and the reset below.
    auto starting = testing_support::start(ormail_kit::AppState::I().startEmbedded(&host));
    // Finishing is not enough: a start that ends without a token also counts as a failure, which
    // keeps the dereference on the next line valid.
    if (!pumpUntil([&] { return starting.done(); }) || !ormail_kit::AppState::I().token()) return false;
    // A copy, because the reset on the next line discards the state that holds the token.
    const QString token = *ormail_kit::AppState::I().token();
    // This drops the hosted state; the next call to I() works on a fresh one, which gets the token
    // but no host.
    ormail_kit::AppState::resetForTests();
    auto signing = testing_support::start(ormail_kit::AppState::I().setToken(token));
    // The user's own choice of English (the what's-new texts follow it).
    auto choosing = testing_support::start(ormail_kit::AppState::I().setLanguage(QStringLiteral("en")));
    // Both tasks must end within the wait, and the result must be signed in with no host attached;
    // otherwise the caller leaves out this size.
    return pumpUntil([&] { return signing.done() && choosing.done(); }) && ormail_kit::AppState::I().signedIn() && !ormail_kit::AppState::I().host();
}

// Finds a dialog by object name among the top-level windows. Hidden ones are passed over, so a
// closed dialog that still exists is not mistaken for an open one.
QDialog *hostlessDialog(const QString &name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == name) return d;
    return nullptr;
}

} // namespace

void shootMailSettingsHostless(Shooter &shots) {
    // Written and waited for before the first kit state is created, so the stored value is there
    // from the first size on.
    auto stored = testing_support::start(platform::SecureStore::I().write(QStringLiteral("saas_token"), QStringLiteral("demo-saas")));
    pumpUntil([&] { return stored.done(); });
    for (const Size &size : kSizes) {
        // Each size signs in afresh, and a failed start costs only the pictures of that size.
        if (!startWithoutHost()) {
            shots.fail(QStringLiteral("the kit did not start without a host"));
            continue;
        }
        // There is no embed screen in this scene, so the theme, the environment and the window
        // that normally surround the pages are put together by hand.
        const ormail_kit::Brand brand = ormail_kit::kitThemeBrand();
        const ormail_kit::OrmailTheme theme = ormail_kit::ormailTheme(brand, false, {}, QApplication::font().family());
        // Declared before the window, so it is destroyed after the window and all pages inside it.
        ormail_kit::KitEnvironment env(QStringLiteral("en"), *theme.tokens);
        QWidget root;
        root.resize(size.width, size.height);
        env.attach(&root);
        root.setPalette(theme.palette);
        root.setStyleSheet(theme.styleSheet);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *nav = new framework::Navigator(&root);
        layout->addWidget(nav);
        framework::ToastHost toasts(&root);
        // An empty page fills the bottom of the stack. The settings screen lies at depth 2 above
        // it, and the loop at the end pops down to depth 1.
        auto *first = new QWidget;
        first->setObjectName(QStringLiteral("kit-root"));
        framework::detach(nav->push(first, QStringLiteral("root")));
        root.show();
        pumpEvents();

        QPointer<ormail_kit::SettingsScreen> screen = new ormail_kit::SettingsScreen;
        framework::detach(nav->push(screen));
        if (!pumpUntil([&] { return screen && screen->hub(); })) {
            shots.fail(QStringLiteral("the settings hub did not load without a host"));
            // Leaving the iteration destroys the local window, and with it the navigator and its
            // pages, so no pops are needed.
            continue;
        }
        hostlessSettle(300);
        for (const char *key : {"general", "language", "notifications", "account", "about"}) {
            screen->hub()->select(QString::fromLatin1(key));
            // QLatin1String makes this a comparison of text, not of pointers. The account and
            // notifications tabs get 500 ms, the others 200 ms.
            hostlessSettle(key == QLatin1String("account") || key == QLatin1String("notifications") ? 500 : 200);
            shots.shoot(&root, size, QStringLiteral("mail-hostless-tab-") + QString::fromLatin1(key));
        }
        // A plain pointer that belongs to the hub: it may be used only while the settings screen
        // is on the stack, which holds until the loop at the end.
        ormail_kit::SettingsCtl *ctl = screen->ctl();

        // The customer-area alerts behind the notifications tab's second row.
        screen->hub()->select(QStringLiteral("notifications"));
        hostlessSettle(300);
        // The row can exist without being shown, so being found is not enough; a hidden row is
        // reported and not clicked.
        if (auto *row = nav->currentPage()->findChild<QPushButton *>(QStringLiteral("settings-nav-saas")); row && row->isVisible()) {
            row->click();
            hostlessSettle(800);
            shots.shoot(&root, size, QStringLiteral("mail-hostless-customer-alerts"));
            // Back to the settings screen, so that the pages below are each pushed at depth 3
            // again.
            nav->pop();
            hostlessSettle(100);
        } else {
            shots.fail(QStringLiteral("the customer-area row did not show"));
        }

        framework::detach(nav->push(new ormail_kit::PasswordPage));
        hostlessSettle(200);
        shots.shoot(&root, size, QStringLiteral("mail-hostless-password"));
        nav->pop();
        framework::detach(nav->push(new ormail_kit::RecoveryPage(ctl)));
        hostlessSettle(200);
        shots.shoot(&root, size, QStringLiteral("mail-hostless-recovery"));
        nav->pop();
        QPointer<ormail_kit::DevicesScreen> devices = new ormail_kit::DevicesScreen;
        framework::detach(nav->push(devices));
        // An error ends the wait just as a list of sessions does, and whichever the page shows is
        // photographed.
        if (pumpUntil([&] { return devices && (devices->sessions() || devices->error()); })) {
            hostlessSettle(200);
            shots.shoot(&root, size, QStringLiteral("mail-hostless-devices"));
        } else {
            shots.fail(QStringLiteral("the devices page did not load"));
        }
        nav->pop();
        QPointer<ormail_kit::AppearancePage> appearance = new ormail_kit::AppearancePage(ctl);
        framework::detach(nav->push(appearance));
        hostlessSettle(300);
        shots.shoot(&root, size, QStringLiteral("mail-hostless-appearance"));
        // Detached so that this function can go on, photograph the dialog and close it while the
        // task is still open.
        framework::detach(appearance->_custom());
        if (pumpUntil([] { return hostlessDialog(QStringLiteral("color-dialog-window")) != nullptr; })) {
            QDialog *dialog = hostlessDialog(QStringLiteral("color-dialog-window"));
            dialog->adjustSize();
            hostlessSettle(150);
            // The dialog is a window of its own, so it is shot directly; a picture of the root
            // window would not contain it.
            shots.shoot(dialog, size, QStringLiteral("mail-hostless-colour-dialog"));
            // Closes the dialog with the rejected result before the page that opened it is popped.
            dialog->reject();
        } else {
            shots.fail(QStringLiteral("the colour dialog did not open"));
        }
        hostlessSettle(100);
        toasts.hideCurrent();
        while (nav->depth() > 1) nav->pop();
        pumpEvents();
    }
    // Leaves no signed-in state or customer-area client behind for the scenes that follow.
    ormail_kit::AppState::resetForTests();
    ormail_kit::SaasApi::resetForTests();
    pumpEvents();
}

} // namespace shots
