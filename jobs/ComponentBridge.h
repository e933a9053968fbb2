// Hands report files over to the sibling upload component "Brantle.dll",
// which the Scan and UserProfile jobs deliver through instead of HTTP.
#pragma once

#include "jobs/Uploader.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

namespace quillmark {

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
  // for the uploader. When either is missing the bridge has no uploader.
  explicit ComponentBridge(const wchar_t* library);
  ComponentBridge(const ComponentBridge&) = delete;
  ComponentBridge& operator=(const ComponentBridge&) = delete;

  HMODULE module() const { return module_.get(); }
  IUploader* uploader() const { return uploader_.get(); }
  // Held for each hand-over: one thread at a time may be inside the uploader.
  std::mutex& calls() const { return calls_; }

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
  mutable std::mutex calls_;
};

// Whether `bridge` has an uploader to hand files to: the cheap question a job
// asks before it builds a costly report.
inline bool HasUploader(const ComponentBridge* bridge) {
  return bridge && bridge->uploader();
}

// Hands the file at `path` to the bridge's uploader under `kind`. Returns the
// first negative result of the call sequence, else the result of
// StartUpload. Without an uploader nothing is delivered, and the result says
// so: HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND). While another thread is inside
// the uploader nothing is called: HRESULT_FROM_WIN32(ERROR_BUSY). Callers
// test only the sign.
HRESULT HandOverFile(const ComponentBridge* bridge, const std::wstring& path, LONG kind);

} // namespace quillmark
