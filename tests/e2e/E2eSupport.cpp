#include "E2eSupport.h"

#include "platform/ScopedHandle.h"

#include <tlhelp32.h>

#include <cstdio>

std::wstring TestFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring TestJobDirectory() {
  return TestFolder() + L"ReportJobs\\";
}

std::vector<std::wstring> FilesEndingIn(const std::wstring& directory, const std::wstring& suffix) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((directory + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::wstring name = data.cFileName;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() >= suffix.size() &&
        _wcsicmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0)
      names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

std::string ReadWholeFile(const std::wstring& path) {
  std::string text;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    char chunk[4096];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
      text.append(chunk, read);
    std::fclose(file);
  }
  return text;
}

bool WriteWholeFile(const std::wstring& path, const std::string& content) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file)
    return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  return std::fclose(file) == 0 && written;
}

void EmptyDirectory(const std::wstring& directory) {
  for (const std::wstring& name : FilesEndingIn(directory, L""))
    DeleteFileW((directory + name).c_str());
}

int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId())
      ++count;
  }
  CloseHandle(snapshot);
  return count;
}

std::set<DWORD> ThreadIds() {
  std::set<DWORD> ids;
  const quillmark::ScopedKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot)
    return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId())
      ids.insert(entry.th32ThreadID);
  }
  return ids;
}

ProcessResult RunProcess(const std::wstring& application, const std::wstring& commandLine,
                         const std::wstring& folder) {
  // Output goes to a file, not a pipe: Wine may start helper processes (the
  // desktop) that inherit the write end and keep a pipe open for good.
  wchar_t outputPath[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"out", 0, outputPath))
    return {static_cast<DWORD>(-1), {}, 0};
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE output = CreateFileW(outputPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE)
    return {static_cast<DWORD>(-1), {}, 0};

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring line = commandLine;
  ProcessResult result;
  const DWORD begin = GetTickCount();
  const BOOL created =
      CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, folder.c_str(), &startup, &process);
  CloseHandle(output);
  if (created) {
    WaitForSingleObject(process.hProcess, INFINITE);
    result.elapsedMs = GetTickCount() - begin;
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.exitCode = static_cast<DWORD>(-1);
  }
  if (FILE* file = _wfopen(outputPath, L"rb")) {
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
      result.output.append(buffer, read);
    std::fclose(file);
  }
  DeleteFileW(outputPath);
  return result;
}

LoadedComponent::LoadedComponent() {
  module_ = LoadLibraryW((TestFolder() + L"Quillmark.dll").c_str());
  if (module_)
    getClassObject_ = reinterpret_cast<PFN_QuillmarkGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
}

LoadedComponent::~LoadedComponent() {
  if (module_)
    FreeLibrary(module_);
}

HRESULT LoadedComponent::GetClassObject(REFIID iid, void** object) const {
  return getClassObject_ ? getClassObject_(CLSID_NULL, iid, object) : E_UNEXPECTED;
}

IQuillmark* LoadedComponent::NewReporter() const {
  void* object = nullptr;
  return SUCCEEDED(GetClassObject(IID_IQuillmark, &object)) ? static_cast<IQuillmark*>(object)
                                                            : nullptr;
}
