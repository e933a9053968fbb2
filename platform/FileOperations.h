// File calls on plain paths of any length: each hands the system the path's
// "\\?\" form (MakeLongPath), so a host installed deep in the folder tree can
// still write, move and delete its job and state files.
#pragma once

#include "platform/ScopedFile.h"
#include "platform/Status.h"

#include <windows.h>

#include <string>

namespace quillmark {

// Creates the empty file `path`; a file that exists already is left as it is
// (ERROR_FILE_EXISTS).
Status CreateNewFile(const std::wstring& path);

// Copies `from` to `to`, replacing a file there.
Status CopyFileReplacing(const std::wstring& from, const std::wstring& to);

// Renames `from` to `to`; fails (ERROR_ALREADY_EXISTS) when `to` exists.
Status RenameFile(const std::wstring& from, const std::wstring& to);

// Renames `from` to `to` in one step, replacing a file there.
Status RenameFileReplacing(const std::wstring& from, const std::wstring& to);

Status RemoveFile(const std::wstring& path);

// The attributes, times and size of `path`.
Result<WIN32_FILE_ATTRIBUTE_DATA> FileAttributes(const std::wstring& path);

// Opens `path` with _wfopen's `mode`; null with errno set when it fails.
ScopedFile OpenFile(const std::wstring& path, const wchar_t* mode);

// Makes the directory `path` and every missing parent. Succeeds when the
// directory exists afterwards.
Status MakeDirectoryTree(const std::wstring& path);

} // namespace quillmark
