// The Win32 layer's test program, run under wine by scripts/test. Each check
// prints "ok", "FAIL" or "skipped" with its name; the exit code is the number
// of failures. What the environment cannot run (the shell's taskbar list, the
// open-with dialog, the DWM title bar) is reported as skipped.

#include "platform/win32/badge_pixels.h"
#include "platform/win32/installer_start.h"
#include "platform/win32/win32_layer.h"

#include <dwmapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

using namespace platform::win32;

namespace {

int g_failures = 0;

// What this program answers when it is started under the name reg.exe.
constexpr DWORD kPlantedExitCode = 77;

void check(bool ok, const char *name, const std::string &detail = {}) {
    std::printf("%s %s%s%s\n", ok ? "ok" : "FAIL", name, detail.empty() ? "" : ": ", detail.c_str());
    if (!ok) ++g_failures;
}

void skipped(const char *name, const char *why) { std::printf("skipped %s: %s\n", name, why); }

// A new folder of this process in the temporary folder: `prefix` and the process id.
std::wstring tempFolder(const wchar_t *prefix) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + prefix + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Copies this program to `path`.
bool copySelf(const std::wstring &path) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return ::CopyFileW(self, path.c_str(), FALSE) != 0;
}

// ---- a stand-in engine: a static child as its view, a recording messenger

class RecordingMessenger final : public Messenger {
public:
    void Send(const std::string &channel, const std::string &method, const EncodableValue &) override {
        sent.push_back(channel + " " + method);
    }
    void SetHandler(const std::string &channel, MethodHandler handler) override {
        if (handler)
            handlers[channel] = std::move(handler);
        else
            handlers.erase(channel);
    }
    std::vector<std::string> sent;
    std::map<std::string, MethodHandler> handlers;
};

class TestEngine final : public Engine {
public:
    Messenger &GetMessenger() override { return messenger; }
    void *GetRegistrarForPlugin(const char *name) override {
        asked.push_back(name);
        return reinterpret_cast<void *>(asked.size());
    }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }
    void ReloadSystemFonts() override {}
    void SetNextFrameCallback(std::function<void()>) override {}
    void ForceRedraw() override {}
    RecordingMessenger messenger;
    std::vector<std::string> asked;
};

class TestViewController final : public ViewController {
public:
    TestViewController(int width, int height) {
        view = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, width, height, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    }
    ~TestViewController() override {
        if (view && ::IsWindow(view)) ::DestroyWindow(view);
    }
    Engine *GetEngine() override { return &engine; }
    HWND GetViewHandle() override { return view; }
    TestEngine engine;
    HWND view = nullptr;
};

TestEngine *g_engine = nullptr;

ViewControllerFactory testFactory() {
    return [](int width, int height, const EngineProject &) -> std::unique_ptr<ViewController> {
        auto controller = std::make_unique<TestViewController>(width, height);
        g_engine = &controller->engine;
        return controller;
    };
}

MethodReply desktopCall(const std::string &method, const EncodableValue &argument) {
    auto &handlers = g_engine->messenger.handlers;
    const auto it = handlers.find("zelto/desktop");
    if (it == handlers.end()) return MethodReply::Error("no_handler", "");
    return it->second(method, argument);
}

// ---- checks

