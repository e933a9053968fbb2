// The worker thread of a started reporter and the pass it repeats.
#pragma once

#include "component/ReporterState.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <functional>
#include <memory>

// Creates the worker thread for `state`. The thread holds a reference on the
// component's module and on `state` for as long as it runs. Returns the
// thread's handle (invalid on failure) and writes its identifier.
ScopedKernelHandle StartWorker(std::shared_ptr<ReporterState> state, DWORD* threadId);

// The thread routine: the start-up clean-up, then sleep and pass until the
// state is cancelled.
DWORD WINAPI WorkerMain(LPVOID startInfo);

// Step 1 of a pass: one tick, then more while a host call is busy; none at
// all while hurrying. Returns early when the worker is stopped.
void SleepBeforePass(ReporterState& state);

// The rest of a pass: timers, producers, dispatch and the jobs. Returns false
// when the pass was abandoned because the worker was stopped.
bool RunPass(ReporterState& state);

// Runs every queued job once; completes and drops those that are done.
void RunJobs(ReporterState& state);

// Deletes the completed job files of yesterday's day number.
void CleanUpCompletedJobs();

// Deletes the drafts of job and state files that a process ended before it
// could rename them into place.
void RemoveAbandonedDrafts();

// Replaces the producer pass and the dispatch of every worker, so tests can
// watch and block passes. Empty members keep the component's own.
struct WorkerHooks {
  std::function<void()> producerPass;
  std::function<void(ReporterState&)> dispatch;
};
void SetWorkerHooksForTesting(WorkerHooks hooks);
