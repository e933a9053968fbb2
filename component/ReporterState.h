// What a reporter shares with its worker thread.
#pragma once

#include "component/Environment.h"
#include "jobs/ReportJob.h"
#include "platform/CancellationToken.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quillmark {

// The worker keeps its own reference to the state it was started with. Stop
// cancels that state and gives the reporter a fresh one, so a pass abandoned
// in a long call never touches what the reporter or a later worker uses.
struct ReporterState {
  explicit ReporterState(std::shared_ptr<const Environment> environment)
      : environment(std::move(environment)) {}

  // Written by the host's calls and read by the worker (and the reverse for
  // dispatchRequested).
  std::atomic<uint32_t> tickMs{255};
  std::atomic<bool> hurry{false};
  std::atomic<bool> dispatchRequested{false};
  std::atomic<bool> busy{false};

  // The in-memory job queue, newest first after a dispatch. Only the worker
  // touches it while one runs.
  std::vector<std::unique_ptr<Jobs::ReportJob>> jobs;

  CancellationToken cancel;

  // Never null; shared by every state of a reporter.
  const std::shared_ptr<const Environment> environment;
};

} // namespace quillmark
