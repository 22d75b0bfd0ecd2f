/*
 * Shows and removes Windows toast notifications, and routes a click on one back into the program
 * through COM. RegisterToastActivator writes the registry values that tie an app id to a class id
 * and that class id to this executable, and LaunchedByToast recognises a start made through that
 * command line. While a ToastActivator lives, its class factory is registered with COM. A click
 * makes COM ask the factory for a callback object, whose Activate passes the toast's launch text
 * to the click handler. Showing and removing go through Windows Runtime entry points looked up at
 * run time, so a system without them gets E_NOTIMPL instead of a program that fails to load.
 */
#include "platform/win32/toast_layer.h"

#include "platform/win32/win32_layer.h"

#include <inspectable.h>
#include <winstring.h>

#include <atomic>

namespace platform::win32 {

// ---- XML

std::wstring EscapeToastXml(const std::wstring &text) {
    // Works in a single pass over the input, so the ampersands it inserts are not escaped again:
    // a<b&c becomes a&lt;b&amp;c. Text that is already escaped would be escaped twice.
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The payload sits in the launch attribute, which Windows hands back as the invoked arguments when
// the toast is clicked. It stands between double quotes, so an unescaped quote in it would end the
// attribute early and make LoadXml reject the document.
std::wstring ToastXml(const std::wstring &title, const std::wstring &body, const std::wstring &payload) {
    return L"<toast launch=\"" + EscapeToastXml(payload) +
           L"\"><visual><binding template=\"ToastGeneric\"><text>" + EscapeToastXml(title) + L"</text><text>" +
           EscapeToastXml(body) + L"</text></binding></visual></toast>";
}

// ---- registration

namespace {

// Creates the key with any missing parents, or opens it if it exists, and overwrites the value. A
// null name writes the key's default value.
LONG setToastValue(const std::wstring &key, const wchar_t *name, const std::wstring &value) {
    HKEY handle = nullptr;
    LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, &handle, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The size is in bytes and includes the terminating null, as REG_SZ requires: a value of three
    // characters is written as (3 + 1) * 2 = 8 bytes.
    rc = ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
    return rc;
}

} // namespace

// Writes under HKEY_CURRENT_USER, so root is relative to that hive. The first failure stops the
// sequence and its code is returned, while values written before it stay in place. Running it
// again overwrites the same values, which also refreshes the path after the program has moved.
LONG RegisterToastActivator(const std::wstring &programPath, const std::wstring &root, const wchar_t *appUserModelId,
                            const wchar_t *clsid) {
    const std::wstring idKey = root + L"\\AppUserModelId\\" + appUserModelId;
    LONG rc = setToastValue(idKey, L"DisplayName", kToastAppName);
    if (rc == ERROR_SUCCESS) rc = setToastValue(idKey, L"CustomActivator", clsid);
    // COM reads the server's command line from the default value of LocalServer32, hence the null
    // name. The path is quoted because it may contain spaces.
    if (rc == ERROR_SUCCESS)
        rc = setToastValue(root + L"\\CLSID\\" + clsid + L"\\LocalServer32", nullptr,
                           QuoteArgument(programPath) + L" " + std::wstring(L"-ToastActivated"));
    return rc;
}

// Looks at every argument instead of a fixed position, because COM may add arguments of its own to
// the registered command line. The match is exact and case-sensitive.
bool LaunchedByToast(const std::vector<std::string> &arguments) {
    for (const std::string &a : arguments)
        if (a == kToastActivatedArgument) return true;
    return false;
}

// ---- the activator

namespace {

// The object COM calls when a toast is clicked. It owns its own handler, so it does not depend on
// the factory that made it staying alive.
class ToastCallback final : public INotificationActivationCallback {
public:
    explicit ToastCallback(ToastActivator::ClickHandler onClick) : onClick_(std::move(onClick)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kNotificationActivationCallbackIid)) {
            *out = static_cast<INotificationActivationCallback *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decremented count is kept in a local because refs_ must not be read once the object
        // is deleted, and because another thread may change it in between.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Activate(LPCWSTR, LPCWSTR invokedArgs, const NotificationUserInputData *, ULONG) override {
        if (onClick_) onClick_(WideToUtf8(invokedArgs));
        return S_OK;
    }

private:
    // Starts at one: the reference belongs to whoever called new, who must give it up with
    // Release.
    std::atomic<ULONG> refs_{1};
    ToastActivator::ClickHandler onClick_;
};

} // namespace

// Hands COM a new ToastCallback for each CreateInstance call. It is reference counted apart from
// ToastActivator, since COM can still hold it when the activator lets go.
struct ToastActivator::Factory final : public IClassFactory {
    explicit Factory(ClickHandler onClick) : onClick(std::move(onClick)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto *callback = new ToastCallback(onClick);
        // The count goes from 1 to 2 when the interface is found, and the Release below brings it
        // to 1, held by the caller. If the interface is unknown, the count stays at 1 and that
        // Release deletes the callback.
        const HRESULT hr = callback->QueryInterface(iid, out);
        callback->Release();
        return hr;
    }
    // Locks are not counted: how long the class stays available is decided by the ToastActivator's
    // lifetime alone.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    std::atomic<ULONG> refs{1};
    ClickHandler onClick;
};

// COM must already be initialised on the calling thread. A malformed class id or a refused
// registration is kept in status_ and not thrown, and the object can still be destroyed normally.
ToastActivator::ToastActivator(ClickHandler onClick, const wchar_t *clsid) : factory_(new Factory(std::move(onClick))) {
    CLSID id{};
    status_ = ::CLSIDFromString(clsid, &id);
    // REGCLS_MULTIPLEUSE lets one registration serve any number of activations; otherwise the
    // class would be withdrawn after the first.
    if (SUCCEEDED(status_))
        status_ = ::CoRegisterClassObject(id, factory_, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

ToastActivator::~ToastActivator() {
    // The cookie is valid only if registration succeeded. Revoking drops COM's reference to the
    // factory, and the Release after it drops the one taken by new in the constructor.
    if (SUCCEEDED(status_)) ::CoRevokeClassObject(cookie_);
    factory_->Release();
}

// ---- showing through the system's toast notification manager

namespace {

// The Windows Runtime interfaces used here (windows.ui.notifications.h and
// windows.data.xml.dom.h), which mingw-w64 does not ship.
struct IXmlDocumentIO : IInspectable {
    // Calls through these interfaces go by position in the vtable, so the methods must keep the
    // system's order. Later methods can be left out, but not earlier ones.
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};
struct IToastNotifier : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IInspectable *notification) = 0;
};
struct IToastNotificationManagerStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier **out) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING id, IToastNotifier **out) = 0;
};
struct IToastNotificationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IInspectable *content, IInspectable **out) = 0;
};
struct IToastNotification2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING value) = 0;
};
struct IToastNotificationHistory : IInspectable {
    // This method and the next are not called here; they hold the slots ahead of
    // RemoveGroupedTagWithId.
    virtual HRESULT STDMETHODCALLTYPE RemoveGroup(HSTRING group) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGroupWithId(HSTRING group, HSTRING id) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTagWithId(HSTRING tag, HSTRING group, HSTRING id) = 0;
};
struct IToastNotificationManagerStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_History(IToastNotificationHistory **out) = 0;
};

