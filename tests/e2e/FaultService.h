// The Windows side of tests/e2e/fault-service, which runs a test program and
// makes for it the file-system changes that Win32 cannot make as root under
// Wine: a folder made immutable, a small file system mounted on it.
#pragma once

#include "E2eSupport.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

// The service that runs this program, if any.
class FaultService {
public:
  // None when the program does not run under the service.
  static std::optional<FaultService> Find() {
    const char* channel = std::getenv("QUILLMARK_FAULT_CHANNEL");
    const auto toDos = reinterpret_cast<WCHAR*(CDECL*)(LPCSTR)>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!channel || !toDos)
      return std::nullopt;
    WCHAR* folder = toDos(channel);
    if (!folder)
      return std::nullopt;
    FaultService service(std::wstring(folder) + L"\\");
    HeapFree(GetProcessHeap(), 0, folder);
    return service;
  }

  // Carries out `verb` on `path`; returns "ok" or why it failed.
  std::string Request(const std::string& verb, const std::wstring& path) const {
    const auto toUnix = reinterpret_cast<char*(CDECL*)(LPCWSTR)>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unixPath)
      return "failed: no Unix path";
    const std::string request = verb + " " + unixPath + "\n";
    HeapFree(GetProcessHeap(), 0, unixPath);
    if (!WriteWholeFile(channel_ + L"request.tmp", request) ||
        !MoveFileW((channel_ + L"request.tmp").c_str(), (channel_ + L"request").c_str()))
      return "failed: the request cannot be written";
    std::string reply;
    Eventually(10000, [&] {
      FILE* file = _wfopen((channel_ + L"reply").c_str(), L"rb");
      if (!file)
        return false;
      char chunk[256];
      for (size_t read; (read = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        reply.append(chunk, read);
      std::fclose(file);
      DeleteFileW((channel_ + L"reply").c_str());
      return true;
    });
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
      reply.pop_back();
    return reply.empty() ? "failed: no reply" : reply;
  }

private:
  explicit FaultService(std::wstring channel) : channel_(std::move(channel)) {}
  std::wstring channel_;
};
