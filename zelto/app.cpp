#include "zelto/app.h"
#include "zelto/api/stories_store.h"
#include "zelto/main.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/screens/routes.h"

#include "zelto/calls/call_controller.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/ios_window_insets.h"
#include "zelto/core/kit_instances.h"
#include "zelto/core/push_service.h"
#include "zelto/core/session.h"
#include "zelto/core/share_inbox.h"
#include "zelto/core/share_targets.h"
#include "zelto/core/text_scale.h"
#include "zelto/core/theme.h"
#include "zelto/desktop/desktop_shell.h"
#include "zelto/desktop/desktop_notify.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/login/login_screen.h"
#include "zelto/widgets/location_dialogs.h"
#include "zelto/widgets/toast.h"

#include "framework/app_host.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "ormail_kit/ormail_kit.h"
#include "orvane_whats_new/orvane_whats_new_gate.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace zelto {

Q_LOGGING_CATEGORY(lcApp, "zelto-app")

namespace {
constexpr framework::Duration kWhatsNewDelay{900};
} // namespace

ZeltoApp::ZeltoApp(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ZeltoApp"));
    // The others are registered when something first draws with them.
    if (!loadLucideFont()) qCWarning(lcApp) << "the icon fonts could not be loaded";
    if (!Session::mailSignOut) Session::mailSignOut = [] { return ormail_kit::OrmailKit::signOut(); };
    ShareTargets::I().refreshTargets();
    installLocationDialogs();  // the questions of location access
    framework::detach(DeepLinks::I().init(), QStringLiteral("deep links"));

    navigator_ = new framework::Navigator;
    navigator_->setObjectName(QStringLiteral("root-navigator"));
    navigator_->makeRoot();
    homeSlot_ = new QWidget;
    homeSlot_->setObjectName(QStringLiteral("root-home"));
    auto *slotLayout = new QVBoxLayout(homeSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    framework::detach(navigator_->push(homeSlot_, QStringLiteral("/")));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildFrame(navigator_));
    toastHost_ = new framework::ToastHost(this);

    QPointer<ZeltoApp> self(this);
    ChatController &engine = ChatController::I();
    expirySub_ = SessionExpiryBus::stream().listen([self](const auto &) {
        if (self) framework::detach(self->onExpired());
    });
    toastSub_ = engine.toasts.listen([](const QString &text) { toast(text); });
    focusedSub_ = DesktopWindow::I().focused().listen([self](bool) {
        if (self) self->onDesktopFocus();
    });
    hiddenSub_ = DesktopWindow::I().hidden().listen([self](bool) {
        if (self) self->onDesktopFocus();
    });
    unreadSub_ = engine.unreadTotal.listen([self](int) {
        if (self) self->onUnread();
    });
    langSub_ = AppLang::code().listen([self](const QString &) {
        if (!self) return;
        self->styleFrame();
        self->rebuildHome();
    });
    connect(&Session::I(), &Session::changed, this, &ZeltoApp::rebuildHome);
    // A keychain that answered late: its session starts as a sign-in would.
    connect(&Session::I(), &Session::restored, this, [this] {
        if (Session::I().isLoggedIn()) onLoggedIn();
    });
    // The stored session start-up is still reading: the page waits for it.
    startup::sessionLoading().listen(this, [self](bool loading) {
        if (!self || loading) return;
        self->rebuildHome();
        if (Session::I().isLoggedIn()) self->startSession();
    });

    styleFrame();
    rebuildHome();
    if (Session::I().isLoggedIn()) startSession();
}

ZeltoApp::~ZeltoApp() { framework::AppHost::I().setContentPending(false); }

// From the outside in: the desktop shell, the text size, the window insets.
QWidget *ZeltoApp::buildFrame(QWidget *content) {
    return new DesktopShell(new AppTextScale(new IosWindowInsets(content, false)));
}

// The theme of the current language; Chinese gets its own font fallback. The
// widgets take the language as their locale, so kits that read the locale
// (the sign-in kit) speak it too.
void ZeltoApp::styleFrame() {
    setLocale(AppLang::locale());
    std::optional<QStringList> fallback;
    if (AppLang::current() == u"zh")
        fallback = QStringList{QStringLiteral("PingFang SC"),     QStringLiteral("Microsoft YaHei"),
                               QStringLiteral("Noto Sans SC"),    QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Source Han Sans SC"), QStringLiteral("Hiragino Sans GB"),
                               QStringLiteral("WenQuanYi Zen Hei")};
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) applyTheme(buildTheme(fallback), *app);
}

