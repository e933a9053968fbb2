// A host that loads Quillmark.dll from its own folder the way a product module
// does, and drives one reporter from the command line.
#include "Quillmark.h"
#include "platform/FailureTrace.h"
#include "platform/ModulePaths.h"
#include "platform/Status.h"
#include "tools/Utf8Output.h"
#include "tools/qmhost/DebugOutputCapture.h"
#include "tools/qmhost/HostCommandLine.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

using namespace quillmark;

namespace {

// Converts to UTF-8 and flushes after every write, so standard output and errors stay in the order
// they were written, even on pipes.
void Write(FILE* stream, const std::wstring& text) {
  const std::string bytes = Utf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

// What a failed call returned, in words where the system has them.
std::wstring ResultText(HRESULT result) {
  return DescribeError(Status::FromHresult(result).error());
}

void Show(const std::string& call, HRESULT result) {
  // The HRESULT is printed as eight hex digits whether the call succeeded or not, so every
  // reporter call leaves one line.
  std::printf("%s -> 0x%08lX\n", call.c_str(), static_cast<unsigned long>(result));
  std::fflush(stdout);
}

// Each line of `text` on standard output, prefixed with "trace: ".
void ShowTrace(const std::wstring& text) {
  // Splits on '\n', drops a trailing '\r' and skips empty pieces, so "a\r\n\r\nb" prints "trace:
  // a" and "trace: b"; the flush at the end makes each delivery appear at once.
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

} // namespace

int wmain(int argc, wchar_t** argv) {
  // Lives for the whole of wmain, so every write below reaches the console as UTF-8; the console's
  // own code page returns when wmain returns.
  const ConsoleUtf8Output console;
  std::wostringstream out, err;
  const std::variant<HostRun, int> parsed =
      ParseHostCommandLine(std::vector<std::wstring>(argv + 1, argv + argc), out, err);
  // Both buffers are written in every case; only help, version or a usage error make the parser
  // return a status instead of a run.
  Write(stdout, out.str());
  Write(stderr, err.str());
  if (const int* status = std::get_if<int>(&parsed))
    return *status;
  const HostRun& run = std::get<HostRun>(parsed);

  // Installed before the component loads, so its first line is not missed.
  std::optional<DebugOutputCapture> capture;
  // The optional is declared before the module is loaded, so it is destroyed after FreeLibrary;
  // debug output written while the DLL unloads is still shown.
  if (run.trace)
    capture.emplace(ShowTrace);

  const std::wstring dll = GetModuleDirectory() + L"Quillmark.dll";
  HMODULE module = LoadLibraryW(dll.c_str());
  if (!module) {
    const DWORD error = GetLastError();
    Write(stderr, L"qmhost: cannot load " + dll + L": " + DescribeError(error) + L"\n");
    return 1;
  }
  auto getClassObject = reinterpret_cast<PFN_QuillmarkGetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!getClassObject) {
    Write(stderr, L"qmhost: " + dll + L" exports no DllGetClassObject\n");
    FreeLibrary(module);
    return 1;
  }

  IQuillmark* reporter = nullptr;
  // The exported DllGetClassObject is called directly with CLSID_NULL for the IQuillmark
  // interface, the way a product module loads the component, with no COM registration.
  HRESULT result = getClassObject(CLSID_NULL, IID_IQuillmark, reinterpret_cast<void**>(&reporter));
  Show("DllGetClassObject", result);
  if (FAILED(result) || !reporter) {
    Write(stderr, L"qmhost: " + dll + L" made no reporter: " +
                      (FAILED(result) ? ResultText(result) : L"no interface returned") + L"\n");
    FreeLibrary(module);
    return 1;
  }

  result = reporter->Start();
  Show("Start", result);
  const bool started = SUCCEEDED(result);
  // A reporter that failed to start still gets no notifications, no wait and no Stop, but it is
  // released and the DLL freed below.
  if (!started)
    Write(stderr, L"qmhost: the reporter did not start: " + ResultText(result) + L"\n");
  if (started) {
    for (const HostNotification& n : run.notifications) {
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
    std::printf("waiting %lu s\n", run.seconds);
    std::fflush(stdout);
    // The parser caps seconds at 4294967, so this product stays below INFINITE and the wait always
    // ends.
    Sleep(run.seconds * 1000);
    Show("Stop", reporter->Stop());
  }
  // Prints the reference count that Release returns. The reporter is released before FreeLibrary,
  // so its code is still loaded while it is torn down.
  std::printf("Release -> %lu\n", reporter->Release());
  FreeLibrary(module);
  // The exit status only reflects Start; failed notifications or a failed Stop show in the printed
  // lines but still exit 0.
  return started ? 0 : 1;
}
