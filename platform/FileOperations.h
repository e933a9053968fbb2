// File calls on plain paths of any length: each hands the system the path's
// "\\?\" form (MakeLongPath), so a host installed deep in the folder tree can
// still write, move and delete its job and state files.
#pragma once

#include "platform/ScopedFile.h"

#include <windows.h>

#include <optional>
#include <string>

// Creates the empty file `path`. Returns 0, or the Windows error; a file that
// exists already is left as it is (ERROR_FILE_EXISTS).
DWORD CreateNewFile(const std::wstring& path);

// Copies `from` to `to`, replacing a file there. False with the Windows error
// set when it fails.
bool CopyFileReplacing(const std::wstring& from, const std::wstring& to);

// Renames `from` to `to`; fails (ERROR_ALREADY_EXISTS) when `to` exists.
bool RenameFile(const std::wstring& from, const std::wstring& to);

// Renames `from` to `to` in one step, replacing a file there.
bool RenameFileReplacing(const std::wstring& from, const std::wstring& to);

bool RemoveFile(const std::wstring& path);

// The attributes, times and size of `path`; none when it cannot be examined.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> FileAttributes(const std::wstring& path);

// Opens `path` with _wfopen's `mode`; null with errno set when it fails.
ScopedFile OpenFile(const std::wstring& path, const wchar_t* mode);

// Makes the directory `path` and every missing parent. Returns 0 when the
// directory exists afterwards, else the Windows error.
DWORD MakeDirectoryTree(const std::wstring& path);