constexpr IID kXmlDocumentIOIid = {0x6CD0E74E, 0xEE65, 0x4489, {0x9E, 0xBF, 0xCA, 0x43, 0xE8, 0x7B, 0xA6, 0x37}};
constexpr IID kXmlDocumentIid = {0xF7F3A506, 0x1E87, 0x42D6, {0xBC, 0xFB, 0xB8, 0xC8, 0x09, 0xFA, 0x54, 0x94}};
constexpr IID kManagerStaticsIid = {0x50AC103F, 0xD235, 0x4598, {0xBB, 0xEF, 0x98, 0xFE, 0x4D, 0x1A, 0x3A, 0xD4}};
constexpr IID kManagerStatics2Iid = {0x7AB93C52, 0x0E48, 0x4750, {0xBA, 0x9D, 0x1A, 0x41, 0x13, 0x98, 0x18, 0x47}};
constexpr IID kNotificationFactoryIid = {0x04124B20, 0x82C6, 0x4229, {0xB1, 0x09, 0xFD, 0x9E, 0xD4, 0x66, 0x2B, 0x53}};
constexpr IID kNotification2Iid = {0x9DFB9FD1, 0x143A, 0x490E, {0x90, 0xBF, 0xB9, 0xFB, 0xA7, 0x13, 0x2D, 0xE7}};

// combase's entry points, looked up once: older systems have none.
struct RuntimeApi {
    using CreateString = HRESULT(WINAPI *)(PCNZWCH, UINT32, HSTRING *);
    using DeleteString = HRESULT(WINAPI *)(HSTRING);
    using GetFactory = HRESULT(WINAPI *)(HSTRING, REFIID, void **);
    using Activate = HRESULT(WINAPI *)(HSTRING, IInspectable **);
    CreateString createString = nullptr;
    DeleteString deleteString = nullptr;
    GetFactory getFactory = nullptr;
    Activate activate = nullptr;
    // All four or nothing: a caller that has checked this once may use any of the pointers.
    bool ok() const { return createString && deleteString && getFactory && activate; }

    template <typename F>
    static F entry(HMODULE module, const char *name) {
        // Through void*: a FARPROC is no function type of the entry's own.
        return reinterpret_cast<F>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
    }
    static const RuntimeApi &get() {
        // A function-local static, so the lookup runs once even when several threads arrive
        // together. The library is never freed, which keeps the pointers valid until the process
        // ends.
        static const RuntimeApi api = [] {
            RuntimeApi a;
            if (HMODULE combase = ::LoadLibraryW(L"combase.dll")) {
                a.createString = entry<CreateString>(combase, "WindowsCreateString");
                a.deleteString = entry<DeleteString>(combase, "WindowsDeleteString");
                a.getFactory = entry<GetFactory>(combase, "RoGetActivationFactory");
                a.activate = entry<Activate>(combase, "RoActivateInstance");
            }
            return a;
        }();
        return api;
    }
};

