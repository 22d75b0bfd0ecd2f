#include "platform/win32/installer_start.h"

#include "platform/win32/win32_layer.h"

namespace platform::win32 {

namespace {

bool fullPath(const std::wstring &path) {
    // "C:\..." or a UNC path "\\server\share\...".
    if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
    return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
}

} // namespace

std::optional<DWORD> StartDetached(const std::wstring &program, const std::vector<std::wstring> &args) {
    if (!fullPath(program)) return DWORD(ERROR_BAD_PATHNAME);
    std::wstring commandLine = QuoteArgument(program);
    for (const std::wstring &arg : args) commandLine += L' ' + QuoteArgument(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // The program's own path as the image: no search, no shell.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process))
        return ::GetLastError();
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return std::nullopt;
}

} // namespace platform::win32
