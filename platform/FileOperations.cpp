#include "platform/FileOperations.h"

#include "platform/AsciiCase.h"
#include "platform/LongPath.h"
#include "platform/ScopedHandle.h"

#include <vector>

namespace quillmark {

namespace {

// The length of the part of a long-form path that cannot be created:
// "\\?\C:\" or "\\?\UNC\server\share\".
size_t RootLength(const std::wstring& longPath) {
  constexpr size_t kPrefix = 4;
  // The system takes "unc" in any case, and so does MakeLongPath.
  const bool unc = StartsWithIgnoringAsciiCase(std::wstring_view(longPath).substr(kPrefix),
                                               std::wstring_view(L"UNC\\"));
  size_t end = unc ? kPrefix + 4 : kPrefix;
  for (int parts = unc ? 2 : 1; parts > 0 && end != std::wstring::npos; --parts) {
    end = longPath.find(L'\\', end);
    if (end != std::wstring::npos)
      ++end;
  }
  return end == std::wstring::npos ? longPath.size() : end;
}

bool IsDirectory(const std::wstring& longPath) {
  const DWORD attributes = GetFileAttributesW(longPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates one directory level; an existing directory counts as made.
DWORD CreateLevel(const std::wstring& longPath) {
  if (CreateDirectoryW(longPath.c_str(), nullptr))
    return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS && IsDirectory(longPath) ? ERROR_SUCCESS : error;
}

} // namespace

namespace {

// The outcome of a call that returned `succeeded`, read right after it.
Status Outcome(BOOL succeeded) {
  return succeeded ? Status() : Status::LastError();
}

} // namespace

Status CreateNewFile(const std::wstring& path) {
  // CREATE_NEW: a second job of the same kind in the same second must not
  // empty the first one's file.
  ScopedFileHandle file(CreateFileW(MakeLongPath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  return file ? Status() : Status::LastError();
}

Status CopyFileContent(const std::wstring& from, const std::wstring& to) {
  const ScopedFileHandle source(CreateFileW(MakeLongPath(from).c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
  if (!source)
    return Status::LastError();
  const std::wstring target = MakeLongPath(to);
  // A read-only file in the way is a copy an older version made. Cleared
  // before the create: Windows refuses to replace it, and where the create
  // goes through (Wine run as root) the copy would keep the attribute.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
    return Status::LastError();
  const ScopedFileHandle copy(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!copy)
    return Status::LastError();
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
      return Status::LastError();
    if (read == 0)
      return Status();
    DWORD written = 0;
    if (!WriteFile(copy.get(), buffer.data(), read, &written, nullptr))
      return Status::LastError();
    if (written != read)
      return Status(ERROR_WRITE_FAULT);
  }
}

Status RenameFile(const std::wstring& from, const std::wstring& to) {
  return Outcome(MoveFileW(MakeLongPath(from).c_str(), MakeLongPath(to).c_str()));
}

Status RenameFileReplacing(const std::wstring& from, const std::wstring& to) {
  return Outcome(
      MoveFileExW(MakeLongPath(from).c_str(), MakeLongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

Status RemoveFile(const std::wstring& path) {
  return Outcome(DeleteFileW(MakeLongPath(path).c_str()));
}

bool IsNotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

Result<WIN32_FILE_ATTRIBUTE_DATA> FileAttributes(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(MakeLongPath(path).c_str(), GetFileExInfoStandard, &data))
    return Status::LastError();
  return data;
}

ScopedFile OpenFile(const std::wstring& path, const wchar_t* mode) {
  return ScopedFile(_wfopen(MakeLongPath(path).c_str(), mode));
}

Status MakeDirectoryTree(const std::wstring& path) {
  // SHCreateDirectoryExW would do this, but only within MAX_PATH.
  std::wstring full = MakeLongPath(path);
  const size_t root = RootLength(full);
  while (full.size() > root && full.back() == L'\\')
    full.pop_back();
  if (full.size() <= root)
    return Status(IsDirectory(full) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND);
  // Walk up to the deepest level that exists or can be made, then make the
  // missing ones below it.
  std::vector<size_t> missing;
  for (size_t end = full.size();;) {
    const DWORD error = CreateLevel(full.substr(0, end));
    if (error == ERROR_SUCCESS)
      break;
    if (error != ERROR_PATH_NOT_FOUND)
      return Status(error);
    missing.push_back(end);
    end = full.rfind(L'\\', end - 1);
    if (end == std::wstring::npos || end < root)
      return Status(error);
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    if (const DWORD error = CreateLevel(full.substr(0, *level)); error != ERROR_SUCCESS)
      return Status(error);
  }
  return Status();
}

} // namespace quillmark
