// Helpers for tests that use the built Quillmark.dll the way a host does.
#pragma once

#include "Quillmark.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

// The folder of the running test program, with a trailing backslash. The DLL
// and qmhost.exe are copied beside it.
std::wstring TestFolder();

// The job directory of reporters running in this process.
std::wstring TestJobDirectory();

// The names of the files in `directory` whose names end in `suffix`.
std::vector<std::wstring> FilesEndingIn(const std::wstring& directory, const std::wstring& suffix);

// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);

// Writes `content` as the whole of the file at `path`.
bool WriteWholeFile(const std::wstring& path, const std::string& content);

// Deletes every file in `directory` (not the directory itself).
void EmptyDirectory(const std::wstring& directory);

// Waits up to `limitMs` for `condition` to hold; returns whether it did.
template <typename Condition> bool Eventually(DWORD limitMs, Condition condition) {
  for (DWORD waited = 0; !condition(); waited += 50) {
    if (waited >= limitMs)
      return false;
    Sleep(50);
  }
  return true;
}

// The number of threads of this process.
int ThreadCount();

// The identifiers of this process's threads.
std::set<DWORD> ThreadIds();

struct ProcessResult {
  DWORD exitCode = 0;
  std::string output;
  DWORD elapsedMs = 0;
};

// Runs `commandLine` in `folder` and collects its standard output.
ProcessResult RunProcess(const std::wstring& application, const std::wstring& commandLine,
                         const std::wstring& folder);

// Quillmark.dll loaded from the test folder for the life of the object.
class LoadedComponent {
public:
  LoadedComponent();
  ~LoadedComponent();
  LoadedComponent(const LoadedComponent&) = delete;
  LoadedComponent& operator=(const LoadedComponent&) = delete;

  HMODULE module() const { return module_; }
  HRESULT GetClassObject(REFIID iid, void** object) const;
  IQuillmark* NewReporter() const;

private:
  HMODULE module_ = nullptr;
  PFN_QuillmarkGetClassObject getClassObject_ = nullptr;
};
