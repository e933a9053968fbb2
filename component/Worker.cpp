#include "component/Worker.h"

#include "component/DeliveryLock.h"
#include "component/Dispatch.h"
#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "component/ReportingOff.h"
#include "jobs/Alive.h"
#include "jobs/JobContext.h"
#include "jobs/Uninstall.h"
#include "platform/FileOperations.h"
#include "platform/ModulePaths.h"
#include "policy/DeliveryPolicy.h"
#include "producers/JobProducer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

struct WorkerStartInfo {
  std::shared_ptr<ProcessState> process;
  std::shared_ptr<ReporterState> state;
  HMODULE module = nullptr; // a reference the thread gives back as it exits
};

// Runs one step of a pass. A step that throws (a text that cannot be
// converted, memory running out) must not end the host process; whatever it
// was doing stays pending and is tried again on a later pass.
template <typename Step> void Guarded(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}

// Runs `job` once. A job that throws stays pending like one that fails.
Status ExecuteGuarded(Jobs::ReportJob& job, JobContext& context) {
  try {
    return job.Execute(context);
  } catch (...) {
    return Status(ERROR_INTERNAL_ERROR);
  }
}

// The producer step: a pass of the process's producer set, made on the first
// pass. Runs under the pass lock.
void RunProducers(ProcessState& process, const ProducerContext& context) {
  if (!process.jobProducer)
    process.jobProducer = std::make_unique<JobProducer>(context);
  process.jobProducer->RunPass(process.producerPassNumber, context);
}

// Tells the environment's trace how `what` went this pass.
void Trace(const Environment& environment, std::wstring_view what, Status status) {
  if (!environment.trace)
    return;
  if (status.ok())
    environment.trace->Succeeded(what);
  else
    environment.trace->Failed(what, status.error());
}

// How the jobs of each kind went in one pass: a kind fails with the first
// failure among its jobs and succeeds when all of them did. Kinds without a
// job in the pass are not mentioned, so they keep what they had.
class PassOutcomes {
public:
  // `waitMs` is how long the failed job waits before it is tried again.
  void Note(const Jobs::ReportJob& job, Status status, uint32_t waitMs) {
    std::wstring what = job.GetKindName() + L" jobs";
    for (Outcome& outcome : outcomes_) {
      if (outcome.what == what) {
        if (outcome.status.ok())
          outcome = {std::move(what), status, waitMs};
        return;
      }
    }
    outcomes_.push_back({std::move(what), status, waitMs});
  }

  void Tell(const Environment& environment) const {
    if (!environment.trace)
      return;
    for (const Outcome& outcome : outcomes_) {
      if (outcome.status.ok())
        environment.trace->Succeeded(outcome.what);
      else
        environment.trace->Failed(outcome.what, outcome.status.error(), outcome.waitMs);
    }
  }

private:
  struct Outcome {
    std::wstring what;
    Status status;
    uint32_t waitMs;
  };
  std::vector<Outcome> outcomes_;
};

