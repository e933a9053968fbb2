#include "component/QuillmarkImpl.h"

#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "component/UninstallReporter.h"
#include "component/Worker.h"
#include "jobs/JobStore.h"
#include "policy/DeliveryPolicy.h"

namespace quillmark {

namespace {

// Holds the worker in its sleep while a host call works on the object.
class BusyScope {
public:
  explicit BusyScope(ReporterState& state) : state_(state) { state_.busy = true; }
  ~BusyScope() { state_.busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  ReporterState& state_;
};

} // namespace

QuillmarkImpl::QuillmarkImpl(std::shared_ptr<const Environment> environment,
                             std::shared_ptr<ProcessState> process)
    : state_(std::make_shared<ReporterState>(environment)), environment_(std::move(environment)),
      process_(std::move(process)) {
  ++process_->reporters;
}

QuillmarkImpl::~QuillmarkImpl() {
  Stop();
  --process_->reporters;
}

std::shared_ptr<ReporterState> QuillmarkImpl::State() const {
  std::lock_guard lock(stateLock_);
  return state_;
}

HRESULT QuillmarkImpl::QueryInterface(REFIID iid, void** object) noexcept {
  if (!object)
    return E_INVALIDARG;
  if (!IsEqualIID(iid, IID_IQuillmark))
    return E_NOTIMPL;
  AddRef();
  *object = static_cast<IQuillmark*>(this);
  return S_OK;
}

ULONG QuillmarkImpl::AddRef() noexcept {
  return static_cast<ULONG>(++refCount_);
}

ULONG QuillmarkImpl::Release() noexcept {
  const int32_t count = --refCount_;
  if (count == 0)
    delete this; // the destructor stops a running worker first
  return static_cast<ULONG>(count);
}

HRESULT QuillmarkImpl::Start() noexcept {
  return WithoutExceptions([&]() -> HRESULT {
    std::lock_guard lifecycle(lifecycleLock_);
    if (started_)
      return S_FALSE;

    EnsureDirectories(*process_);
    // While reporting is off no identifier is kept; the worker makes one
    // once it is turned on.
    if (ReportingOf(*environment_).On())
      EstablishMachineIdentifier(*process_);
    if (!spare_)
      spare_ = std::make_shared<ReporterState>(environment_);

    std::shared_ptr<ReporterState> state = State();
    state->tickMs = kPassIntervalMs;
    state->jobs.clear();
    state->dispatchRequested = true;
    state->busy = true;
    state->hurry = false;

    DWORD threadId = 0;
    ScopedKernelHandle thread = StartWorker(process_, state, &threadId);
    if (!thread) {
      state->busy = false;
      return E_FAIL;
    }
    threadHandle_ = std::move(thread);
    threadId_ = threadId;
    started_ = 1;
    state->busy = false;
    return S_OK;
  });
}

HRESULT QuillmarkImpl::Stop() noexcept {
  return WithoutExceptions([&]() -> HRESULT {
    std::lock_guard lifecycle(lifecycleLock_);
    if (!started_)
      return S_FALSE;

    // The running worker keeps the cancelled state and its queue, and frees
    // them when it leaves; the reporter goes on with the spare, empty one.
    {
      std::lock_guard lock(stateLock_);
      state_->cancel.Cancel();
      // Stop ends hurrying: the host no longer waits for the uninstall report.
      spare_->hurry = false;
      spare_->dispatchRequested = state_->dispatchRequested.load();
      spare_->tickMs = 0;
      spare_->busy = true;
      state_ = std::move(spare_);
    }
    started_ = 0;
    threadHandle_.reset();
    threadId_ = 0;
    return S_OK;
  });
}

HRESULT QuillmarkImpl::Notify(NotifyKind kind, LPCWSTR path) noexcept {
  return WithoutExceptions([&]() -> HRESULT {
    std::shared_ptr<ReporterState> state = State();
    BusyScope busy(*state);
    const auto store = [&] { return JobStore(process_->jobDirectory, *environment_->clock); };
    switch (kind) {
    case NotifyKind::JobFile: {
      // While reporting is off nothing waits to be sent: the job is not taken.
      if (!ReportingOf(*environment_).On())
        return S_FALSE;
      // Before the first Start the directories are not fixed yet; a job file
      // must never land in the process's current directory.
      EnsureDirectories(*process_);
      const HRESULT result = path && store().CopyIn(path).ok() ? S_OK : E_FAIL;
      state->dispatchRequested = true;
      return result;
    }
    case NotifyKind::ProductUninstall:
      if (!ReportingOf(*environment_).On())
        return S_OK;
      EnsureDirectories(*process_);
      // Either road alone delivers the uninstall report: should the job file
      // fail, the uninstall reporter sends its own, and the other way round.
      static_cast<void>(store().Create(L"Uninstall"));
      static_cast<void>(RunUninstallReporter());
      // The uninstall report goes out on the next pass, not at the next
      // timed dispatch. The dispatch is asked for first: a worker that sees
      // hurry set and no dispatch due has queued the job already.
      state->dispatchRequested = true;
      state->hurry = true;
      return S_OK;
    case NotifyKind::DispatchNow:
      state->dispatchRequested = true;
      return S_OK;
    }
    return S_OK;
  });
}

} // namespace quillmark
