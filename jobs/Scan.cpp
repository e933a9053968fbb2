#include "jobs/Scan.h"

#include "jobs/ComponentBridge.h"
#include "jobs/JobContext.h"
#include "jobs/ModuleVersions.h"
#include "jobs/ReportedIds.h"
#include "jobs/ScanReport.h"
#include "platform/DraftFiles.h"

#include <algorithm>
#include <iterator>

namespace quillmark {

namespace Jobs {

Status Scan::Execute(JobContext& context) {
  // The report is costly to build (the scan result parsed, every module's
  // version read): without an uploader to take it, it is not built.
  if (!context.reporting.On())
    return Status(ERROR_ACCESS_DISABLED_BY_POLICY);
  const std::shared_ptr<ComponentBridge> bridge = context.uploader();
  if (!HasUploader(bridge.get()))
    return Status(ERROR_MOD_NOT_FOUND);
  counterFilePath = context.store.Directory() + L"itemsReportedYet";
  ScanReportSources sources{context.moduleDirectory + L"ScanResult.xml",
                            SystemDirectoryWithSlash(),
                            context.moduleDirectory,
                            context.machineUuid,
                            {}};
  // Without the IDs counted so far every finding would look new, and the
  // counter file would lose them when it is rewritten.
  if (ReadReportedIds(counterFilePath, sources.reportedIds) == CounterFileRead::Failed)
    return Status(ERROR_READ_FAULT);

  ReportWriter writer;
  const Result<std::vector<int32_t>> newIds = BuildScanReport(sources, writer);
  if (!newIds)
    return newIds.status();
  // A report that did not reach the job file must not be handed over: its
  // findings would be counted without having been reported.
  const Status saved = ReplaceThroughDraft(
      file().path(), [&](const std::wstring& draft) { return writer.Save(draft); }, context.cancel);
  if (!saved.ok())
    return saved;
  if (newIds->empty())
    return Status();

  if (context.cancel.IsCancelled())
    return Status(ERROR_CANCELLED);
  // Asked right before the hand-over: nothing leaves once reporting is off.
  if (!context.reporting.On())
    return Status(ERROR_ACCESS_DISABLED_BY_POLICY);
  const Status handedOver =
      Status::FromHresult(HandOverFile(bridge.get(), file().path(), kScanUploadKind));
  if (!handedOver.ok())
    return handedOver;

  std::vector<int32_t> sortedNew = *newIds;
  std::ranges::sort(sortedNew);
  std::vector<int32_t> counted;
  counted.reserve(sources.reportedIds.size() + sortedNew.size());
  std::ranges::merge(sources.reportedIds, sortedNew, std::back_inserter(counted));
  // A counter file that cannot be written only means these findings are
  // reported once more by a later run.
  static_cast<void>(WriteReportedIds(counterFilePath, counted, context.cancel));
  return Status();
}

} // namespace Jobs

} // namespace quillmark
