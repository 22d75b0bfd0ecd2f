/*
 * Shows Windows toasts under the program's application id and brings clicks back through a COM
 * activator. initialize sets the id, writes the activator's registration and creates the
 * activator, in that order, and sets ready_ only when all three succeeded. Until then show reports
 * an error and cancel does nothing. The activator and click handler are shared by the whole
 * process rather than held by the object.
 */
#include "platform/notifications_system.h"

#ifdef Q_OS_WIN

#include "platform/win32/toast_layer.h"

#include <shobjidl.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

namespace platform {

namespace {

std::unique_ptr<win32::ToastActivator> toastActivator;
// Read on the UI thread when a click is delivered, so a handler set later also receives clicks
// already queued.
Notifications::ClickHandler toastClick;

std::wstring toastWide(const QString &text) { return text.toStdWString(); }

// The code is padded to eight hexadecimal digits: 5 with the name "toast" gives "toast:
// 0x00000005".
QString toastError(const char *what, long code) {
    return QStringLiteral("%1: 0x%2").arg(QLatin1String(what)).arg(ulong(code), 8, 16, QLatin1Char('0'));
}

} // namespace

QCoro::Task<Notifications::Result> SystemNotifications::initialize(Registration registration, ClickHandler onClick) {
    // Replaced even when already set up, so a repeated initialize changes the handler without
    // registering again.
    toastClick = std::move(onClick);
    if (ready_) co_return Result{};
    const std::wstring id = toastWide(registration.appUserModelId);
    HRESULT hr = ::SetCurrentProcessExplicitAppUserModelID(id.c_str());
    if (FAILED(hr)) co_return Result{false, toastError("app user model id", hr)};
    // The registration carries the bare GUID; the braces are added here.
    const std::wstring clsid = L"{" + toastWide(registration.activatorId) + L"}";
    const LONG rc = win32::RegisterToastActivator(
        toastWide(QCoreApplication::applicationFilePath().replace(u'/', u'\\')), L"Software\\Classes", id.c_str(), clsid.c_str());
    if (rc != ERROR_SUCCESS) co_return Result{false, toastError("activator registration", rc)};
    // Windows calls the activator on one of its own threads: the click goes to
    // the UI thread. A click that started the program ("-ToastActivated")
    // reaches the activator once it is registered, like any later one.
    toastActivator = std::make_unique<win32::ToastActivator>(
        [](const std::string &payload) {
            // Copied into a QString that the queued call owns, since the activator's string
            // belongs to the calling thread.
            const QString text = QString::fromStdString(payload);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [text] {
                if (toastClick) toastClick(text);
            });
        },
        clsid.c_str());
    if (FAILED(toastActivator->status())) {
        // The status is read before the activator is destroyed. With ready_ still false, a later
        // initialize runs all the steps again.
        hr = toastActivator->status();
        toastActivator.reset();
        co_return Result{false, toastError("activator", hr)};
    }
    ready_ = true;
    co_return Result{};
}

QCoro::Task<Notifications::Result> SystemNotifications::show(Note note) {
    if (!ready_) co_return Result{false, QStringLiteral("not initialised")};
    // The decimal id names the toast, and cancel must build the same text to find it.
    const HRESULT hr = win32::ShowToast(
        std::to_wstring(note.id), win32::ToastXml(toastWide(note.title), toastWide(note.body), toastWide(note.payload)));
    if (FAILED(hr)) co_return Result{false, toastError("toast", hr)};
    co_return Result{};
}

QCoro::Task<void> SystemNotifications::cancel(qint64 id) {
    if (ready_) win32::RemoveToast(std::to_wstring(id));
    co_return;
}

// The launching click comes through the activator (see initialize).
std::optional<QString> SystemNotifications::takeLaunchPayload() { return std::nullopt; }

} // namespace platform

#endif