// The store the process's job directory is, naming files by `state`'s clock.
JobStore StoreOf(const ProcessState& process, const ReporterState& state) {
  return JobStore(process.jobDirectory, *state.environment->clock);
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

ScopedKernelHandle StartWorker(std::shared_ptr<ProcessState> process,
                               std::shared_ptr<ReporterState> state, DWORD* threadId) {
  auto info = std::make_unique<WorkerStartInfo>();
  info->process = std::move(process);
  info->state = std::move(state);
  info->module = ReferenceComponentModule();
  WorkerStarting(*info->process);
  ScopedKernelHandle thread(CreateThread(nullptr, kWorkerStackReservation, WorkerMain, info.get(),
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, threadId));
  if (!thread) {
    WorkerEnded(*info->process);
    if (info->module)
      FreeLibrary(info->module);
    return thread;
  }
  info.release(); // the thread owns it now
  return thread;
}

DWORD WINAPI WorkerMain(LPVOID startInfo) {
  HMODULE module = nullptr;
  std::shared_ptr<ProcessState> process;
  {
    std::unique_ptr<WorkerStartInfo> info(static_cast<WorkerStartInfo*>(startInfo));
    module = info->module;
    process = std::move(info->process);
    // The worker's own reference: an abandoned pass keeps its queue alive
    // after Stop, and frees it here, on its own thread.
    std::shared_ptr<ReporterState> state = std::move(info->state);
    info.reset();
    // An exception past this routine would end the host process.
    Guarded([&] {
      {
        std::lock_guard pass(process->passLock);
        if (!state->cancel.IsCancelled()) {
          const JobStore store = StoreOf(*process, *state);
          store.RemoveAbandonedDrafts(state->cancel);
          store.CleanUpCompleted(state->cancel);
        }
      }
      while (!state->cancel.IsCancelled()) {
        SleepBeforePass(*state);
        if (!RunPass(*process, *state))
          break;
      }
    });
  }
  WorkerEnded(*process);
  process.reset();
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

namespace {

bool IsUninstall(const std::unique_ptr<Jobs::ReportJob>& job) {
  return job->kind() == Jobs::Uninstall::kKind;
}

bool RunPassSteps(ProcessState& process, ReporterState& state) {
  const Environment& environment = *state.environment;
  // A hurried pass follows a short pause: the timers move on by that much.
  const bool hurried = state.hurry;
  // Made when a step needs it: most passes of an idle reporter need none, and
  // they should cost no more than a sleeping thread.
  std::optional<JobStore> madeStore;
  const auto store = [&]() -> const JobStore& {
    if (!madeStore)
      madeStore.emplace(StoreOf(process, state));
    return *madeStore;
  };
  {
    // Timers, producers and dispatch touch what every worker of the process
    // shares. None of them waits on the network or a sibling component.
    std::lock_guard pass(process.passLock);
    if (state.cancel.IsCancelled())
      return false;
    ++process.passNumber;

    if (process.dispatchElapsedMs > kDispatchIntervalMs) {
      state.dispatchRequested = true;
      process.dispatchElapsedMs = 0;
    }

    if (process.producerElapsedMs == 0 || process.producerElapsedMs > kProducerIntervalMs) {
      process.producerElapsedMs = 0;
      ++process.producerPassNumber;
      // Reporting turned off reaches every running process within a minute:
      // nothing is queued and nothing waits. A producer set made anew once
      // it is on again queues what is due as at a start.
      if (!ReportingOf(environment).On()) {
        process.jobProducer.reset();
        state.jobs.clear();
        Guarded([&] { ClearWhileReportingOff(process, store(), state.cancel); });
      } else {
        Guarded([&] {
          EnsureMachineIdentifier(process);
          if (environment.producerPass)
            return environment.producerPass();
          const std::wstring machineUuid = MachineUuid(process);
          const ProducerContext context{
              store(),     process.moduleDirectory, *environment.clock, state.cancel,
              machineUuid, process.retries};
          RunProducers(process, context);
        });
      }
      if (state.cancel.IsCancelled())
        return false;
      if (state.jobs.empty())
        state.dispatchRequested = true;
    }

    if (state.dispatchRequested.exchange(false)) {
      Guarded([&] {
        if (environment.dispatch)
          return environment.dispatch(state);
        Trace(environment, L"job directory", DispatchJobs(state, store()));
      });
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
    if (!state.jobs.empty())
      RunJobs(process, state, store());
  }
  // Hurrying lasts while the uninstall report waits: once the dispatch Notify
  // asked for has run and no Uninstall job is left, passes keep their pace.
  if (state.hurry && !state.dispatchRequested && std::ranges::none_of(state.jobs, IsUninstall))
    state.hurry = false;

  std::lock_guard pass(process.passLock);
  if (state.cancel.IsCancelled())
    return false;
  const uint32_t tick = hurried ? kHurriedPauseMs : state.tickMs.load();
  process.dispatchElapsedMs += tick;
  process.producerElapsedMs += tick;
  return true;
}

// Whether the job's file is still pending. Another reporter of the process,
// or another process, may have completed it since the dispatch that queued
// this object.
bool IsPending(const Jobs::ReportJob& job) {
  const Status looked = FileAttributes(job.file().path()).status();
  return looked.ok() || !IsNotFound(looked.error());
}

} // namespace

bool RunPass(ProcessState& process, ReporterState& state) {
  // A pass that throws (memory running out in a 32-bit host, say) is
  // abandoned where it stands; its jobs stay pending for a later pass.
  try {
    return RunPassSteps(process, state);
  } catch (...) {
    return !state.cancel.IsCancelled();
  }
}

void RunJobs(ProcessState& process, ReporterState& state, const JobStore& store) {
  const Environment& environment = *state.environment;
  const Clock& clock = *environment.clock;
  // Nothing leaves while reporting is off; the files go at the next
  // producer step.
  const ReportingSwitch reporting = ReportingOf(environment);
  if (!reporting.On()) {
    state.jobs.clear();
    return;
  }
  const std::wstring machineUuid = MachineUuid(process);
  RetrySchedule& retries = process.retries;
  ReportSender sender(reporting, retries, clock);
  JobContext context{store,
                     process.moduleDirectory,
                     machineUuid,
                     sender,
                     reporting,
                     [&process] { return UploadBridge(process); },
                     process.antivirusCalls,
                     process.delivered,
                     clock,
                     state.cancel,
                     false};
  PassOutcomes outcomes;
  std::vector<bool> finished(state.jobs.size(), false);
  for (size_t i = 0; i < state.jobs.size(); ++i) {
    if (state.cancel.IsCancelled())
      return;
    Jobs::ReportJob& job = *state.jobs[i];
    const std::wstring& path = job.file().path();
    // Its report went out already, or the file is gone: sending it again
    // would repeat it, and a Scan job would bring its file back.
    if (!IsPending(job)) {
      retries.Forget(path);
      finished[i] = true;
      continue;
    }
    // A job that waits costs nothing: it is not run until its time. Only the
    // uninstall report a host waits for goes at the hurried pace.
    const uint64_t now = clock.ElapsedMs();
    context.hurried = state.hurry && job.kind() == Jobs::Uninstall::kKind;
    if (!context.hurried &&
        (!retries.JobDue(path, now) ||
         (job.kind() == Jobs::Alive::kKind && retries.HeartbeatHeld(job.file().timeValue(), now))))
      continue;
    // A job done earlier whose file could not be completed then is only
    // completed, not run again.
    if (!process.delivered.Contains(path, DeliveredReports::kWholeJob)) {
      const unsigned serverFailures = sender.Failures();
      const Status result = ExecuteGuarded(job, context);
      if (!result.ok()) {
        // A job the server failed waits with the server; one that failed for
        // its own reasons waits on its own.
        const uint64_t after = clock.ElapsedMs();
        const uint32_t wait = sender.Failures() != serverFailures ? retries.ServerWaitMs(after)
                                                                  : retries.JobFailed(path, after);
        if (environment.trace)
          Guarded([&] { outcomes.Note(job, result, wait); });
        continue;
      }
      if (environment.trace)
        Guarded([&] { outcomes.Note(job, result, 0); });
    }
    // A pass abandoned by Stop completes no job: its report may not have been
    // delivered as far as the next start can tell.
    Status completed(ERROR_CANCELLED);
    if (!state.cancel.RunUnlessCancelled([&] { completed = job.Complete(); }))
      return;
    retries.Forget(path);
    if (completed.ok()) {
      process.delivered.Remove(path, DeliveredReports::kWholeJob);
      finished[i] = true;
    } else {
      process.delivered.Add(path, DeliveredReports::kWholeJob);
    }
  }
  // A stopped pass says nothing: its jobs did not fail, they were cut short.
  if (!state.cancel.IsCancelled())
    Guarded([&] { outcomes.Tell(environment); });
  size_t kept = 0;
  for (size_t i = 0; i < state.jobs.size(); ++i) {
    if (!finished[i])
      state.jobs[kept++] = std::move(state.jobs[i]);
  }
  state.jobs.resize(kept);
}

} // namespace quillmark
