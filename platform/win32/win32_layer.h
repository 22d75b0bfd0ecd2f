#pragma once
// The plain Win32 layer of the ZELTO program (no Qt): the named mutex that
// keeps one instance per logon, the launch arguments, the top-level window
// that hosts the engine's view, the "zelto/desktop" and "zelto/lifecycle"
// channels with the taskbar badge, taskbar flashing and the open-with dialog,
// the quit-for-update message, the dark title bar, the plugins' registration
// and the Run value of a start at login through "reg.exe". Built with
// mingw-w64; its test program runs under wine.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::win32 {

// ---- single instance

inline constexpr wchar_t kInstanceMutexName[] = L"Local\\ZELTO-Desktop-Orvane";

// The mutex of the running instance, held for the life of the first one.
struct InstanceMutex {
    HANDLE handle = nullptr;
    bool anotherRuns = false;  // the mutex existed: another instance runs under this logon
};
// Creates the mutex with initial ownership. A failure to create it leaves
// the program running as a normal instance (no handle, anotherRuns false).
InstanceMutex ClaimInstanceMutex(const wchar_t *name = kInstanceMutexName);
void ReleaseInstanceMutex(InstanceMutex &mutex);

// ---- launch arguments

// UTF-16 to UTF-8, at most 32,767 units; null, invalid text (an unpaired
// surrogate) or an empty result give an empty text.
std::string WideToUtf8(const wchar_t *text);
// UTF-8 to UTF-16; none for an invalid byte sequence.
std::optional<std::wstring> Utf8ToWide(const std::string &text);
// The arguments of `commandLine` after the program path, as UTF-8, in order;
// empty when it cannot be split.
std::vector<std::string> SplitLaunchArguments(const wchar_t *commandLine);
// The process's own entry arguments.
std::vector<std::string> ReadLaunchArguments();

// ---- method channel values

// A value of the standard method codec, as far as these channels use it.
using EncodableValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string>;

struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    EncodableValue value;  // success
    std::string code, message;  // error (details null)

    static MethodReply Success(EncodableValue v) { return {Kind::Success, std::move(v), {}, {}}; }
    static MethodReply Error(std::string code, std::string message) { return {Kind::Error, {}, std::move(code), std::move(message)}; }
    static MethodReply NotImplemented() { return {}; }
};

using MethodHandler = std::function<MethodReply(const std::string &method, const EncodableValue &argument)>;

// The engine's messenger for named channels.
class Messenger {
public:
    virtual ~Messenger() = default;
    // Sends a call without a reply handler.
    virtual void Send(const std::string &channel, const std::string &method, const EncodableValue &argument) = 0;
    // Installs (or, with an empty handler, removes) the handler of a channel.
    virtual void SetHandler(const std::string &channel, MethodHandler handler) = 0;
};

// A named channel on a messenger; removes its handler when it goes.
class MethodChannel {
public:
    MethodChannel(Messenger &messenger, std::string name) : messenger_(messenger), name_(std::move(name)) {}
    ~MethodChannel() { messenger_.SetHandler(name_, {}); }
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    void InvokeMethod(const std::string &method, const EncodableValue &argument) { messenger_.Send(name_, method, argument); }
    void SetMethodCallHandler(MethodHandler handler) { messenger_.SetHandler(name_, std::move(handler)); }

private:
    Messenger &messenger_;
    std::string name_;
};

// ---- the engine as the runner needs it

struct EngineProject {
    std::wstring assetsPath = L"data\\assets";
    std::wstring icuDataPath = L"data\\icudtl.dat";
    std::wstring aotLibraryPath = L"data\\app.so";
    std::vector<std::string> entryArguments;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual Messenger &GetMessenger() = 0;
    // The registrar of the plugin registered under `name`.
    virtual void *GetRegistrarForPlugin(const char *name) = 0;
    // Top-level window messages for the engine and its plugins; a value when handled.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ForceRedraw() = 0;
};

// Owns the engine and its view window.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual Engine *GetEngine() = 0;
    virtual HWND GetViewHandle() = 0;
};

using ViewControllerFactory = std::function<std::unique_ptr<ViewController>(int width, int height, const EngineProject &)>;

// ---- plugins

// The 19 platform plugins in their registration order.
const std::vector<const char *> &AppPluginNames();
// Asks the engine for each plugin's registrar in order and hands it to `registerPlugin`.
void RegisterAppPlugins(Engine &engine, const std::function<void(const char *name, void *registrar)> &registerPlugin);

// ---- windows

