// Test-side helpers for the test sibling components: setting what they
// answer and reading back the calls they recorded.
#pragma once

#include "SiblingProtocol.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace siblings {

// Sets an environment variable of this process (and of the processes it
// starts) for the life of the object; the earlier value comes back after.
class ScopedVariable {
public:
  ScopedVariable(const std::wstring& name, const std::wstring& value) : name_(name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size > 0) {
      std::wstring earlier(size, L'\0');
      earlier.resize(GetEnvironmentVariableW(name.c_str(), earlier.data(), size));
      earlier_ = earlier;
    }
    SetEnvironmentVariableW(name.c_str(), value.c_str());
  }
  ~ScopedVariable() {
    SetEnvironmentVariableW(name_.c_str(), earlier_ ? earlier_->c_str() : nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  std::wstring name_;
  std::optional<std::wstring> earlier_;
};

// The lines a sibling recorded in the file at `path`; none when there is no
// such file.
inline std::vector<std::string> RecordedCalls(const std::wstring& path) {
  std::vector<std::string> lines;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return lines;
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
    text.append(chunk, read);
  CloseHandle(file);
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::string Utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

// Brantle's record of the calls it receives, kept in the file `path` for the
// life of the object, which starts it empty.
class BrantleLog {
public:
  explicit BrantleLog(std::wstring path)
      : path_(std::move(path)), variable_(kBrantleLogVariable, path_) {
    Clear();
  }

  std::vector<std::string> Calls() const { return RecordedCalls(path_); }
  void Clear() const { DeleteFileW(path_.c_str()); }

private:
  std::wstring path_;
  ScopedVariable variable_;
};

// A scan report's path, and the calls its hand-over makes when every call
// succeeds, as Brantle records them.
inline constexpr wchar_t kScanReportPath[] = L"C:\\reports\\20090315120000#Scan.report";
inline const std::vector<std::string> kScanHandOverCalls = {
    "SetCallback callback -> 0",
    "SetOption 30 3=kgje9,ba:zeh -> 0",
    "AddFile C:\\reports\\20090315120000#Scan.report 1 8 -> 0",
    "CloseFileList -> 0",
    "StartUpload callback 0 0 0 -> 0",
};

// The line Brantle records for DllGetClassObject when asked for the
// uploader with the null class identifier.
inline constexpr char kUploaderRequested[] =
    "DllGetClassObject 00000000000000000000000000000000 4eae7a1684f48d4b94937ad5f18c7d48 -> 0";

} // namespace siblings
