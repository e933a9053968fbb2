// Rebuilding the in-memory job queue from the job directory.
#pragma once

#include "component/ReporterState.h"

void DispatchJobs(ReporterState& state);
