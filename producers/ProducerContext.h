// Everything a producer uses on its pass, handed to it by the worker.
#pragma once

#include "jobs/JobStore.h"
#include "jobs/RetrySchedule.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"

#include <string>

namespace quillmark {

struct ProducerContext {
  const JobStore& store;
  // The host's folder, where the product keeps the files producers watch.
  const std::wstring& moduleDirectory;
  const Clock& clock;
  // Guards every side effect: once cancelled, a producer queues nothing.
  const CancellationToken& cancel;
  // The machine identifier in the 32-digit form reports carry.
  const std::wstring& machineUuid;
  // The process's waits; a producer may hold back what it queues.
  RetrySchedule& retries;
};

} // namespace quillmark