void checkArguments() {
    check(WideToUtf8(nullptr).empty(), "WideToUtf8 of null is empty");
    check(WideToUtf8(L"--autostart") == "--autostart", "WideToUtf8 of ASCII");
    check(WideToUtf8(L"a\u00e7\u00e3o \u65e5\u672c") == "a\xc3\xa7\xc3\xa3o \xe6\x97\xa5\xe6\x9c\xac", "WideToUtf8 of non-ASCII");
    const wchar_t lone[] = {L'a', wchar_t(0xD800), L'b', 0};
    check(WideToUtf8(lone).empty(), "WideToUtf8 of an unpaired surrogate is empty");

    check(SplitLaunchArguments(L"C:\\ZELTO.exe").empty(), "only the program path gives no arguments");
    const auto one = SplitLaunchArguments(L"\"C:\\Program Files\\ZELTO\\ZELTO.exe\" --autostart");
    check(one == std::vector<std::string>{"--autostart"}, "the login entry's argument");
    const std::wstring withLone = std::wstring(L"ZELTO.exe first ") + lone + L" \"third one\"";
    const auto three = SplitLaunchArguments(withLone.c_str());
    check(three == std::vector<std::string>{"first", "", "third one"}, "an unconvertible argument stays as empty text");

    // The quoting that RunProcess uses comes back unchanged through the splitter.
    const std::vector<std::wstring> tricky = {L"plain", L"with space", L"\"C:\\Program Files\\Z.exe\" --autostart",
                                              L"trailing\\", L"a\\\\\"b", L""};
    std::wstring line = L"prog.exe";
    for (const auto &a : tricky) line += L" " + QuoteArgument(a);
    int count = 0;
    wchar_t **argv = ::CommandLineToArgvW(line.c_str(), &count);
    bool same = argv && count == int(tricky.size()) + 1;
    for (int i = 1; same && i < count; ++i) same = tricky[std::size_t(i - 1)] == argv[i];
    if (argv) ::LocalFree(argv);
    check(same, "quoted arguments survive the system's splitter");
}

void checkMutex() {
    const wchar_t *name = L"Local\\ZELTO-Desktop-Orvane-test";
    InstanceMutex first = ClaimInstanceMutex(name);
    check(first.handle && !first.anotherRuns, "the first claim owns the mutex");
    InstanceMutex second = ClaimInstanceMutex(name);
    check(second.handle && second.anotherRuns, "a later claim sees another instance");
    ::CloseHandle(second.handle);
    ReleaseInstanceMutex(first);
    InstanceMutex third = ClaimInstanceMutex(name);
    check(third.handle && !third.anotherRuns, "after the first released it, a claim owns it again");
    ReleaseInstanceMutex(third);
}

void checkPlugins() {
    TestEngine engine;
    std::vector<std::string> registered;
    RegisterAppPlugins(engine, [&](const char *name, void *registrar) {
        registered.push_back(name);
        check(registrar == reinterpret_cast<void *>(registered.size()), "each plugin gets its own registrar");
    });
    check(registered.size() == 19 && engine.asked == registered, "19 plugins registered in order");
    check(!registered.empty() && registered.front() == "deep_links" && registered.back() == "window_manager",
          "deep links first, window management last");
}

// The same font-independent samples as the Qt badge's test.
void checkBadge() {
    for (const int count : {1, 42, 100, 12345}) {
        std::uint8_t pixels[kBadgeBytes];
        if (!DrawBadgePixels(count, pixels)) {
            check(false, "GDI draws the badge");
            continue;
        }
        const auto at = [&](int x, int y) {
            const std::uint8_t *p = pixels + (y * kBadgeSide + x) * 4;
            return std::vector<int>{p[2], p[1], p[0], p[3]};  // red, green, blue, alpha
        };
        const std::string n = std::to_string(count);
        check(at(0, 0) == std::vector<int>{0, 0, 0, 0} && at(31, 31) == std::vector<int>{0, 0, 0, 0}, "badge corners are clear", n);
        check(at(0, 15) == std::vector<int>{108, 18, 18, 125} && at(15, 0) == std::vector<int>{108, 18, 18, 125},
              "badge edge is half covered", n);
        check(at(15, 2) == std::vector<int>{220, 38, 38, 255} && at(15, 29) == std::vector<int>{220, 38, 38, 255} &&
                  at(1, 15) == std::vector<int>{220, 38, 38, 255},
              "badge disc is solid red", n);
        int whitish = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = 4; x < 28; ++x)
                if (at(x, y)[1] > 200) ++whitish;
        check(whitish > 3, "badge shows its text in white", n);
    }
    HICON icon = DrawBadgeIcon(7);
    check(icon != nullptr, "the badge becomes an icon");
    if (icon) {
        ICONINFO info{};
        const bool read = ::GetIconInfo(icon, &info);
        BITMAP colour{};
        if (read && info.hbmColor) ::GetObjectW(info.hbmColor, sizeof(colour), &colour);
        check(read && info.fIcon && colour.bmWidth == 32 && colour.bmHeight == 32, "the icon is 32 by 32");
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
    }
}