void ZeltoApp::rebuildHome() {
    const Session &session = Session::I();
    const bool waiting = startup::sessionLoading().value() && !session.isLoggedIn();
    const QString key = waiting ? QStringLiteral("waiting")
                        : session.isLoggedIn()
                            ? QStringLiteral("home-%1-%2").arg(session.userId()).arg(AppLang::current())
                            : (expired_ ? QStringLiteral("login-expired") : QStringLiteral("login"));
    if (key == homeKey_ && homeContent_) return;
    homeKey_ = key;
    framework::AppHost::I().setContentPending(waiting);
    QWidget *next = nullptr;
    // The pages are made in their place: the style sheets polish a page made
    // elsewhere again, widget by widget, when it is moved in.
    if (waiting) {
        // Neither the login screen nor the home shell until the stored
        // session is read: the frame's background only.
        next = new QWidget(homeSlot_);
        next->setObjectName(QStringLiteral("root-waiting"));
    } else if (session.isLoggedIn()) {
        next = withWhatsNew(new HomeShell(key));
    } else {
        QPointer<ZeltoApp> self(this);
        next = new LoginScreen(
            expired_,
            [self] {
                if (self) self->onLoggedIn();
            },
            homeSlot_);
    }
    // The old page may be the one whose signal brought us here: it goes on the next turn.
    if (homeContent_) {
        homeContent_->hide();
        homeContent_->setParent(nullptr);
        homeContent_->deleteLater();
    }
    homeContent_ = next;
    homeSlot_->layout()->addWidget(next);
}

QWidget *ZeltoApp::withWhatsNew(QWidget *home) {
    return new orvane_whats_new::OrvaneWhatsNewGate(
        whatsNew(), home, [] { return !CallController::I().active().value().has_value(); }, kWhatsNewDelay);
}

void ZeltoApp::startSession() {
    framework::detach([]() -> QCoro::Task<void> {
        auto start = ChatController::I().start();
        co_await std::move(start);
        co_await ShareInbox::I().startIntake();
        co_await DesktopNotify::I().init();
    }());
}

QCoro::Task<void> ZeltoApp::onExpired() {
    // Once per session: a 401 of the old token that comes in while this runs
    // (the sign-out still holds it) would remember the conversation that
    // stop() already closed, and stop and sign out a second time.
    if (!Session::I().isLoggedIn() || expiring_) co_return;
    expiring_ = true;
    QPointer<ZeltoApp> self(this);
    const auto handled = qScopeGuard([self] {
        if (self) self->expiring_ = false;
    });
    const std::optional<qint64> open = ChatController::I().openConversationId;
    pendingConversation_ = open;
    pendingConversationUser_ = Session::I().userId();
    auto stop = ChatController::I().stop();
    co_await std::move(stop);
    // The next account to sign in here must not post with this one's
    // audience; this one's unsent stories wait in its own file.
    StoriesStore::I().clearKeepingUnsent();
    auto logout = Session::I().logout();
    co_await std::move(logout);
    if (!self) co_return;
    qCInfo(lcApp) << "session expired: back to sign-in";
    expired_ = true;
    rebuildHome();
    navigator_->popToFirst();
}

void ZeltoApp::onLoggedIn() {
    expired_ = false;
    startSession();
    const std::optional<qint64> pending = std::exchange(pendingConversation_, std::nullopt);
    // Only for the account it was open in: another one signing in here does
    // not land in the last one's conversation.
    const bool sameUser = std::exchange(pendingConversationUser_, 0) == Session::I().userId();
    if (pending && *pending > 0 && sameUser) PushService::I().pendingRoute().set(Json{{"conversation_id", *pending}});
}

void ZeltoApp::onUnread() { framework::detach(DesktopWindow::I().setUnread(ChatController::I().unreadTotal.value())); }

void ZeltoApp::onDesktopFocus() {
    if (!Session::I().isLoggedIn()) return;
    ChatController &engine = ChatController::I();
    const bool active = DesktopWindow::I().focused().value() && !DesktopWindow::I().hidden().value();
    if (active && !engine.isForeground())
        framework::detach(engine.onForeground());
    else if (!active)
        engine.onBackground();
}

} // namespace zelto
