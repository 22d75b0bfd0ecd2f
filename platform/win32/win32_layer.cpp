/*
 * These Win32 helpers share no state and report failure as an empty value, none or a null handle.
 * A named mutex detects a second instance, the command line is split and turned into UTF-8, and
 * the engine's registrars are handed out in the order of one constant list. The start entry
 * functions build reg.exe command lines and run them through RunProcess, which quotes each
 * argument with QuoteArgument and blocks until the process ends.
 */
#include "platform/win32/win32_layer.h"

#include <shellapi.h>

namespace platform::win32 {

// ---- single instance

InstanceMutex ClaimInstanceMutex(const wchar_t *name) {
    InstanceMutex out;
    out.handle = ::CreateMutexW(nullptr, TRUE, name);
    // CreateMutexW returns a valid handle for an existing mutex as well, so only the last error
    // tells the two cases apart. It must be read before another system call can overwrite it.
    out.anotherRuns = out.handle != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
    return out;
}

void ReleaseInstanceMutex(InstanceMutex &mutex) {
    if (!mutex.handle) return;
    ::ReleaseMutex(mutex.handle);
    ::CloseHandle(mutex.handle);
    mutex.handle = nullptr;
}

// ---- launch arguments

std::string WideToUtf8(const wchar_t *text) {
    if (!text) return {};
    constexpr int kMaxUnits = 32767;
    // The length is counted by hand so that the scan stops at the limit even without a terminator.
    // Passing it on explicitly also keeps the terminator out of the converted byte count.
    int units = 0;
    while (units < kMaxUnits && text[units] != L'\0') ++units;
    if (units == 0) return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(std::size_t(bytes), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, out.data(), bytes, nullptr, nullptr) != bytes)
        return {};
    return out;
}

std::optional<std::wstring> Utf8ToWide(const std::string &text) {
    // MultiByteToWideChar fails for a length of zero, which would make an empty text look like an
    // invalid one.
    if (text.empty()) return std::wstring();
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::wstring out(std::size_t(units), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(), units) != units)
        return std::nullopt;
    return out;
}

std::vector<std::string> SplitLaunchArguments(const wchar_t *commandLine) {
    std::vector<std::string> out;
    int count = 0;
    wchar_t **argv = ::CommandLineToArgvW(commandLine, &count);
    if (!argv) return out;
    // Index 0 is the program path. An argument that cannot be converted is kept as an empty
    // string, so the later ones keep their positions.
    for (int i = 1; i < count; ++i) out.push_back(WideToUtf8(argv[i]));
    ::LocalFree(argv);
    return out;
}

std::vector<std::string> ReadLaunchArguments() { return SplitLaunchArguments(::GetCommandLineW()); }

// ---- plugins

const std::vector<const char *> &AppPluginNames() {
    static const std::vector<const char *> names = {
        "deep_links",            // including the single-instance hand-off
        "audio_playback",
        "connectivity",
        "file_drop",
        "file_dialogs",
        "firebase_core",         // part of the program
        "secure_storage",
        "webrtc",
        "geolocation",
        "video_output",
        "clipboard_files",
        "pdf_rendering",
        "audio_recording",
        "screen_information",
        "sharing",
        "tray",
        "launcher",
        "video_playback",
        "window_manager",
    };
    return names;
}

void RegisterAppPlugins(Engine &engine, const std::function<void(const char *name, void *registrar)> &registerPlugin) {
    for (const char *name : AppPluginNames()) registerPlugin(name, engine.GetRegistrarForPlugin(name));
}

// ---- processes and the start entry

std::wstring QuoteArgument(const std::wstring &arg) {
    // An empty argument needs its quotes or it would vanish from the command line. Backslashes
    // alone need none, as the splitter treats them specially only before a quote.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote, too.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::optional<DWORD> RunProcess(const std::wstring &program, const std::vector<std::wstring> &args) {
    // CreateProcessW may write into the command line, so it gets this string's own buffer. The
    // quotes keep a program path with spaces in one piece.
    std::wstring commandLine = QuoteArgument(program);
    for (const std::wstring &arg : args) commandLine += L' ' + QuoteArgument(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The program is found on the search path; nothing is interpreted by a shell.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process))
        return std::nullopt;
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    const bool read = ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    if (!read) return std::nullopt;
    return code;
}

std::wstring StartEntryData(const std::wstring &programPath) { return L"\"" + programPath + L"\" --autostart"; }

namespace {

// The system's reg.exe by its full path. Named alone, a program is looked for
// in the program's folder and the current folder before the system's, where
// another one may stand; without the system folder nothing is run.
std::wstring SystemRegTool() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs and not a length, so such a
    // result must not be used to read the folder.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder, length) + L"\\reg.exe";
}

} // namespace

std::optional<DWORD> QueryStartEntry(const std::wstring &valueName) {
    return RunProcess(SystemRegTool(), {L"query", kRunKey, L"/v", valueName});
}

std::optional<DWORD> AddStartEntry(const std::wstring &programPath, const std::wstring &valueName) {
    // The data already holds quotes, and QuoteArgument escapes them so that reg.exe receives path
    // and switch as one /d value. /f overwrites an existing value without a prompt, which nobody
    // could answer in a process without a window.
    return RunProcess(SystemRegTool(), {L"add", kRunKey, L"/v", valueName, L"/t", L"REG_SZ", L"/d", StartEntryData(programPath), L"/f"});
}

std::optional<DWORD> DeleteStartEntry(const std::wstring &valueName) {
    return RunProcess(SystemRegTool(), {L"delete", kRunKey, L"/v", valueName, L"/f"});
}

} // namespace platform::win32
