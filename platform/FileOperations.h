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

// Copies the content of `from` into `to`, replacing a file there (even a
// read-only one), as a plain writable file made now. CopyFileW would copy
// the source's attributes, so a read-only source gives a copy that can never
// be changed, and its times, so a fresh draft looks as old as its source.
// `to` is held open, and cannot be deleted, while it is written.
Status CopyFileContent(const std::wstring& from, const std::wstring& to);

// Renames `from` to `to`; fails (ERROR_ALREADY_EXISTS) when `to` exists.
Status RenameFile(const std::wstring& from, const std::wstring& to);

// Renames `from` to `to` in one step, replacing a file there.
Status RenameFileReplacing(const std::wstring& from, const std::wstring& to);

Status RemoveFile(const std::wstring& path);

// Whether `error` says a file is not there (ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND), rather than out of reach: no access, a network
// error.
bool IsNotFound(DWORD error);

// The attributes, times and size of `path`.
Result<WIN32_FILE_ATTRIBUTE_DATA> FileAttributes(const std::wstring& path);

// Opens `path` with _wfopen's `mode`; null with errno set when it fails.
ScopedFile OpenFile(const std::wstring& path, const wchar_t* mode);

// Makes the directory `path` and every missing parent. Succeeds when the
// directory exists afterwards.
Status MakeDirectoryTree(const std::wstring& path);

} // namespace quillmark
