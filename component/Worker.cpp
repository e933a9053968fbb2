#include "component/Worker.h"

#include "component/DeliveryLock.h"
#include "component/Dispatch.h"
#include "component/ProcessState.h"
#include "jobs/ReportRequest.h"
#include "platform/ModulePaths.h"
#include "producers/JobProducer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kDispatchIntervalMs = 180000;
constexpr uint32_t kProducerIntervalMs = 60000;

// While hurrying, passes still pause this long: no more than ten a second,
// so a failing request is not retried in a tight loop.
constexpr uint32_t kHurriedPauseMs = 100;

struct WorkerStartInfo {
  std::shared_ptr<ReporterState> state;
  HMODULE module = nullptr; // a reference the thread gives back as it exits
};

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

WorkerHooks& Hooks() {
  static WorkerHooks hooks;
  return hooks;
}

void ProducerPass() {
  std::function<void()> hook;
  {
    std::lock_guard lock(HooksLock());
    hook = Hooks().producerPass;
  }
  hook ? hook() : RunProducerPass();
}

void Dispatch(ReporterState& state) {
  std::function<void(ReporterState&)> hook;
  {
    std::lock_guard lock(HooksLock());
    hook = Hooks().dispatch;
  }
  hook ? hook(state) : DispatchJobs(state);
}

// Runs one step of a pass. A step that throws (a text that cannot be
// converted, memory running out) must not end the host process; whatever it
// was doing stays pending and is tried again on a later pass.
template <typename Step> void Guarded(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}

// A reference on the module that holds this code, so the module cannot be
// unloaded while the worker runs. None when the code is linked into the
// executable itself.
HMODULE ReferenceComponentModule() {
  HMODULE self = GetComponentModule();
  if (!self || self == GetModuleHandleW(nullptr))
    return nullptr;
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&WorkerMain), &module))
    return nullptr;
  return module;
}

} // namespace

void SetWorkerHooksForTesting(WorkerHooks hooks) {
  std::lock_guard lock(HooksLock());
  Hooks() = std::move(hooks);
}

ScopedKernelHandle StartWorker(std::shared_ptr<ReporterState> state, DWORD* threadId) {
  auto info = std::make_unique<WorkerStartInfo>();
  info->state = std::move(state);
  info->module = ReferenceComponentModule();
  ScopedKernelHandle thread(CreateThread(nullptr, 0, WorkerMain, info.get(), 0, threadId));
  if (!thread) {
    if (info->module)
      FreeLibrary(info->module);
    return thread;
  }
  info.release(); // the thread owns it now
  return thread;
}

DWORD WINAPI WorkerMain(LPVOID startInfo) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<WorkerStartInfo> info(static_cast<WorkerStartInfo*>(startInfo));
    module = info->module;
    // The worker's own reference: an abandoned pass keeps its queue alive
    // after Stop, and frees it here, on its own thread.
    std::shared_ptr<ReporterState> state = std::move(info->state);
    info.reset();
    ScopedCurrentCancellationToken current(&state->cancel);

    {
      std::lock_guard pass(Process().passLock);
      if (!state->cancel.IsCancelled()) {
        Guarded(RemoveAbandonedDrafts);
        Guarded(CleanUpCompletedJobs);
      }
    }
    while (!state->cancel.IsCancelled()) {
      SleepBeforePass(*state);
      if (!RunPass(*state))
        break;
    }
  }
  if (module)
    FreeLibraryAndExitThread(module, 0);
  return 0;
}

void SleepBeforePass(ReporterState& state) {
  if (state.hurry) {
    state.cancel.WaitFor(kHurriedPauseMs);
    return;
  }
  if (state.cancel.WaitFor(state.tickMs))
    return;
  while (state.busy) {
    if (state.cancel.WaitFor(state.tickMs))
      return;
  }
}

bool RunPass(ReporterState& state) {
  ProcessState& process = Process();
  {
    // Timers, producers and dispatch touch what every worker of the process
    // shares. None of them waits on the network or a sibling component.
    std::lock_guard pass(process.passLock);
    if (state.cancel.IsCancelled())
      return false;
    ++process.passNumber;

    if (process.dispatchElapsedMs > kDispatchIntervalMs) {
      state.dispatchRequested = 1;
      process.dispatchElapsedMs = 0;
    }

    if (process.producerElapsedMs == 0 || process.producerElapsedMs > kProducerIntervalMs) {
      process.producerElapsedMs = 0;
      ++process.producerPassNumber;
      Guarded(ProducerPass);
      if (state.cancel.IsCancelled())
        return false;
      if (state.jobs.empty())
        state.dispatchRequested = 1;
    }

    if (state.dispatchRequested.exchange(0)) {
      Guarded([&] { Dispatch(state); });
      if (state.cancel.IsCancelled())
        return false;
    }
  }

  {
    // The jobs may wait on a request or a sibling component for long; a pass
    // abandoned there holds no later worker up.
    const DeliveryScope delivery(process.deliveryLock, state.cancel);
    if (!delivery.held())
      return false;
    RunJobs(state);
  }

  std::lock_guard pass(process.passLock);
  if (state.cancel.IsCancelled())
    return false;
  const uint32_t tick = state.tickMs;
  process.dispatchElapsedMs += tick;
  process.producerElapsedMs += tick;
  return true;
}

void RunJobs(ReporterState& state) {
  // One unreachable server costs one attempt a pass, not one per job.
  const ReportPass reportPass;
  std::vector<bool> finished(state.jobs.size(), false);
  for (size_t i = 0; i < state.jobs.size(); ++i) {
    if (state.cancel.IsCancelled())
      return;
    Jobs::ReportJob& job = *state.jobs[i];
    int32_t result = 1;
    Guarded([&] { result = job.Execute(0); });
    if (result != 0)
      continue;
    // A pass abandoned by Stop completes no job: its report may not have been
    // delivered as far as the next start can tell.
    if (!state.cancel.RunUnlessCancelled([&] { job.Complete(); }))
      return;
    finished[i] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < state.jobs.size(); ++i) {
    if (!finished[i])
      state.jobs[kept++] = std::move(state.jobs[i]);
  }
  state.jobs.resize(kept);
}
