// A host that loads Quillmark.dll from its own folder the way a product module
// does, and drives one reporter from the command line.
#include "Quillmark.h"
#include "tools/qmhost/DebugOutputCapture.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

void Usage() {
  std::fputs("usage: qmhost run [--seconds N] [--jobfile PATH]... [--dispatch] [--uninstall]\n"
             "                 [--trace]\n"
             "  Starts a reporter, makes the notifications in the order given, waits N\n"
             "  seconds (default 10), then stops and releases it. --trace prints each\n"
             "  line of debug output the process writes (the component's failure\n"
             "  trace), prefixed with \"trace: \".\n",
             stderr);
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? size : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, result.data(), size, nullptr, nullptr);
  result.resize(size > 0 ? size - 1 : 0);
  return result;
}

void Show(const std::string& call, HRESULT result) {
  std::printf("%s -> 0x%08lX\n", call.c_str(), static_cast<unsigned long>(result));
  std::fflush(stdout);
}

// Each line of `text` on standard output, prefixed with "trace: ".
void ShowTrace(const std::wstring& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos)
      end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r')
      line.pop_back();
    if (!line.empty())
      std::printf("trace: %s\n", Utf8(line).c_str());
    start = end + 1;
  }
  std::fflush(stdout);
}

struct Notification {
  NotifyKind kind;
  std::wstring path;
};

std::wstring HostFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || std::wcscmp(argv[1], L"run") != 0) {
    Usage();
    return 2;
  }
  unsigned long seconds = 10;
  bool trace = false;
  std::vector<Notification> notifications;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--seconds" && i + 1 < argc) {
      wchar_t* end = nullptr;
      seconds = std::wcstoul(argv[++i], &end, 10);
      if (*end != L'\0') {
        Usage();
        return 2;
      }
    } else if (arg == L"--jobfile" && i + 1 < argc) {
      notifications.push_back({NotifyKind::JobFile, argv[++i]});
    } else if (arg == L"--dispatch") {
      notifications.push_back({NotifyKind::DispatchNow, {}});
    } else if (arg == L"--uninstall") {
      notifications.push_back({NotifyKind::ProductUninstall, {}});
    } else if (arg == L"--trace") {
      trace = true;
    } else {
      Usage();
      return 2;
    }
  }

  // Installed before the component loads, so its first line is not missed.
  std::optional<DebugOutputCapture> capture;
  if (trace)
    capture.emplace(ShowTrace);

  const std::wstring dll = HostFolder() + L"Quillmark.dll";
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) {
    std::fprintf(stderr, "qmhost: cannot load %s (error %lu)\n", Utf8(dll).c_str(), GetLastError());
    return 1;
  }
  auto getClassObject = reinterpret_cast<PFN_QuillmarkGetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!getClassObject) {
    std::fputs("qmhost: Quillmark.dll exports no DllGetClassObject\n", stderr);
    FreeLibrary(module);
    return 1;
  }

  IQuillmark* reporter = nullptr;
  HRESULT result = getClassObject(CLSID_NULL, IID_IQuillmark, reinterpret_cast<void**>(&reporter));
  Show("DllGetClassObject", result);
  if (FAILED(result) || !reporter) {
    FreeLibrary(module);
    return 1;
  }

  result = reporter->Start();
  Show("Start", result);
  const bool started = SUCCEEDED(result);
  if (started) {
    for (const Notification& n : notifications) {
      switch (n.kind) {
      case NotifyKind::JobFile:
        Show("Notify(JobFile, " + Utf8(n.path) + ")", reporter->Notify(n.kind, n.path.c_str()));
        break;
      case NotifyKind::DispatchNow:
        Show("Notify(DispatchNow)", reporter->Notify(n.kind, nullptr));
        break;
      case NotifyKind::ProductUninstall:
        Show("Notify(ProductUninstall)", reporter->Notify(n.kind, nullptr));
        break;
      }
    }
    std::printf("waiting %lu s\n", seconds);
    std::fflush(stdout);
    Sleep(seconds * 1000);
    Show("Stop", reporter->Stop());
  }
  std::printf("Release -> %lu\n", reporter->Release());
  FreeLibrary(module);
  return started ? 0 : 1;
}
