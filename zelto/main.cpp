#include "zelto/main.h"

#include "framework/app_host.h"
#include "framework/task.h"
#include "platform/package_info.h"
#include "zelto/app.h"
#include "zelto/calls/call_controller.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/db.h"
#include "zelto/core/error_report.h"
#include "zelto/core/kit_instances.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/net.h"
#include "zelto/core/session.h"
#include "zelto/core/session_start.h"
#include "zelto/core/text_scale.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/widgets/first_frame_assets.h"
#include "zelto/widgets/friendly_error_view.h"

#include <QLoggingCategory>

#include <memory>

namespace zelto {

Q_LOGGING_CATEGORY(lcStartup, "zelto-startup")

namespace {

std::function<void(const QString &)> &traceSlot() {
    static std::function<void(const QString &)> trace;
    return trace;
}

// 2. Start-up hooks: one awaited and one plain; the desktop build has no work for either.
QCoro::Task<void> startupHooks() { co_return; }

// 3. From here on, errors the framework catches, errors of detached tasks and
// failed view builds reach the error reporter.
void startupInstallErrorReport() { ErrorReport::install(FriendlyErrorView::build); }

// 4. Creates the what's-new controller and awaits its priming.
QCoro::Task<void> startupPrimeWhatsNew() { co_await whatsNew().prime(); }

// 5. The system overlay style only concerns phones' status bars: nothing to do here.
void startupSystemOverlayStyle() {}

// 6. The version texts of the user agent, the error reports and the window title.
QCoro::Task<void> startupReadPackageInfo() {
    const platform::PackageInfo info = co_await platform::PackageInfo::load();
    appVersion = info.version;
    appBuild = info.buildNumber;
}

// 8. ICU carries the date symbols and patterns of every supported locale
// ("pt_BR", "ja", "en_US", "fil", "zh_CN", "vi", "es"): nothing to load.
QCoro::Task<void> startupDateFormats() { co_return; }

// 10. Loads the text size of the signed-in user, or the global one.
QCoro::Task<void> startupLoadTextScale() { co_await TextScale::load(); }

// The read of step 9, which the later steps do not wait for once it has to
// wait on the secure store.
QCoro::Task<void> readStoredSession(std::shared_ptr<bool> done) {
    try {
        co_await Session::I().load();
    } catch (...) {
        *done = true;
        startup::sessionLoading().set(false);
        throw;
    }
    *done = true;
    if (!startup::sessionLoading().value()) co_return;
    // Step 10 ran without the session: the size is the user's now.
    try {
        co_await startupLoadTextScale();
    } catch (...) {
        startup::sessionLoading().set(false);
        throw;
    }
    startup::sessionLoading().set(false);
}

// 9. Restores the session: token, back-office cookie, current user. Start-up
// never waits on the secure store: a read that does not complete at once goes
// on while the window is shown, and the root view waits for it. A user who was
// signed out when the program last ran gets the login screen at once: the
// secure store is read once it is shown, and a session found there opens as
// a late answer of the store does.
QCoro::Task<void> startupLoadSession() {
    if (framework::AppHost::I().firstFrameWaiting() && !sessionUserStored()) {
        framework::AppHost::I().afterFirstFrame(
            [] { framework::detach(loadSessionAfterStart(), QStringLiteral("stored session")); });
        co_return;
    }
    auto done = std::make_shared<bool>(false);
    framework::detach(readStoredSession(done), QStringLiteral("stored session"));
    if (!*done) startup::sessionLoading().set(true);
    co_return;
}

// 11. The text size follows sign-in, sign-out and user changes: every change
// of the session reloads it (started, not awaited). Registered once per process.
void startupFollowSessionForTextScale() {
    static const bool registered = [] {
        QObject::connect(&Session::I(), &Session::changed, &Session::I(),
                         [] { framework::detach(startupLoadTextScale()); });
        return true;
    }();
    Q_UNUSED(registered);
}

// 12. Follows the network state. Loading the system's network-state backend
// costs milliseconds and the first frame needs none of it (the state is taken
// as online until it answers): it starts once the first frame is shown.
QCoro::Task<void> startupNetInit() { co_await Net::I().init(); }

// 13. Avatar rings' TV detection; it has no work on the desktop.
QCoro::Task<void> startupDetectTv() {
    AvatarRings::detectTv();
    co_return;
}

// 14. The automatic media download rules: the items fetched by hand, then the
// network the machine is on, followed from then on. It asks the same backend
// as step 12, so it starts after the first frame too, after step 12.
QCoro::Task<void> startupMediaAutoDownload() { co_await MediaAutoDownload::I().start(); }

// 15. Places the window, creates the tray, reads launch at login and handles
// the lifecycle channel; the window is shown, minimised or kept in the tray.
QCoro::Task<void> startupDesktopWindow(const QStringList &args) { co_await DesktopWindow::I().init(args); }

// 16. Checks for updates 20 s after start, then every 4 hours.
QCoro::Task<void> startupDesktopUpdater() {
    // Installing ends the program: not in the middle of a call.
    DesktopUpdater::I().mayInstallBySelf = [] { return !CallController::I().active().value().has_value(); };
    DesktopUpdater::I().start();
    co_return;
}

// Wraps a synchronous step.
std::function<QCoro::Task<void>(const QStringList &)> now(void (*fn)()) {
    return [fn](const QStringList &) -> QCoro::Task<void> {
        fn();
        co_return;
    };
}

// Wraps a step that is started and not awaited.
std::function<QCoro::Task<void>(const QStringList &)> started(QCoro::Task<void> (*fn)()) {
    return [fn](const QStringList &) -> QCoro::Task<void> {
        framework::detach(fn());
        co_return;
    };
}

// Wraps a step that is started once the window shows its first frame.
std::function<QCoro::Task<void>(const QStringList &)> startedAfterFirstFrame(QCoro::Task<void> (*fn)()) {
    return [fn](const QStringList &) -> QCoro::Task<void> {
        framework::AppHost::I().afterFirstFrame([fn] { framework::detach(fn()); });
        co_return;
    };
}

// Wraps an awaited step without arguments.
std::function<QCoro::Task<void>(const QStringList &)> awaited(QCoro::Task<void> (*fn)()) {
    return [fn](const QStringList &) -> QCoro::Task<void> { co_await fn(); };
}

} // namespace

namespace startup {

std::vector<Step> steps() {
    return {
        {QStringLiteral("framework_binding"), now([] { framework::AppHost::I().ensureInitialized(); })},
        {QStringLiteral("startup_hooks"), awaited(startupHooks)},
        {QStringLiteral("error_report"), now(startupInstallErrorReport)},
        {QStringLiteral("whats_new"), awaited(startupPrimeWhatsNew), true},
        {QStringLiteral("system_overlay_style"), now(startupSystemOverlayStyle)},
        {QStringLiteral("package_info"), awaited(startupReadPackageInfo), true},
        {QStringLiteral("app_lang"), awaited(AppLang::load)},
        {QStringLiteral("date_formats"), awaited(startupDateFormats)},
        {QStringLiteral("session"), awaited(startupLoadSession)},
        {QStringLiteral("text_scale"), awaited(startupLoadTextScale)},
        {QStringLiteral("session_listener"), now(startupFollowSessionForTextScale)},
        {QStringLiteral("net"), startedAfterFirstFrame(startupNetInit)},
        {QStringLiteral("avatar_rings"), started(startupDetectTv)},
        {QStringLiteral("media_auto_download"), startedAfterFirstFrame(startupMediaAutoDownload)},
        {QStringLiteral("desktop_window"),
         [](const QStringList &args) -> QCoro::Task<void> { co_await startupDesktopWindow(args); }},
        {QStringLiteral("desktop_updater"), started(startupDesktopUpdater)},
        // Made inside the window it is shown in, so its pages are polished once, in place.
        {QStringLiteral("root_view"), now([] {
             framework::AppHost &host = framework::AppHost::I();
             host.setRootView(std::make_unique<ZeltoApp>(host.window()));
         })},
    };
}

QCoro::Task<void> run(std::vector<Step> steps, QStringList args) {
    for (const Step &step : steps) {
        if (const auto &trace = traceSlot()) trace(step.name);
        if (!step.swallowErrors) {
            co_await step.run(args);
            continue;
        }
        try {
            co_await step.run(args);
        } catch (...) {
            qCWarning(lcStartup) << "start-up step" << step.name << "failed:" << framework::describeError(std::current_exception());
        }
    }
}

void setTrace(std::function<void(const QString &)> trace) { traceSlot() = std::move(trace); }

framework::Observable<bool> &sessionLoading() {
    static framework::Observable<bool> loading{false};
    return loading;
}

} // namespace startup

QCoro::Task<void> main(QStringList args) {
    // The fonts and the logo the root view draws with are made ready on a
    // worker while the steps run.
    framework::detach(prepareFirstFrameAssets(), QStringLiteral("first frame assets"));
    // Queued writes of the local store finish while the event loop still runs.
    LocalDb::installShutdownDrain();
    co_await startup::run(startup::steps(), std::move(args));
}

} // namespace zelto
