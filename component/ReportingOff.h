// What turning reporting off removes from the machine, and what turning it on
// again makes anew.
#pragma once

#include "jobs/JobStore.h"
#include "platform/CancellationToken.h"

namespace quillmark {

struct ProcessState;

// Deletes the pending job files, the profile's save file (the values last
// reported) and the stored machine identifier, so reports from before and
// after cannot be linked. The counter file stays: it holds item IDs only, and
// keeps old findings from being reported again.
void ClearWhileReportingOff(ProcessState& process, const JobStore& store,
                            const CancellationToken& cancel);

// Makes a machine identifier when the process has none (reporting was off).
void EnsureMachineIdentifier(ProcessState& process);

} // namespace quillmark
