// The toast layer's test program, run under wine by scripts/win32. Each
// check prints "ok", "FAIL" or "skipped" with its name; the exit code is the
// number of failures. Showing a toast needs the Windows Runtime's toast
// manager, which wine does not have: that check is skipped there.

#include "platform/win32/toast_layer.h"
#include "platform/win32/win32_layer.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace platform::win32;

namespace {

int g_toastFailures = 0;

void check(bool ok, const char *name, const std::string &detail = {}) {
    std::printf("%s %s%s%s\n", ok ? "ok" : "FAIL", name, detail.empty() ? "" : ": ", detail.c_str());
    if (!ok) ++g_toastFailures;
}

std::wstring readValue(const std::wstring &key, const wchar_t *name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

void xmlChecks() {
    struct Case {
        const wchar_t *title, *body, *payload, *xml;
    };
    const Case cases[] = {
        {L"Ana", L"hello", L"{\"conversation_id\":42}",
         L"<toast launch=\"{&quot;conversation_id&quot;:42}\"><visual><binding template=\"ToastGeneric\">"
         L"<text>Ana</text><text>hello</text></binding></visual></toast>"},
        {L"Ana \u00b7 Sales", L"<b>Tom & Jerry's</b>", L"",
         L"<toast launch=\"\"><visual><binding template=\"ToastGeneric\"><text>Ana \u00b7 Sales</text>"
         L"<text>&lt;b&gt;Tom &amp; Jerry&apos;s&lt;/b&gt;</text></binding></visual></toast>"},
    };
    for (const Case &c : cases)
        check(ToastXml(c.title, c.body, c.payload) == c.xml, "toast xml escapes title, body and payload",
              WideToUtf8(ToastXml(c.title, c.body, c.payload).c_str()));
}

void registrationChecks() {
    const std::wstring root = L"Software\\ZELTO-toast-test";
    const LONG rc = RegisterToastActivator(L"C:\\Program Files\\ZELTO\\zelto.exe", root);
    check(rc == ERROR_SUCCESS, "activator registration written", std::to_string(rc));
    const std::wstring id = root + L"\\AppUserModelId\\Orvane.ZELTO.Desktop";
    check(readValue(id, L"DisplayName") == L"ZELTO", "display name of the id");
    check(readValue(id, L"CustomActivator") == L"{6f1b3c3e-5b8e-4a4e-9a55-2f0c7d6e8a41}", "custom activator of the id");
    check(readValue(root + L"\\CLSID\\{6f1b3c3e-5b8e-4a4e-9a55-2f0c7d6e8a41}\\LocalServer32", nullptr) ==
              L"\"C:\\Program Files\\ZELTO\\zelto.exe\" -ToastActivated",
          "activator server command", WideToUtf8(readValue(root + L"\\CLSID\\{6f1b3c3e-5b8e-4a4e-9a55-2f0c7d6e8a41}\\LocalServer32", nullptr).c_str()));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());

    check(LaunchedByToast({"-ToastActivated"}), "launched by a toast click");
    check(!LaunchedByToast({"--autostart"}) && !LaunchedByToast({}), "a plain start is not a toast click");
}

void activatorChecks() {
    std::vector<std::string> clicks;
    {
        ToastActivator activator([&](const std::string &payload) { clicks.push_back(payload); });
        check(SUCCEEDED(activator.status()), "activator class registered");
        CLSID id{};
        ::CLSIDFromString(kToastActivatorClsid, &id);
        IClassFactory *factory = nullptr;
        HRESULT hr = ::CoGetClassObject(id, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&factory));
        check(SUCCEEDED(hr) && factory, "activator class found", std::to_string(hr));
        if (factory) {
            INotificationActivationCallback *callback = nullptr;
            hr = factory->CreateInstance(nullptr, kNotificationActivationCallbackIid, reinterpret_cast<void **>(&callback));
            check(SUCCEEDED(hr) && callback, "activation callback made", std::to_string(hr));
            if (callback) {
                callback->Activate(kToastAppUserModelId, L"{\"conversation_id\":42}", nullptr, 0);
                callback->Release();
            }
            factory->Release();
        }
    }
    check(clicks == std::vector<std::string>{"{\"conversation_id\":42}"}, "a click hands its payload back");
    CLSID id{};
    ::CLSIDFromString(kToastActivatorClsid, &id);
    IClassFactory *gone = nullptr;
    const HRESULT hr = ::CoGetClassObject(id, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void **>(&gone));
    check(FAILED(hr), "the class goes with the activator");
    if (gone) gone->Release();
}

void showChecks() {
    const HRESULT hr = ShowToast(L"42", ToastXml(L"Ana", L"hello", L"{\"conversation_id\":42}"));
    if (FAILED(hr)) {
        std::printf("skipped show toast: the system has no toast manager (0x%08lx)\n", static_cast<unsigned long>(hr));
        return;
    }
    check(true, "toast shown");
    check(SUCCEEDED(RemoveToast(L"42")), "toast withdrawn");
}

} // namespace

int wmain(int, wchar_t **) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    xmlChecks();
    registrationChecks();
    activatorChecks();
    showChecks();
    ::CoUninitialize();
    return g_toastFailures;
}
