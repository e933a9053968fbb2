#include "HostProcess.h"

#include "E2eSupport.h"
#include "tests/support/TestFiles.h"

using namespace quillmark;

std::wstring MakeHostFolder(const std::wstring& name) {
  const std::wstring folder = testing_files::FreshFolder(name);
  for (const wchar_t* file : {L"Quillmark.dll", L"qmhost.exe"}) {
    if (!CopyFileW((TestFolder() + file).c_str(), (folder + file).c_str(), FALSE))
      return {};
  }
  return folder;
}

HostProcess::HostProcess(const std::wstring& folder, const std::wstring& arguments) {
  // Output goes to a file, not a pipe: a killed host must not leave a reader
  // waiting, and Wine's helper processes may inherit a pipe's write end.
  wchar_t outputPath[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"out", 0, outputPath))
    return;
  outputPath_ = outputPath;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  ScopedFileHandle output(CreateFileW(outputPath, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!output)
    return;

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  const std::wstring application = folder + L"qmhost.exe";
  std::wstring commandLine = L"\"" + application + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  // Detached, without a console: for a console of its own Wine starts a
  // console host, which can outlive a killed host and keep every handle it
  // inherited open, the test's listening socket among them.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      DETACHED_PROCESS, nullptr, folder.c_str(), &startup, &process))
    return;
  CloseHandle(process.hThread);
  process_.reset(process.hProcess);
}

HostProcess::~HostProcess() {
  if (process_)
    Kill();
  if (!outputPath_.empty())
    DeleteFileW(outputPath_.c_str());
}

void HostProcess::Kill() {
  if (!process_)
    return;
  TerminateProcess(process_.get(), 1);
  WaitForSingleObject(process_.get(), INFINITE);
}

bool HostProcess::WaitForExit(DWORD ms) {
  return process_ && WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0;
}

DWORD HostProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_)
    GetExitCodeProcess(process_.get(), &code);
  return code;
}

bool HostProcess::AcceptedJobFile(const std::wstring& path) const {
  const std::string narrowPath(path.begin(), path.end());
  return Output().find("Notify(JobFile, " + narrowPath + ") -> 0x00000000") != std::string::npos;
}

std::string HostProcess::Output() const {
  // Shared for writing: a helper process Wine started may hold the file too.
  ScopedFileHandle file(CreateFileW(outputPath_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (file && ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0)
    text.append(chunk, read);
  return text;
}
