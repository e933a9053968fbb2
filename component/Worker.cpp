#include "component/Worker.h"

#include "component/Dispatch.h"
#include "component/ProcessState.h"
#include "platform/ModulePaths.h"
#include "producers/JobProducer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kDispatchIntervalMs = 180000;
constexpr uint32_t kProducerIntervalMs = 60000;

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
        RemoveAbandonedDrafts();
        CleanUpCompletedJobs();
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
  if (state.hurry)
    return;
  if (state.cancel.WaitFor(state.tickMs))
    return;
  while (state.busy) {
    if (state.cancel.WaitFor(state.tickMs))
      return;
  }
}

bool RunPass(ReporterState& state) {
  ProcessState& process = Process();
  std::lock_guard pass(process.passLock);
  if (state.cancel.IsCancelled())
    return false;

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

  RunJobs(state);
  if (state.cancel.IsCancelled())
    return false;

  const uint32_t tick = state.tickMs;
  process.dispatchElapsedMs += tick;
  process.producerElapsedMs += tick;
  return true;
}

void RunJobs(ReporterState& state) {
  std::vector<Jobs::ReportJob*> finished;
  for (const auto& job : state.jobs) {
    if (state.cancel.IsCancelled())
      return;
    int32_t result = 1;
    Guarded([&] { result = job->Execute(0); });
    if (result != 0)
      continue;
    // A pass abandoned by Stop completes no job: its report may not have been
    // delivered as far as the next start can tell.
    if (!state.cancel.RunUnlessCancelled([&] { job->Complete(); }))
      return;
    finished.push_back(job.get());
  }
  std::erase_if(state.jobs, [&](const auto& job) {
    return std::find(finished.begin(), finished.end(), job.get()) != finished.end();
  });
}
