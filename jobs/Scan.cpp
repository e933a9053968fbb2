#include "jobs/Scan.h"

#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "jobs/ComponentBridge.h"
#include "jobs/ModuleVersions.h"
#include "jobs/ReportedIds.h"
#include "jobs/ScanReport.h"
#include "platform/CancellationToken.h"

#include <algorithm>
#include <iterator>

namespace Jobs {

Scan::Scan() : counterFilePath(JobDirectory() + L"itemsReportedYet") {}

int32_t Scan::Execute(int) {
  constexpr int32_t kPending = -1;
  ScanReportSources sources{ModuleDirectory() + L"ScanResult.xml",
                            SystemDirectoryWithSlash(),
                            ModuleDirectory(),
                            MachineUuid(),
                            {}};
  // Without the IDs counted so far every finding would look new, and the
  // counter file would lose them when it is rewritten.
  if (ReadReportedIds(counterFilePath, sources.reportedIds) == CounterFileRead::Failed)
    return kPending;

  ReportWriter writer;
  const std::optional<std::vector<int32_t>> newIds = BuildScanReport(sources, writer);
  if (!newIds)
    return kPending;
  // A report that did not reach the job file must not be handed over: its
  // findings would be counted without having been reported.
  bool saved = false;
  RunSideEffect([&] { saved = writer.Save(filePath); });
  if (!saved)
    return kPending;
  if (newIds->empty())
    return 0;

  if (WorkerCancelled() || FAILED(HandOverFile(GetComponentBridge(), filePath, kScanUploadKind)))
    return kPending;

  std::vector<int32_t> sortedNew = *newIds;
  std::ranges::sort(sortedNew);
  std::vector<int32_t> counted;
  counted.reserve(sources.reportedIds.size() + sortedNew.size());
  std::ranges::merge(sources.reportedIds, sortedNew, std::back_inserter(counted));
  // A counter file that cannot be written only means these findings are
  // reported once more by a later run.
  RunSideEffect([&] { WriteReportedIds(counterFilePath, counted); });
  return 0;
}

} // namespace Jobs