// The runner's top-level window: a hidden WS_OVERLAPPEDWINDOW of its own class.
class Win32Window {
public:
    struct Point {
        unsigned int x, y;
    };
    struct Size {
        unsigned int width, height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window hidden at `origin` with `size` in logical pixels
    // (times the nearest monitor's scale); false when it cannot be made or
    // OnCreate refuses.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);
    void Destroy();
    void SetChildContent(HWND content);
    void SetQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    HWND GetHandle() const { return windowHandle_; }
    RECT GetClientArea() const;

    // The count of live windows and whether the class is registered (tests).
    static int LiveCount();
    static bool ClassRegistered();

protected:
    virtual LRESULT MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreate() { return true; }
    virtual void OnDestroy() {}

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window *GetThisFromHandle(HWND window) noexcept;

    bool quitOnClose_ = false;
    HWND windowHandle_ = nullptr;
    HWND childContent_ = nullptr;
};

// Dark or light title bar from "AppsUseLightTheme" of the user's theme; no
// change when it cannot be read.
void ApplySystemTheme(HWND window);
// A console for diagnostics when the program runs under a debugger.
void AttachParentConsole();

inline constexpr UINT_PTR kQuitTimerId = 19281;
inline constexpr UINT kQuitTimerMillis = 1500;
inline constexpr wchar_t kQuitForUpdateMessage[] = L"ZELTO-QuitForUpdate";
inline constexpr wchar_t kTaskbarButtonCreatedMessage[] = L"TaskbarButtonCreated";

// The window that hosts the engine's view and serves the two channels.
class EngineWindow : public Win32Window {
public:
    EngineWindow(EngineProject project, ViewControllerFactory factory);
    ~EngineWindow() override;

    // "zelto/desktop": setUnreadBadge, flashTaskbar, openWith.
    MethodReply HandleDesktopCall(const std::string &method, const EncodableValue &argument);
    // Applies or removes the overlay icon for the unread count.
    void SetTaskbarBadge();

    std::int32_t UnreadCount() const { return unreadCount_; }
    bool HasTaskbarList() const { return taskbarList_ != nullptr; }
    UINT QuitMessage() const { return quitMessage_; }
    // What ends the process when the quit timer fires (tests replace it).
    std::function<void()> endProcess = [] { ::ExitProcess(0); };
    // The open-with dialog (tests replace it where the shell has none).
    std::function<HRESULT(HWND owner, const OPENASINFO *info)> openWithDialog = [](HWND owner, const OPENASINFO *info) {
        return ::SHOpenWithDialog(owner, info);
    };
    // The plugin libraries' registration entry point.
    std::function<void(const char *name, void *registrar)> registerPlugin = [](const char *, void *) {};

protected:
    LRESULT MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    EngineProject project_;
    ViewControllerFactory factory_;
    std::unique_ptr<ViewController> viewController_;
    std::unique_ptr<MethodChannel> lifecycleChannel_;
    UINT quitMessage_ = 0;
    std::unique_ptr<MethodChannel> desktopChannel_;
    ITaskbarList3 *taskbarList_ = nullptr;
    HICON badgeIcon_ = nullptr;
    std::int32_t unreadCount_ = 0;
    UINT taskbarButtonMessage_ = 0;

    void ReleaseTaskbarList();
};

// ---- badge

// The badge's pixels for `count` (1 or more) drawn with GDI: 32 by 32,
// top-down, blue, green, red, alpha, premultiplied. False when GDI fails.
bool DrawBadgePixels(int count, std::uint8_t *out);
// The badge as an icon, or none.
HICON DrawBadgeIcon(int count);

// ---- processes and the start entry

// Runs `program` with `args` (quoted for the system's argument splitter; no
// shell) and returns its exit code; none when it cannot be started.
std::optional<DWORD> RunProcess(const std::wstring &program, const std::vector<std::wstring> &args);
// One argument quoted so that the system's splitter gives it back unchanged.
std::wstring QuoteArgument(const std::wstring &arg);

inline constexpr wchar_t kRunKey[] = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"ZELTO";
// The Run value's data: the quoted program path and " --autostart".
std::wstring StartEntryData(const std::wstring &programPath);
// The system folder's reg.exe: query / add / delete of the Run value; the exit
// code, none when it cannot be started.
std::optional<DWORD> QueryStartEntry(const std::wstring &valueName = kRunValueName);
std::optional<DWORD> AddStartEntry(const std::wstring &programPath, const std::wstring &valueName = kRunValueName);
std::optional<DWORD> DeleteStartEntry(const std::wstring &valueName = kRunValueName);

// ---- the program

// wWinMain's steps: single instance (with `handOff` when another runs), console,
// COM, the project, the window, the message loop; the exit code.
int RunProgram(const ViewControllerFactory &factory, const std::function<void()> &handOff);

} // namespace platform::win32
