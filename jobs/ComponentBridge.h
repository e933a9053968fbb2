// Hands report files over to the sibling upload component "Brantle.dll",
// which the Scan and UserProfile jobs deliver through instead of HTTP.
#pragma once

#include "jobs/Uploader.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <string>

// The kind code the uploader is told for each kind of report file.
inline constexpr LONG kScanUploadKind = 8;
inline constexpr LONG kUserProfileUploadKind = 15;

// The option the uploader is given before every file.
inline constexpr LONG kUploadOption = 30;
inline constexpr wchar_t kUploadOptionValue[] = L"3=kgje9,ba:zeh";

// An upload component loaded into the process and the uploader it handed out.
class ComponentBridge {
public:
  // Loads `library` by the normal DLL search and asks its DllGetClassObject
  // for the uploader. When either is missing the bridge has no uploader, and
  // the library is not looked for again by this bridge.
  explicit ComponentBridge(const wchar_t* library);
  ComponentBridge(const ComponentBridge&) = delete;
  ComponentBridge& operator=(const ComponentBridge&) = delete;

  HMODULE module() const { return module_.get(); }
  IUploader* uploader() const { return uploader_.get(); }

private:
  struct UploaderTraits {
    using Handle = IUploader*;
    static Handle Invalid() { return nullptr; }
    static void Free(Handle uploader) { uploader->Release(); }
  };

  ScopedModule module_;
  // Declared after the module, so the uploader is released before the
  // library that holds its code is freed.
  ScopedGeneric<UploaderTraits> uploader_;
};

// The process's bridge to "Brantle.dll", made on the first call. A component
// missing then stays missing until the module unloads.
ComponentBridge* GetComponentBridge();

// Releases the process's bridge, the uploader before the library, at module
// unload. When the process is ending the component may already be gone, so
// nothing is called and the bridge is left to the system.
void ReleaseComponentBridge();

// Hands the file at `path` to the bridge's uploader under `kind`. Returns the
// first negative result of the call sequence, else the result of
// StartUpload; 0 when there is no uploader. Callers test only the sign.
HRESULT HandOverFile(const ComponentBridge* bridge, const std::wstring& path, LONG kind);
