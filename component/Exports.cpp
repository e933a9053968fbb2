// The functions Quillmark.dll exports.
#include "Quillmark.h"
#include "component/ProcessState.h"
#include "component/QuillmarkImpl.h"
#include "jobs/JobStore.h"

#include <memory>
#include <new>

using namespace quillmark;

namespace {

// The process's state: made when the module is loaded, released when it
// unloads, after DllMain has said whether the process is ending (see
// ReleaseAtUnload). Made at load, so it is destroyed after every static made
// later. Reporters and workers get pointers that do not own it: each worker
// holds a reference on the module, so the state outlives them all.
class ModuleState {
public:
  ModuleState() : state_(new (std::nothrow) ProcessState()) {}
  ~ModuleState() { ReleaseAtUnload(std::move(state_), IsProcessTerminating()); }
  ModuleState(const ModuleState&) = delete;
  ModuleState& operator=(const ModuleState&) = delete;

  // Null when memory ran out as the module was loaded.
  std::shared_ptr<ProcessState> Shared() const {
    return std::shared_ptr<ProcessState>(std::shared_ptr<ProcessState>(), state_.get());
  }

private:
  std::unique_ptr<ProcessState> state_;
} moduleState;

} // namespace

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
    std::shared_ptr<ProcessState> process = moduleState.Shared();
    if (!process)
      return E_OUTOFMEMORY;
    *object = static_cast<IQuillmark*>(new QuillmarkImpl(ProductEnvironment(), std::move(process)));
    return S_OK;
  });
}

// A reporter that lives, or a worker that still runs (a pass Stop abandoned
// included), needs the module's code.
HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return WithoutExceptions([] {
    const std::shared_ptr<ProcessState> process = moduleState.Shared();
    return !process || CanUnload(*process) ? S_OK : S_FALSE;
  });
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
  return E_NOTIMPL;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return E_NOTIMPL;
}

// Run by the uninstaller as "rundll32 Quillmark.dll,ReportOnUninstall": queues
// an uninstall report and gives the worker five seconds to deliver it. The
// arguments rundll32 passes are not used. Returns 0 when the reporter ran or
// reporting is off (nothing is sent then), 1 when it could not start.
HRESULT CALLBACK ReportOnUninstall(HWND, HINSTANCE, LPSTR, int) {
  try {
    const std::shared_ptr<ProcessState> process = moduleState.Shared();
    if (!process)
      return 1;
    const std::shared_ptr<const Environment> environment = ProductEnvironment();
    if (!ReportingOf(*environment).On())
      return 0;
    QuillmarkImpl reporter(environment, process);
    if (FAILED(reporter.Start()))
      return 1;
    // The worker delivers what is queued; a job that cannot be written
    // leaves it nothing to do, and the reporter still ran.
    static_cast<void>(JobStore(process->jobDirectory, *environment->clock).Create(L"Uninstall"));
    Sleep(5000);
    reporter.Stop();
    return 0;
  } catch (...) {
    return 1; // the reporter's destructor has stopped it
  }
}

} // extern "C"