// Created at its origin and size times the monitor's scale: at 96 DPI as
// given, at 144 DPI (150 %) half as large again.
void checkPlacement(UINT dpi) {
    EngineWindow window(EngineProject{}, testFactory());
    // Smaller than wine's virtual screen, which would clamp the runner's 1200 by 800.
    if (!window.Create(L"ZELTO", {10, 10}, {400, 300})) {
        check(false, "the window is created for its placement");
        return;
    }
    RECT bounds{};
    ::GetWindowRect(window.GetHandle(), &bounds);
    const auto scaled = [dpi](LONG v) { return LONG(v * dpi / 96); };
    check(bounds.left == scaled(10) && bounds.top == scaled(10) && bounds.right - bounds.left == scaled(400) &&
              bounds.bottom - bounds.top == scaled(300),
          "placed at its origin and size at the monitor's scale",
          std::to_string(dpi) + " dpi: " + std::to_string(bounds.left) + "," + std::to_string(bounds.top) + " " +
              std::to_string(bounds.right - bounds.left) + "x" + std::to_string(bounds.bottom - bounds.top));
}

void checkWindowAndChannels() {
    // A dark theme for the title bar.
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const DWORD dark = 0;
        ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dark), sizeof(dark));
        ::RegCloseKey(key);
    }

    EngineWindow window(EngineProject{}, testFactory());
    int flashes = 0;
    std::vector<std::wstring> opened;
    window.openWithDialog = [&](HWND, const OPENASINFO *info) -> HRESULT {
        opened.push_back(info->pcszFile);
        check(info->oaifInFlags == OAIF_EXEC && info->pcszClass == nullptr, "open-with runs the application, no class");
        return opened.size() == 1 ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
    };
    (void)flashes;
    const bool created = window.Create(L"ZELTO", {10, 10}, {400, 300});
    check(created, "the window is created", created ? std::string() : "error " + std::to_string(::GetLastError()) + (g_engine ? ", engine made" : ", no engine"));
    if (!created) return;
    HWND hwnd = window.GetHandle();
    check(!::IsWindowVisible(hwnd), "the window starts hidden");
    check(g_engine && g_engine->asked.size() == 19, "the engine's plugins are registered");
    check(g_engine && g_engine->messenger.handlers.count("zelto/desktop") == 1, "zelto/desktop has its handler");

    BOOL dark = FALSE;
    if (SUCCEEDED(::DwmGetWindowAttribute(hwnd, 20, &dark, sizeof(dark))))
        check(dark == TRUE, "a dark theme gives a dark title bar");
    else
        skipped("dark title bar", "the window manager has no DWM attributes here");

    struct BadgeCase {
        const char *name;
        EncodableValue argument;
        std::int32_t stored;
    };
    const BadgeCase badges[] = {
        {"a count", std::int32_t(3), 3},       {"zero", std::int32_t(0), 0},
        {"negative", std::int32_t(-5), 0},      {"large", std::int32_t(12345), 12345},
        {"64-bit", std::int64_t(5), 0},         {"text", std::string("5"), 0},
        {"null", EncodableValue(), 0},
    };
    for (const BadgeCase &c : badges) {
        const MethodReply reply = desktopCall("setUnreadBadge", c.argument);
        check(reply.kind == MethodReply::Kind::Success && reply.value == EncodableValue(true) && window.UnreadCount() == c.stored,
              "setUnreadBadge", c.name);
    }
    if (window.HasTaskbarList())
        std::printf("ok the shell's taskbar list took the overlay\n");
    else
        skipped("taskbar overlay", "the shell's taskbar list is not available here");

    // The shell restarted: the list is made afresh and a badge comes back on the new button.
    const UINT buttonCreated = ::RegisterWindowMessageW(kTaskbarButtonCreatedMessage);
    if (window.HasTaskbarList()) {
        desktopCall("setUnreadBadge", std::int32_t(3));
        ::SendMessageW(hwnd, buttonCreated, 0, 0);
        check(window.HasTaskbarList() && window.UnreadCount() == 3, "a badge of 3 comes back on a new taskbar button");
        desktopCall("setUnreadBadge", std::int32_t(0));
        ::SendMessageW(hwnd, buttonCreated, 0, 0);
        check(!window.HasTaskbarList(), "without a badge the list waits for the next update");
    }

    check(desktopCall("flashTaskbar", EncodableValue()).value == EncodableValue(false), "flashTaskbar on a hidden window is false");
    const MethodReply missing = desktopCall("openWith", EncodableValue());
    check(missing.kind == MethodReply::Kind::Error && missing.code == "invalid_path" && missing.message == "Missing file path",
          "openWith without a path");
    const MethodReply number = desktopCall("openWith", std::int32_t(3));
    check(number.kind == MethodReply::Kind::Error && number.message == "Missing file path", "openWith with a number");
    const MethodReply invalid = desktopCall("openWith", std::string("C:\\a\xff\xfe.pdf"));
    check(invalid.kind == MethodReply::Kind::Error && invalid.code == "invalid_path" && invalid.message == "Invalid file path",
          "openWith with invalid UTF-8");
    const MethodReply chosen = desktopCall("openWith", std::string("C:\\docs\\a\xc3\xa7\xc3\xa3o.pdf"));
    const MethodReply cancelled = desktopCall("openWith", std::string("C:\\docs\\b.pdf"));
    check(chosen.value == EncodableValue(true) && cancelled.value == EncodableValue(false) && opened.size() == 2 &&
              opened[0] == L"C:\\docs\\a\u00e7\u00e3o.pdf",
          "openWith replies the dialog's outcome");
    skipped("the system's open-with dialog", "modal shell UI; the dialog call is replaced in this program");
    check(desktopCall("setBadge", std::int32_t(1)).kind == MethodReply::Kind::NotImplemented, "unknown methods are not implemented");

    // The quit message from another process: the lifecycle call, then the timer ends the process.
    int ended = 0;
    window.endProcess = [&] {
        ++ended;
        ::PostQuitMessage(0);
    };
    ::PostMessageW(hwnd, window.QuitMessage(), 0, 0);
    const DWORD start = ::GetTickCount();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    const DWORD waited = ::GetTickCount() - start;
    check(g_engine->messenger.sent == std::vector<std::string>{"zelto/lifecycle quitForUpdate"}, "quitForUpdate is sent");
    check(ended == 1 && waited >= 1400, "the process ends at the timer, 1500 ms later", std::to_string(waited) + " ms");

    // Destroying the window posts the quit message when quit on close is set.
    window.SetQuitOnClose(true);
    ::DestroyWindow(hwnd);
    bool quit = false;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_QUIT) quit = message.wParam == 0;
    check(quit && window.GetHandle() == nullptr, "destroying the window ends the loop with 0");

}

