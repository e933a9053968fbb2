// The functions Quillmark.dll exports.
#include "Quillmark.h"
#include "component/ProcessState.h"
#include "component/QuillmarkImpl.h"
#include "jobs/JobStore.h"

using namespace quillmark;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // A non-null `reserved` at detach means the process is ending: the other
  // threads are gone and other modules may already be unloaded.
  if (reason == DLL_PROCESS_DETACH && reserved)
    MarkProcessTerminating();
  return TRUE;
}

// Hands out a new reporter directly; the class identifier is not examined.
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID iid, LPVOID* object) {
  if (!object)
    return E_INVALIDARG;
  if (!IsEqualIID(iid, IID_IQuillmark))
    return E_NOTIMPL;
  // The reporter's constructor allocates as well, so nothrow new alone would
  // not keep bad_alloc from reaching the host.
  return WithoutExceptions([&]() -> HRESULT {
    *object = static_cast<IQuillmark*>(new QuillmarkImpl(ProductEnvironment()));
    return S_OK;
  });
}

// A reporter that lives, or a worker that still runs (a pass Stop abandoned
// included), needs the module's code.
HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return WithoutExceptions([] { return CanUnload(Process()) ? S_OK : S_FALSE; });
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
  return E_NOTIMPL;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return E_NOTIMPL;
}

// Run by the uninstaller as "rundll32 Quillmark.dll,ReportOnUninstall": queues
// an uninstall report and gives the worker five seconds to deliver it. The
// arguments rundll32 passes are not used. Returns 0 when the reporter ran, 1
// when it could not start.
HRESULT CALLBACK ReportOnUninstall(HWND, HINSTANCE, LPSTR, int) {
  try {
    QuillmarkImpl reporter(ProductEnvironment());
    if (FAILED(reporter.Start()))
      return 1;
    // The worker delivers what is queued; a job that cannot be written
    // leaves it nothing to do, and the reporter still ran.
    static_cast<void>(JobStore(JobDirectory(), SystemClock()).Create(L"Uninstall"));
    Sleep(5000);
    reporter.Stop();
    return 0;
  } catch (...) {
    return 1; // the reporter's destructor has stopped it
  }
}

} // extern "C"