// A runtime string for the length of a call.
class RuntimeText {
public:
    explicit RuntimeText(const std::wstring &text) {
        const RuntimeApi &api = RuntimeApi::get();
        // Without the entry points the handle stays null and the status stays E_NOTIMPL.
        if (api.ok()) status_ = api.createString(text.c_str(), static_cast<UINT32>(text.size()), &handle_);
    }
    ~RuntimeText() {
        if (handle_) RuntimeApi::get().deleteString(handle_);
    }
    // A copy would hold the same handle, and both destructors would delete it.
    RuntimeText(const RuntimeText &) = delete;
    RuntimeText &operator=(const RuntimeText &) = delete;
    HSTRING get() const { return handle_; }
    HRESULT status() const { return status_; }

private:
    HSTRING handle_ = nullptr;
    HRESULT status_ = E_NOTIMPL;
};

// Owns one COM reference and releases it on scope exit, which is what lets the functions below
// return early at any step. Use out() only while p is null, since a pointer already held would be
// overwritten without a Release.
template <typename T>
struct Held {
    T *p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    T **out() { return &p; }
};

HRESULT managerStatics(REFIID iid, void **out) {
    const RuntimeApi &api = RuntimeApi::get();
    if (!api.ok()) return E_NOTIMPL;
    RuntimeText name(L"Windows.UI.Notifications.ToastNotificationManager");
    if (FAILED(name.status())) return name.status();
    return api.getFactory(name.get(), iid, out);
}

} // namespace

// Loads the XML into a document, builds a toast from it, tags it and shows it through a notifier
// for the app id. The first failing required step returns its HRESULT.
HRESULT ShowToast(const std::wstring &tag, const std::wstring &xml, const wchar_t *appUserModelId) {
    const RuntimeApi &api = RuntimeApi::get();
    if (!api.ok()) return E_NOTIMPL;
    RuntimeText xmlClass(L"Windows.Data.Xml.Dom.XmlDocument");
    Held<IInspectable> document;
    HRESULT hr = api.activate(xmlClass.get(), document.out());
    if (FAILED(hr)) return hr;
    Held<IXmlDocumentIO> io;
    hr = document.p->QueryInterface(kXmlDocumentIOIid, reinterpret_cast<void **>(io.out()));
    if (FAILED(hr)) return hr;
    RuntimeText content(xml);
    hr = io.p->LoadXml(content.get());
    if (FAILED(hr)) return hr;
    Held<IInspectable> xmlDocument;
    // The toast factory takes the document through this particular interface. The pointer from
    // activation is a plain IInspectable, whose vtable lacks the document's methods, so it cannot
    // be passed on directly.
    hr = document.p->QueryInterface(kXmlDocumentIid, reinterpret_cast<void **>(xmlDocument.out()));
    if (FAILED(hr)) return hr;

    RuntimeText toastClass(L"Windows.UI.Notifications.ToastNotification");
    Held<IToastNotificationFactory> factory;
    hr = api.getFactory(toastClass.get(), kNotificationFactoryIid, reinterpret_cast<void **>(factory.out()));
    if (FAILED(hr)) return hr;
    Held<IInspectable> toast;
    hr = factory.p->CreateToastNotification(xmlDocument.p, toast.out());
    if (FAILED(hr)) return hr;
    Held<IToastNotification2> tagged;
    // Tagging is optional: if the interface is missing or the tag is refused, the toast is still
    // shown, but RemoveToast cannot find it by that tag.
    if (SUCCEEDED(toast.p->QueryInterface(kNotification2Iid, reinterpret_cast<void **>(tagged.out())))) {
        RuntimeText tagText(tag);
        tagged.p->put_Tag(tagText.get());
    }

    Held<IToastNotificationManagerStatics> manager;
    hr = managerStatics(kManagerStaticsIid, reinterpret_cast<void **>(manager.out()));
    if (FAILED(hr)) return hr;
    RuntimeText id(appUserModelId);
    Held<IToastNotifier> notifier;
    hr = manager.p->CreateToastNotifierWithId(id.get(), notifier.out());
    if (FAILED(hr)) return hr;
    return notifier.p->Show(toast.p);
}

// Both the tag and the app id must be the ones given to ShowToast, since the history is searched
// by them.
HRESULT RemoveToast(const std::wstring &tag, const wchar_t *appUserModelId) {
    Held<IToastNotificationManagerStatics2> manager;
    HRESULT hr = managerStatics(kManagerStatics2Iid, reinterpret_cast<void **>(manager.out()));
    if (FAILED(hr)) return hr;
    Held<IToastNotificationHistory> history;
    hr = manager.p->get_History(history.out());
    if (FAILED(hr)) return hr;
    RuntimeText tagText(tag), group(L""), id(appUserModelId);
    return history.p->RemoveGroupedTagWithId(tagText.get(), group.get(), id.get());
}

} // namespace platform::win32
