/*
 * Passes pages to a navigator and addresses or files to the system launcher. The launcher calls
 * turn exceptions into a debug log entry and a plain failure, so callers need no handler for them.
 * openExternal reports that failure to the user itself, whereas openLocalFileDesktop returns it
 * and leaves the message to its caller.
 */
#include "zelto/core/nav.h"

#include "zelto/l10n/tr.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "platform/launcher.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QWidget>

namespace zelto {

namespace {

Q_LOGGING_CATEGORY(lcNav, "zelto-nav")

QCoro::Task<QVariant> noNavigatorRoute() { co_return QVariant(); }

bool isExternalScheme(const QString &scheme) {
    const QString s = scheme.toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto") ||
           s == QLatin1String("tel");
}

} // namespace

QCoro::Task<QVariant> Nav::push(QWidget *context, QWidget *page, const QString &name) {
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) nav = framework::Navigator::root();
    if (!nav) {
        // Nobody will show or close this page, so it is freed here; the caller must not use its
        // pointer after the call.
        delete page;
        return noNavigatorRoute();
    }
    return nav->push(page, name);
}

QCoro::Task<void> Nav::openExternal(QString address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // A bare host name has an empty scheme and ends here too, without a message.
    if (!url.isValid() || !isExternalScheme(url.scheme())) co_return;
    // Stays false when the launcher throws, so a refusal and an exception both lead to the message
    // below.
    bool opened = false;
    try {
        opened = co_await platform::Launcher::I().openUrl(url);
    } catch (const std::exception &e) {
        qCDebug(lcNav) << "open external:" << e.what();
    } catch (...) {
        qCDebug(lcNav) << "open external: unknown error";
    }
    if (!opened) framework::ToastHost::toast(zelto::tr("Não foi possível abrir o link.", "リンクを開けませんでした。", "Could not open the link."));
}

QCoro::Task<bool> Nav::openLocalFileDesktop(QString path) {
    if (path.trimmed().isEmpty()) co_return false;
    // Decided before the launcher is called, because opening a runnable file would start it.
    const bool runnable = platform::isRunnableFile(path);
    try {
        if (runnable) co_return co_await platform::Launcher::I().showInFolder(path);
        co_return co_await platform::Launcher::I().openUrl(QUrl::fromLocalFile(path));
    } catch (const std::exception &e) {
        qCDebug(lcNav) << "open local file:" << e.what();
    } catch (...) {
        qCDebug(lcNav) << "open local file: unknown error";
    }
    co_return false;
}

} // namespace zelto
