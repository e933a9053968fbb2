// The worker thread of a started reporter and the pass it repeats.
#pragma once

#include "component/ProcessState.h"
#include "component/ReporterState.h"
#include "jobs/JobStore.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <memory>

namespace quillmark {

// The address space the worker's stack reserves. Windows commits a stack's
// pages only as they are used, so the reservation costs no memory; it must
// hold the deepest pass: TinyXML's recursion at the scan result's nesting
// limit, and the system, upload and anti-virus components called on the
// worker (WorkerStackTest measures these).
inline constexpr DWORD kWorkerStackReservation = 256 * 1024;

// Creates the worker thread for `state` in `process`. The thread holds a
// reference on the component's module, on `process` and on `state` for as
// long as it runs. Returns the thread's handle (invalid on failure) and
// writes its identifier.
ScopedKernelHandle StartWorker(std::shared_ptr<ProcessState> process,
                               std::shared_ptr<ReporterState> state, DWORD* threadId);

// The thread routine: the start-up clean-up, then sleep and pass until the
// state is cancelled.
DWORD WINAPI WorkerMain(LPVOID startInfo);

// Step 1 of a pass: one tick, then more while a host call is busy; none at
// all while hurrying. Returns early when the worker is stopped.
void SleepBeforePass(ReporterState& state);

// The rest of a pass: timers, producers, dispatch and the jobs. Returns false
// when the pass was abandoned because the worker was stopped.
bool RunPass(ProcessState& process, ReporterState& state);

// Runs every queued job once in `store`; completes and drops those that are
// done.
void RunJobs(ProcessState& process, ReporterState& state, const JobStore& store);

} // namespace quillmark
