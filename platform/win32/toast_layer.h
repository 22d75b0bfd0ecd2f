#pragma once
// Windows toasts for the ZELTO program (no Qt): the registration of the
// program's application user model id with its COM activator (the class
// that Windows starts or calls when a toast is clicked), the toast's XML
// (title, body and the click payload as its launch argument; no actions,
// inputs or images), showing a toast under a tag and withdrawing it, and
// whether a toast click started the program. Built with mingw-w64; its
// checks run under wine.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::win32 {

inline constexpr wchar_t kToastAppName[] = L"ZELTO";
inline constexpr wchar_t kToastAppUserModelId[] = L"Orvane.ZELTO.Desktop";
inline constexpr wchar_t kToastActivatorClsid[] = L"{6f1b3c3e-5b8e-4a4e-9a55-2f0c7d6e8a41}";
// The argument Windows adds when it starts the program for a toast click.
inline constexpr char kToastActivatedArgument[] = "-ToastActivated";

// `text` with the five XML specials as entities.
std::wstring EscapeToastXml(const std::wstring &text);
// <toast launch="payload"><visual><binding template="ToastGeneric"><text>title</text><text>body</text>...
std::wstring ToastXml(const std::wstring &title, const std::wstring &body, const std::wstring &payload);

// The registry keys under HKCU that tie the id to the activator: the id's
// display name and CustomActivator, and the class's LocalServer32 command
// (the program with kToastActivatedArgument). `root` is "Software\\Classes"
// (tests give another). ERROR_SUCCESS or the first failure.
LONG RegisterToastActivator(const std::wstring &programPath, const std::wstring &root = L"Software\\Classes",
                            const wchar_t *appUserModelId = kToastAppUserModelId,
                            const wchar_t *clsid = kToastActivatorClsid);
// Whether the launch arguments say a toast click started the program.
bool LaunchedByToast(const std::vector<std::string> &arguments);

// The activator class object, registered with COM for the life of this
// object: every click hands the toast's launch argument (UTF-8) to `onClick`.
class ToastActivator {
public:
    using ClickHandler = std::function<void(const std::string &payload)>;
    explicit ToastActivator(ClickHandler onClick, const wchar_t *clsid = kToastActivatorClsid);
    ~ToastActivator();
    ToastActivator(const ToastActivator &) = delete;
    ToastActivator &operator=(const ToastActivator &) = delete;

    // S_OK once registered, else the failure of CoRegisterClassObject.
    HRESULT status() const { return status_; }

private:
    struct Factory;
    Factory *factory_ = nullptr;
    DWORD cookie_ = 0;
    HRESULT status_ = E_FAIL;
};

// Shows a toast under `tag` (a later one with the same tag replaces it) for
// the registered id; the failure code where the system has no toasts.
HRESULT ShowToast(const std::wstring &tag, const std::wstring &xml, const wchar_t *appUserModelId = kToastAppUserModelId);
// Withdraws the toast of `tag` from the action centre.
HRESULT RemoveToast(const std::wstring &tag, const wchar_t *appUserModelId = kToastAppUserModelId);

// ---- the activation interface as Windows calls it (notificationactivationcallback.h)
struct NotificationUserInputData {
    LPCWSTR Key;
    LPCWSTR Value;
};
inline constexpr IID kNotificationActivationCallbackIid = {
    0x53E31837, 0x6600, 0x4A81, {0x93, 0x95, 0x75, 0xCF, 0xFE, 0x74, 0x6F, 0x94}};
struct INotificationActivationCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Activate(LPCWSTR appUserModelId, LPCWSTR invokedArgs,
                                               const NotificationUserInputData *data, ULONG count) = 0;
};

} // namespace platform::win32
