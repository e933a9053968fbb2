// Quillmark usage reporter: the interface a host module uses.
//
// Load Quillmark.dll, call its export DllGetClassObject with IID_IQuillmark to
// obtain a reporter, Start it, Notify it of events, then Stop and Release it.
#pragma once

#include <unknwn.h>
#include <windows.h>

// {1A2B57D3-1062-4166-B0E1-B2CD357F51F7}
inline constexpr IID IID_IQuillmark = {
    0x1a2b57d3, 0x1062, 0x4166, {0xb0, 0xe1, 0xb2, 0xcd, 0x35, 0x7f, 0x51, 0xf7}};

// The event codes of IQuillmark::Notify. Any other code is accepted and ignored.
enum class NotifyKind : LONG {
  // Copy the file named by the path into the job directory as a job file.
  JobFile = 0,
  // Queue an uninstall report and start the stand-alone uninstall reporter.
  ProductUninstall = 1,
  // Rebuild the job queue from the job directory on the next pass.
  DispatchNow = 2,
};

struct IQuillmark : public IUnknown {
  // S_OK when the worker was started, S_FALSE when it already runs, E_FAIL when
  // the worker could not be created.
  virtual HRESULT STDMETHODCALLTYPE Start() = 0;
  // S_OK when a running worker was ended, S_FALSE when none ran. Never waits
  // for the worker.
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // `path` is read by NotifyKind::JobFile only. S_OK, or E_FAIL when a job
  // file could not be copied.
  virtual HRESULT STDMETHODCALLTYPE Notify(NotifyKind kind, LPCWSTR path) = 0;
};

// Exported by Quillmark.dll. The class identifier is ignored; the reporter is
// returned directly, with one reference owned by the caller.
using PFN_QuillmarkGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
