#include "platform/win32/win32_layer.h"

#include "platform/win32/badge_pixels.h"

#include <cstring>

namespace platform::win32 {

// ---- badge

bool DrawBadgePixels(int count, std::uint8_t *out) {
    const std::string text = BadgeText(count);
    HDC screen = ::GetDC(nullptr);
    HDC context = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!context) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kBadgeSide;
    info.bmiHeader.biHeight = -kBadgeSide;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *textBits = nullptr;
    HBITMAP textImage = ::CreateDIBSection(context, &info, DIB_RGB_COLORS, &textBits, nullptr, 0);
    if (!textImage) {
        ::DeleteDC(context);
        return false;
    }
    std::memset(textBits, 0, kBadgeBytes);
    HGDIOBJ oldBitmap = ::SelectObject(context, textImage);
    HFONT font = ::CreateFontW(-BadgeFontHeight(text.size()), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ oldFont = ::SelectObject(context, font);
    ::SetBkMode(context, TRANSPARENT);
    ::SetTextColor(context, RGB(255, 255, 255));
    RECT box{0, 0, kBadgeSide, kBadgeSide};
    const std::wstring wide(text.begin(), text.end());
    ::DrawTextW(context, wide.c_str(), int(wide.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::GdiFlush();
    ::SelectObject(context, oldFont);
    ::SelectObject(context, oldBitmap);
    ::DeleteObject(font);
    ComposeBadgePixels(static_cast<const std::uint8_t *>(textBits), out);
    ::DeleteObject(textImage);
    ::DeleteDC(context);
    return true;
}

HICON DrawBadgeIcon(int count) {
    HDC screen = ::GetDC(nullptr);
    HDC context = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    if (!context) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kBadgeSide;
    info.bmiHeader.biHeight = -kBadgeSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *colourBits = nullptr;
    HBITMAP colour = ::CreateDIBSection(context, &info, DIB_RGB_COLORS, &colourBits, nullptr, 0);
    ::DeleteDC(context);
    if (!colour) return nullptr;
    if (!DrawBadgePixels(count, static_cast<std::uint8_t *>(colourBits))) {
        ::DeleteObject(colour);
        return nullptr;
    }
    HBITMAP mask = ::CreateBitmap(kBadgeSide, kBadgeSide, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = mask;
    icon.hbmColor = colour;
    HICON out = ::CreateIconIndirect(&icon);
    ::DeleteObject(mask);
    ::DeleteObject(colour);
    return out;
}

// ---- the window

EngineWindow::EngineWindow(EngineProject project, ViewControllerFactory factory)
    : project_(std::move(project)), factory_(std::move(factory)) {}

EngineWindow::~EngineWindow() { OnDestroy(); }

bool EngineWindow::OnCreate() {
    if (!Win32Window::OnCreate()) return false;
    const RECT frame = GetClientArea();
    viewController_.reset();
    viewController_ = factory_ ? factory_(frame.right - frame.left, frame.bottom - frame.top, project_) : nullptr;
    if (!viewController_ || !viewController_->GetEngine() || !viewController_->GetViewHandle()) return false;
    Engine &engine = *viewController_->GetEngine();
    RegisterAppPlugins(engine, registerPlugin);
    quitMessage_ = ::RegisterWindowMessageW(kQuitForUpdateMessage);
    lifecycleChannel_ = std::make_unique<MethodChannel>(engine.GetMessenger(), "zelto/lifecycle");
    desktopChannel_ = std::make_unique<MethodChannel>(engine.GetMessenger(), "zelto/desktop");
    taskbarButtonMessage_ = ::RegisterWindowMessageW(kTaskbarButtonCreatedMessage);
    desktopChannel_->SetMethodCallHandler(
        [this](const std::string &method, const EncodableValue &argument) { return HandleDesktopCall(method, argument); });
    SetChildContent(viewController_->GetViewHandle());
    // The window stays hidden until the application shows it.
    engine.SetNextFrameCallback([] {});
    engine.ForceRedraw();
    return true;
}

void EngineWindow::OnDestroy() {
    lifecycleChannel_.reset();
    desktopChannel_.reset();
    ReleaseTaskbarList();
    if (badgeIcon_) {
        ::DestroyIcon(badgeIcon_);
        badgeIcon_ = nullptr;
    }
    viewController_.reset();
}

void EngineWindow::ReleaseTaskbarList() {
    if (taskbarList_) {
        taskbarList_->Release();
        taskbarList_ = nullptr;
    }
}

LRESULT EngineWindow::MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (quitMessage_ != 0 && message == quitMessage_) {
        if (lifecycleChannel_) lifecycleChannel_->InvokeMethod("quitForUpdate", EncodableValue());
        ::SetTimer(hwnd, kQuitTimerId, kQuitTimerMillis, nullptr);
        return 0;
    }
    if (taskbarButtonMessage_ != 0 && message == taskbarButtonMessage_) {
        ReleaseTaskbarList();
        if (unreadCount_ >= 1) SetTaskbarBadge();
        return 0;
    }
    if (message == WM_TIMER && wparam == kQuitTimerId) {
        if (endProcess) endProcess();
        return 0;
    }
    if (viewController_ && viewController_->GetEngine()) {
        if (const auto result = viewController_->GetEngine()->HandleTopLevelWindowProc(hwnd, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && viewController_ && viewController_->GetEngine())
        viewController_->GetEngine()->ReloadSystemFonts();
    return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
}

MethodReply EngineWindow::HandleDesktopCall(const std::string &method, const EncodableValue &argument) {
    if (method == "setUnreadBadge") {
        std::int32_t count = 0;
        if (const auto *value = std::get_if<std::int32_t>(&argument)) count = *value;
        unreadCount_ = count < 0 ? 0 : count;
        SetTaskbarBadge();
        return MethodReply::Success(true);
    }
    if (method == "flashTaskbar") {
        HWND window = GetHandle();
        if (window && ::GetForegroundWindow() != window && ::IsWindowVisible(window)) {
            FLASHWINFO flash{};
            flash.cbSize = sizeof(flash);
            flash.hwnd = window;
            flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
            flash.uCount = 0;
            flash.dwTimeout = 0;
            ::FlashWindowEx(&flash);
            return MethodReply::Success(true);
        }
        return MethodReply::Success(false);
    }
    if (method == "openWith") {
        const auto *path = std::get_if<std::string>(&argument);
        if (!path) return MethodReply::Error("invalid_path", "Missing file path");
        const std::optional<std::wstring> wide = Utf8ToWide(*path);
        if (!wide) return MethodReply::Error("invalid_path", "Invalid file path");
        OPENASINFO info{};
        info.pcszFile = wide->c_str();
        info.pcszClass = nullptr;
        info.oaifInFlags = OAIF_EXEC;
        const HRESULT result = openWithDialog ? openWithDialog(GetHandle(), &info) : E_FAIL;
        return MethodReply::Success(SUCCEEDED(result));
    }
    return MethodReply::NotImplemented();
}

void EngineWindow::SetTaskbarBadge() {
    HWND window = GetHandle();
    if (!window) return;
    if (!taskbarList_) {
        ITaskbarList3 *list = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                      reinterpret_cast<void **>(&list))) ||
            !list)
            return;
        if (FAILED(list->HrInit())) {
            list->Release();
            return;
        }
        taskbarList_ = list;
    }
    HICON icon = nullptr;
    std::wstring description;
    if (unreadCount_ >= 1) {
        icon = DrawBadgeIcon(unreadCount_);
        description = std::to_wstring(unreadCount_) + L" unread";
    }
    taskbarList_->SetOverlayIcon(window, icon, description.c_str());
    if (badgeIcon_) ::DestroyIcon(badgeIcon_);
    badgeIcon_ = icon;
}

// ---- the program

int RunProgram(const ViewControllerFactory &factory, const std::function<void()> &handOff) {
    InstanceMutex mutex = ClaimInstanceMutex();
    if (mutex.anotherRuns) {
        if (handOff) handOff();
        ::CloseHandle(mutex.handle);
        return 0;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) AttachParentConsole();
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project;
    project.entryArguments = ReadLaunchArguments();
    auto window = std::make_unique<EngineWindow>(std::move(project), factory);
    if (!window->Create(L"ZELTO", {10, 10}, {1200, 800})) {
        window.reset();
        ::CoUninitialize();
        ReleaseInstanceMutex(mutex);
        return 1;
    }
    window->SetQuitOnClose(true);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::CoUninitialize();
    ReleaseInstanceMutex(mutex);
    window.reset();
    return 0;
}

} // namespace platform::win32
