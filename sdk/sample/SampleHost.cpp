// A minimal host: loads Quillmark.dll from its own folder, runs one reporter
// for the seconds given on the command line (10 by default) and shuts down in
// the order the component expects: Stop, Release, FreeLibrary.
#include "Quillmark.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>

namespace {

struct FreeModule {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

struct ReleaseReporter {
  void operator()(IQuillmark* reporter) const { reporter->Release(); }
};
using Reporter = std::unique_ptr<IQuillmark, ReleaseReporter>;

// The folder of this executable, with a trailing backslash. The DLL is loaded
// by its full path, never found through the search order.
std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return path.substr(0, path.find_last_of(L'\\') + 1);
    }
    path.resize(path.size() * 2);
  }
}

void Show(const char* call, HRESULT result) {
  std::printf("%s -> 0x%08lX\n", call, static_cast<unsigned long>(result));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  const unsigned long seconds = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 10;

  // Declared before the reporter, so it is freed after the reporter is
  // released. The worker holds a reference of its own on the DLL, so freeing
  // it here never unloads code that still runs.
  const Module module(LoadLibraryW((ExecutableFolder() + L"Quillmark.dll").c_str()));
  if (!module) {
    std::fprintf(stderr, "cannot load Quillmark.dll (error %lu)\n", GetLastError());
    return 1;
  }
  const auto getClassObject = reinterpret_cast<PFN_QuillmarkGetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "DllGetClassObject")));
  if (!getClassObject) {
    std::fputs("Quillmark.dll exports no DllGetClassObject\n", stderr);
    return 1;
  }

  IQuillmark* created = nullptr;
  HRESULT result = getClassObject(CLSID_NULL, IID_IQuillmark, reinterpret_cast<void**>(&created));
  Show("DllGetClassObject", result);
  if (FAILED(result))
    return 1;
  const Reporter reporter(created);

  // Creates ReportJobs\ beside this executable and starts the worker thread.
  result = reporter->Start();
  Show("Start", result);
  if (FAILED(result))
    return 1;

  // A product calls Notify when its own events happen; here, deliver the
  // queued reports on the next pass rather than at the next timed dispatch.
  Show("Notify(DispatchNow)", reporter->Notify(NotifyKind::DispatchNow, nullptr));

  Sleep(static_cast<DWORD>(seconds < 3600 ? seconds : 3600) * 1000);

  // Returns at once; the worker ends on its own.
  result = reporter->Stop();
  Show("Stop", result);
  return result == S_OK ? 0 : 1;
}