void checkWindowClass() {
    check(Win32Window::LiveCount() == 0 && !Win32Window::ClassRegistered(), "the class goes with the last window");
}

void checkStartEntry() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring name = L"ZELTO";
    DeleteStartEntry(name);
    const auto absent = QueryStartEntry(name);
    if (!absent) {
        skipped("reg.exe", "the system's reg.exe cannot be started here");
        return;
    }
    check(*absent != 0, "reg.exe query of a missing value fails");
    check(AddStartEntry(path, name) == DWORD(0), "reg.exe add");
    check(QueryStartEntry(name) == DWORD(0), "reg.exe query finds the value");
    wchar_t data[1024];
    DWORD size = sizeof(data);
    const bool read = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                                     RRF_RT_REG_SZ, nullptr, data, &size) == ERROR_SUCCESS;
    check(read && StartEntryData(path) == data, "the value holds the quoted program path and --autostart",
          read ? WideToUtf8(data) : std::string("unreadable"));
    check(DeleteStartEntry(name) == DWORD(0), "reg.exe delete");
    const auto gone = QueryStartEntry(name);
    check(gone && *gone != 0, "the value is gone");
    check(!RunProcess(L"no-such-tool-zelto.exe", {L"x"}), "a program that cannot be started is reported");

    // A reg.exe in the current folder (this program under that name) is not the system's: it never runs.
    const std::wstring folder = tempFolder(L"zelto planted ");
    const std::wstring planted = folder + L"\\reg.exe";
    check(copySelf(planted), "a reg.exe stands in the current folder");
    wchar_t previous[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(folder.c_str());
    const auto queried = QueryStartEntry(name);
    ::SetCurrentDirectoryW(previous);
    check(queried && *queried != kPlantedExitCode, "the start entry is read with the system's reg.exe",
          queried ? std::to_string(*queried) : std::string("not started"));
    ::DeleteFileW(planted.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

// The child of checkQuitEndsTheProcess: a window whose application never
// reacts to the quit message; only the runner's timer can end it.
int quitChild() {
    EngineWindow window(EngineProject{}, testFactory());
    if (!window.Create(L"ZELTO", {10, 10}, {400, 300})) return 2;
    window.SetQuitOnClose(true);
    ::PostMessageW(window.GetHandle(), window.QuitMessage(), 0, 0);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 3;  // the loop ended some other way
}

void checkQuitEndsTheProcess() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const auto code = RunProcess(path, {L"--quit-child"});
    check(code == DWORD(0), "the quit message ends the process with 0", code ? std::to_string(*code) : "not started");
}

// The child of checkInstallerStart, standing in for the installer: writes
// the arguments it was given after the marker path, one a line, to that file.
int installerChild(int argc, wchar_t **argv) {
    std::string lines;
    for (int i = 3; i < argc; ++i) lines += WideToUtf8(argv[i]) + "\n";
    const HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    ::WriteFile(file, lines.data(), DWORD(lines.size()), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}

std::string readWhole(const std::wstring &path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char buffer[4096];
    DWORD read = 0;
    const bool ok = ::ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    ::CloseHandle(file);
    return ok ? std::string(buffer, read) : std::string();
}

// The update's installer starts detached with its arguments as given, from
// a folder whose name holds a space; a relative or missing program is
// refused with the system's reason and nothing runs.
void checkInstallerStart() {
    const std::wstring folder = tempFolder(L"zelto update ");
    const std::wstring installer = folder + L"\\ZELTO-Setup-1.4.1-60.exe";
    check(copySelf(installer), "the stand-in installer is in place");
    const std::wstring marker = folder + L"\\args of the installer.txt";
    const auto error = StartDetached(installer, {L"--installer-child", marker, L"/P", L"/R", L"/UPDATE"});
    check(!error, "the installer starts", error ? std::to_string(*error) : std::string());
    std::string written;
    for (int i = 0; i < 600 && written.empty(); ++i) {
        ::Sleep(50);
        written = readWhole(marker);
    }
    check(written == "/P\n/R\n/UPDATE\n", "the installer gets /P /R /UPDATE in order", written);

    const auto relative = StartDetached(L"ZELTO-Setup-1.4.1-60.exe", {L"/P"});
    check(relative && *relative == ERROR_BAD_PATHNAME, "a relative installer path is refused",
          relative ? std::to_string(*relative) : std::string("started"));
    const auto missing = StartDetached(folder + L"\\none.exe", {L"/P"});
    check(missing && (*missing == ERROR_FILE_NOT_FOUND || *missing == ERROR_PATH_NOT_FOUND),
          "a missing installer is reported", missing ? std::to_string(*missing) : std::string("started"));
    for (int i = 0; i < 100 && !::DeleteFileW(installer.c_str()); ++i) ::Sleep(50);  // the child may still run
    ::DeleteFileW(marker.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    wchar_t self[MAX_PATH];
    const DWORD selfLength = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (selfLength >= 8 && ::lstrcmpiW(self + selfLength - 8, L"\\reg.exe") == 0) return int(kPlantedExitCode);
    if (argc > 1 && std::wstring(argv[1]) == L"--quit-child") return quitChild();
    if (argc > 2 && std::wstring(argv[1]) == L"--installer-child") return installerChild(argc, argv);
    if (argc > 2 && std::wstring(argv[1]) == L"--placement") {
        checkPlacement(UINT(std::wcstoul(argv[2], nullptr, 10)));
        return g_failures;
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    checkArguments();
    checkMutex();
    checkPlugins();
    checkBadge();
    checkPlacement(96);
    checkWindowAndChannels();
    checkWindowClass();
    checkStartEntry();
    checkQuitEndsTheProcess();
    checkInstallerStart();
    ::CoUninitialize();
    std::printf("%d failure(s)\n", g_failures);
    return g_failures;
}
