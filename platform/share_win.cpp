#include "platform/share.h"

#ifdef Q_OS_WIN

#include <QApplication>
#include <QWidget>

#include <shobjidl_core.h>
#include <windows.h>
#include <winrt/Windows.ApplicationModel.DataTransfer.h>
#include <winrt/Windows.Foundation.h>

namespace platform {

namespace dt = winrt::Windows::ApplicationModel::DataTransfer;

bool SystemShare::available() const { return dt::DataTransferManager::IsSupported(); }

bool SystemShare::shareText(const QString &text, const QString &subject) {
    QWidget *window = QApplication::activeWindow();
    if (!window) return false;
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    try {
        auto interop = winrt::get_activation_factory<dt::DataTransferManager, IDataTransferManagerInterop>();
        dt::DataTransferManager manager{nullptr};
        winrt::check_hresult(interop->GetForWindow(hwnd, winrt::guid_of<dt::DataTransferManager>(),
                                                   winrt::put_abi(manager)));
        const winrt::hstring body(reinterpret_cast<const wchar_t *>(text.utf16()), text.size());
        const winrt::hstring title(reinterpret_cast<const wchar_t *>(subject.utf16()), subject.size());
        // One request per share: the handler removes itself when it has filled it.
        auto token = std::make_shared<winrt::event_token>();
        *token = manager.DataRequested([body, title, token](const dt::DataTransferManager &sender,
                                                            const dt::DataRequestedEventArgs &args) {
            args.Request().Data().Properties().Title(title);
            args.Request().Data().SetText(body);
            sender.DataRequested(*token);
        });
        winrt::check_hresult(interop->ShowShareUIForWindow(hwnd));
        return true;
    } catch (...) {
        return false;
    }
}

// The share sheet with files needs a storage item that is made asynchronously
// outside the UI thread; until that is wired the sheet says it cannot.
bool SystemShare::shareFile(const QString &, const QString &, const QString &, const QString &, const QRect &) {
    return false;
}

} // namespace platform

#endif
