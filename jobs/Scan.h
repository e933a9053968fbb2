// The scan report: the scanner's findings that were not reported before go
// into the job file as an XML document, which is handed to the upload
// component; the counter file then remembers their IDs.
#pragma once

#include "jobs/ReportJob.h"

#include <string>

namespace quillmark {

namespace Jobs {

class Scan final : public ReportJob {
public:
  static constexpr std::string_view kKind = "Scan";
  explicit Scan(JobFile file = {}) : ReportJob(std::move(file), kKind) {}

  // Succeeds when the scan result was read and either nothing was new or the
  // new findings were handed over. Fails, to be run again, when the counter
  // file (ERROR_READ_FAULT) or the scan result cannot be read, the report
  // cannot be written or the hand-over failed (the error of each). Every run
  // starts from the counter file as it is on disk.
  Status Execute(JobContext& context) override;

  // The counter file "itemsReportedYet" in the job directory, as the last
  // run found it.
  std::wstring counterFilePath;
};

} // namespace Jobs

} // namespace quillmark
