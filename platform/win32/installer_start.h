#pragma once
// Starting the downloaded installer of an update: a process of its own,
// detached from the program's console and process group, so that it
// outlives the program it replaces. Plain Win32 (no Qt).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::win32 {

// Starts `program` with `args`, each quoted for the system's argument
// splitter. `program` must be a full path: it is run as named, never looked
// for on the search path. None once the process runs, else the system's
// error code (ERROR_BAD_PATHNAME for a relative path).
std::optional<DWORD> StartDetached(const std::wstring &program, const std::vector<std::wstring> &args);

} // namespace platform::win32
