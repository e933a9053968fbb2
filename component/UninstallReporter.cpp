#include "component/UninstallReporter.h"

#include "platform/ModulePaths.h"
#include "platform/ScopedHandle.h"

#include <string>

namespace quillmark {

Status RunUninstallReporter() {
  // The system's own rundll32 by its full path, so no rundll32.exe found on
  // the search path is started instead. It must be of this module's bitness to
  // load it: a 64-bit process gets the 64-bit system folder, and under WoW64
  // the same path leads a 32-bit process to the 32-bit rundll32 in SysWOW64.
  std::wstring rundll32(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(rundll32.data(), static_cast<UINT>(rundll32.size()));
  if (length == 0 || length >= rundll32.size())
    return Status(length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
  rundll32.resize(length);
  rundll32 += L"\\rundll32.exe";

  // CreateProcessW may write into the command line.
  std::wstring commandLine = L"rundll32 Quillmark.dll,ReportOnUninstall";

  // rundll32 loads Quillmark.dll by name; starting it in the component's own
  // folder lets that load find this copy of the component.
  const std::wstring folder = GetComponentDirectory();

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(rundll32.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, folder.empty() ? nullptr : folder.c_str(),
                      &startup, &process))
    return Status(GetLastError());
  ScopedKernelHandle thread(process.hThread);
  ScopedKernelHandle handle(process.hProcess);
  return Status();
}

} // namespace quillmark
