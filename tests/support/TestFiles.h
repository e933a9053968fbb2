// Small file and clock helpers for unit tests that work in the job directory
// or in folders beside the test program.
#pragma once

#include "platform/Clock.h"
#include "platform/ModulePaths.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testing_files {

// Removes everything inside `directory`, which stays.
inline void EmptyDirectory(const std::wstring& directory) {
  WIN32_FIND_DATAW entry;
  quillmark::ScopedFindHandle find(FindFirstFileW((directory + L"*").c_str(), &entry));
  if (!find)
    return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..")
      continue;
    const std::wstring path = directory + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EmptyDirectory(path + L"\\");
      RemoveDirectoryW(path.c_str());
    } else {
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(find.get(), &entry));
}

// A folder beside the test program, created empty; ends in a backslash.
inline std::wstring FreshFolder(const std::wstring& name) {
  const std::wstring folder = quillmark::GetModuleDirectory() + name + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  EmptyDirectory(folder);
  return folder;
}

// The job directory beside the test program, where a reporter started by the
// test keeps its jobs too; ends in a backslash.
inline std::wstring TestJobDirectory() {
  return quillmark::GetModuleDirectory() + L"ReportJobs\\";
}

// The job directory's path without its trailing backslash.
inline std::wstring JobDirectoryAsFile() {
  const std::wstring directory = TestJobDirectory();
  return directory.substr(0, directory.size() - 1);
}

// The test job directory, created and emptied.
inline std::wstring FreshJobDirectory() {
  const std::wstring directory = TestJobDirectory();
  DeleteFileW(JobDirectoryAsFile().c_str());
  CreateDirectoryW(directory.c_str(), nullptr);
  EmptyDirectory(directory);
  return directory;
}

inline bool WriteTextFile(const std::wstring& path, const std::string& text = {}) {
  quillmark::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return false;
  DWORD written = 0;
  return text.empty() ||
         (WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
          written == text.size());
}

// Sets the creation, last-access and last-write times of `path` to `time`,
// taken as UTC.
inline bool SetFileTimes(const std::wstring& path, const SYSTEMTIME& time) {
  FILETIME stamp;
  if (!SystemTimeToFileTime(&time, &stamp))
    return false;
  quillmark::ScopedFileHandle file(CreateFileW(
      path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && SetFileTime(file.get(), &stamp, &stamp, &stamp);
}

// A file time as one count of 100-nanosecond intervals.
inline uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A minute before now, in ticks: no file made from now on shows an earlier
// time, though file times may lag the system clock a little.
inline uint64_t AMinuteAgo() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Ticks(now) - 60 * 10000000ull;
}

// Puts a file where the job directory was, so no job file can be written and
// the directory cannot be made again; FreshJobDirectory undoes it.
inline bool BlockJobDirectory() {
  EmptyDirectory(TestJobDirectory());
  return RemoveDirectoryW(TestJobDirectory().c_str()) && WriteTextFile(JobDirectoryAsFile());
}

// The whole content of a file; none when it cannot be opened.
inline std::optional<std::string> ReadTextFile(const std::wstring& path) {
  quillmark::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return std::nullopt;
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0)
    text.append(chunk, read);
  return text;
}

// Sets the size of the existing file `path`. Growth reads as zeros and is
// not written out, so a file of many megabytes is made at once.
inline bool ResizeFile(const std::wstring& path, int64_t size) {
  quillmark::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = size;
  return file && SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

inline bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The names of everything in `directory`, sorted.
inline std::vector<std::wstring> DirectoryNames(const std::wstring& directory) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  quillmark::ScopedFindHandle find(FindFirstFileW((directory + L"*").c_str(), &entry));
  if (!find)
    return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..")
      names.push_back(name);
  } while (FindNextFileW(find.get(), &entry));
  std::sort(names.begin(), names.end());
  return names;
}

// UTF-16 little-endian bytes of an ASCII text, without byte-order mark.
inline std::string Utf16Bytes(const std::string& text) {
  std::string bytes;
  for (const char c : text)
    bytes += {c, '\0'};
  return bytes;
}

// `size` bytes of no text format, the same on every call, with a line break
// now and then so that line-based readers see many lines.
inline std::string GarbageBytes(size_t size) {
  std::string bytes;
  uint32_t state = 12345;
  while (bytes.size() < size) {
    state = state * 1103515245 + 12345;
    bytes += static_cast<char>(state >> 16);
    if (bytes.size() % 97 == 0)
      bytes += "\r\n";
  }
  return bytes;
}

inline SYSTEMTIME LocalTime(WORD year, WORD month, WORD day, WORD hour = 12, WORD minute = 0,
                            WORD second = 0) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  return time;
}

// Where the tests keep the reporting policy and setting: keys of the test
// user's own, which nothing else writes. Absent, reporting follows the
// build's default.
inline constexpr wchar_t kTestPolicyKey[] = L"Software\\QuillmarkTest\\Policies\\Quillmark";
inline constexpr wchar_t kTestSettingKey[] = L"Software\\QuillmarkTest\\Quillmark";

// A clock that shows the time it is set to, whatever thread asks. Its
// elapsed time runs with the system's, and a test can move it on.
class FixedClock final : public quillmark::Clock {
public:
  explicit FixedClock(const SYSTEMTIME& time) : time_(time) {}
  uint64_t ElapsedMs() const override { return GetTickCount64() + skipped_; }
  void Skip(uint64_t ms) { skipped_ += ms; }
  SYSTEMTIME LocalTime() const override {
    std::lock_guard lock(lock_);
    return time_;
  }
  void Set(const SYSTEMTIME& time) {
    std::lock_guard lock(lock_);
    time_ = time;
  }

private:
  mutable std::mutex lock_;
  SYSTEMTIME time_;
  std::atomic<uint64_t> skipped_{0};
};

} // namespace testing_files
