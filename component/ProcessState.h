// Values shared by every reporter of the process, from module load to unload.
// The module makes one when it is loaded and hands it to each reporter, which
// hands it to its worker; a test makes a fresh one of its own.
#pragma once

#include "component/DeliveryLock.h"
#include "jobs/DeliveredReports.h"
#include "jobs/RetrySchedule.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quillmark {

class ComponentBridge;
class JobProducer;

struct ProcessState {
  ProcessState();
  // The producers go first, while everything they could use is still there;
  // then the job directory and the other strings. The upload bridge went
  // with the last worker: only the workers look it up.
  ~ProcessState();
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  // Set once by the first Start (or Notify) and never changed afterwards: the
  // host's executable cannot move, so every reporter sees the same paths.
  std::wstring moduleDirectory;
  std::wstring jobDirectory;

  // The machine identifier in its 32-digit report form. Guarded by setupLock.
  std::wstring machineUuid;

  // The worker timers, advanced once per pass by whichever worker runs it.
  uint32_t dispatchElapsedMs = 0;
  uint32_t producerElapsedMs = 0;
  uint32_t producerPassNumber = 0;

  // Counts every pass of every worker; tells one pass from the next.
  std::atomic<uint32_t> passNumber{0};

  // The producer set, made by the first producer pass; used by workers only.
  std::unique_ptr<JobProducer> jobProducer;

  // The bridge to the upload component, the pass that last looked for the
  // component, and the worker threads alive (abandoned ones included), which
  // hold it. Guarded by bridgeLock.
  std::shared_ptr<ComponentBridge> bridge;
  uint32_t bridgeLookupPass = 0;
  uint32_t workers = 0;
  std::mutex bridgeLock;

  // Reporter objects alive; with the workers, whether the module may unload.
  std::atomic<uint32_t> reporters{0};

  // Held while a job is inside the anti-virus component.
  std::mutex antivirusCalls;

  // What the workers delivered that the job files do not show yet.
  DeliveredReports delivered;

  // The waits after failures, for as long as the module is loaded: a new
  // process tries at once.
  RetrySchedule retries;

  // Held while a pass reads or changes the values above: the passes of
  // several reporters in one process share them.
  std::mutex passLock;

  // Held while a worker runs its jobs; a worker abandoned by Stop does not
  // hold it for the next.
  DeliveryLock deliveryLock;

  // Guards setting the directories and the machine identifier.
  std::mutex setupLock;
};

// Frees `state` at module unload. When the process is ending, a worker the
// system killed mid-pass may have left it half-changed and the modules it
// would call may be gone: it is then left untouched.
void ReleaseAtUnload(std::unique_ptr<ProcessState> state, bool processEnding);

// Fixes the module and job directories of `process` on first use and creates
// the job directory (with missing parents) when it does not exist.
void EnsureDirectories(ProcessState& process);

// Counts a worker thread that is about to start, or has ended. When the last
// one ends, the upload component is released on its thread: at module unload
// the loader lock is held, and no other module may be called then.
void WorkerStarting(ProcessState& process);
void WorkerEnded(ProcessState& process);

// Whether no reporter and no worker thread is alive, so the module may be
// unloaded.
bool CanUnload(ProcessState& process);

// The process's bridge to "Brantle.dll". A component that was missing is
// looked for again, at most once a worker pass, so one installed while the
// host runs is found. The bridge stays valid for as long as the caller holds
// it, even when a later pass looks again.
std::shared_ptr<ComponentBridge> UploadBridge(ProcessState& process);

// Set by DllMain when the process is ending: other modules may be gone then.
// Process-wide, as the loader's own notice is: it concerns the process, not
// one state.
void MarkProcessTerminating();
bool IsProcessTerminating();

} // namespace quillmark
