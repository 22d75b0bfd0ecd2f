/*
 * A Win32Window object and its window are tied through the window's user data: WndProc stores the
 * object there at WM_NCCREATE and sends later messages to its MessageHandler. Create registers the
 * shared window class when needed, and Destroy unregisters it once no objects are left, tracked by
 * two plain globals without locking. SetChildContent needs a created window, after which the child
 * follows its size and takes the focus. The title bar follows the user's theme at creation and on
 * colour changes.
 */
#include "platform/win32/win32_layer.h"

#include <dwmapi.h>

#include <cstdio>
#include <ios>
#include <io.h>

namespace platform::win32 {

namespace {

constexpr wchar_t kWindowClassName[] = L"ZELTO_RUNNER_WINDOW";
constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr int kAppIconResource = 101;

int g_liveWindows = 0;
bool g_classRegistered = false;


// The DPI of the monitor nearest to `point`, as a scale of 96.
double ScaleAt(POINT point) {
    const HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    UINT dpiX = 96, dpiY = 96;
    if (HMODULE shcore = ::LoadLibraryW(L"Shcore.dll")) {
        // The function is looked up at run time so that the program still starts where the library
        // or the function is absent. The scale is then 1.0, as it is when the call fails.
        if (auto fn = reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void *>(::GetProcAddress(shcore, "GetDpiForMonitor"))))
            if (fn(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpiX, &dpiY) != S_OK) dpiX = 96;
        ::FreeLibrary(shcore);
    }
    return dpiX / 96.0;
}

void EnableNonClientDpiScalingIfPresent(HWND window) {
    HMODULE user32 = ::LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using Fn = BOOL(WINAPI *)(HWND);
    if (auto fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")))) fn(window);
    ::FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
    // The count drops before Destroy so that the last object sees zero there and unregisters the
    // class. During this destructor OnDestroy resolves to the empty base version, so a derived
    // class must do its own cleanup in its own destructor.
    --g_liveWindows;
    Destroy();
}

int Win32Window::LiveCount() { return g_liveWindows; }
bool Win32Window::ClassRegistered() { return g_classRegistered; }

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size) {
    // Drops a window from an earlier call. The class stays registered, because this object itself
    // is counted as live.
    Destroy();
    if (!g_classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = Win32Window::WndProc;
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResource));
        windowClass.hbrBackground = nullptr;
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = kWindowClassName;
        if (!::RegisterClassW(&windowClass)) return false;
        g_classRegistered = true;
    }
    // The unscaled origin picks the monitor, then position and size are both scaled and cut to
    // whole pixels. At 144 DPI the scale is 1.5, so 1280 by 720 becomes 1920 by 1080.
    const double scale = ScaleAt(POINT{LONG(origin.x), LONG(origin.y)});
    const auto scaled = [scale](unsigned int v) { return int(v * scale); };
    HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x), scaled(origin.y),
                                    scaled(size.width), scaled(size.height), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window) return false;
    ApplySystemTheme(window);
    // If OnCreate refuses, the window still exists until Destroy or the destructor removes it.
    return OnCreate();
}

void Win32Window::Destroy() {
    // Runs even when there is no window, including at the start of Create, so overrides must cope
    // with having nothing to release. It comes first so that they can still use the window when
    // the owner calls Destroy.
    OnDestroy();
    if (windowHandle_) {
        HWND window = windowHandle_;
        windowHandle_ = nullptr;
        // The object may be on its way out: its window's messages go to the
        // default procedure from here on.
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
    }
    // Unregistering fails while a window of the class still exists. The flag then stays set, and a
    // later Create does not register the class twice.
    if (g_liveWindows == 0 && g_classRegistered && ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr)))
        g_classRegistered = false;
}

void Win32Window::SetChildContent(HWND content) {
    childContent_ = content;
    ::SetParent(content, windowHandle_);
    const RECT frame = GetClientArea();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(childContent_);
}

RECT Win32Window::GetClientArea() const {
    RECT frame{};
    ::GetClientRect(windowHandle_, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        EnableNonClientDpiScalingIfPresent(window);
        // Set here because messages sent during creation already reach MessageHandler, before
        // CreateWindowExW has returned the handle.
        static_cast<Win32Window *>(create->lpCreateParams)->windowHandle_ = window;
    } else if (Win32Window *that = GetThisFromHandle(window)) {
        return that->MessageHandler(window, message, wparam, lparam);
    }
    // WM_NCCREATE also ends here, since creation goes on only if the default procedure's TRUE is
    // returned.
    return ::DefWindowProcW(window, message, wparam, lparam);
}

Win32Window *Win32Window::GetThisFromHandle(HWND window) noexcept {
    return reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32Window::MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Reached when the window is destroyed from outside, such as by the user closing it. With
        // the handle cleared, Destroy runs the cleanup without destroying the window again. A
        // direct call of Destroy detaches the object first, so it never gets here and posts no
        // quit message.
        windowHandle_ = nullptr;
        // No object answers for the window from here on.
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        Destroy();
        if (quitOnClose_) ::PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (childContent_) {
            const RECT frame = GetClientArea();
            ::MoveWindow(childContent_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (childContent_) ::SetFocus(childContent_);
        return 0;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle already fitted to the new DPI, so no scaling is applied
        // here.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(hwnd);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

void ApplySystemTheme(HWND window) {
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0;
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

void AttachParentConsole() {
    // This opens a new console and fails when the process already has one, in which case the
    // streams stay as they are.
    if (!::AllocConsole()) return;
    if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios_base::sync_with_stdio();
}

} // namespace platform::win32
