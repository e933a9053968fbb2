#include "component/Dispatch.h"

// Empty until job files can be listed: the queue is left as it is.
void DispatchJobs(ReporterState&) {}
