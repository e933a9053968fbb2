// The scan report: the scanner's findings that were not reported before go
// into the job file as an XML document, which is handed to the upload
// component; the counter file then remembers their IDs.
#pragma once

#include "jobs/ReportJob.h"

#include <string>

namespace Jobs {

class Scan final : public ReportJob {
public:
  Scan();

  // Returns 0 when the scan result was read and either nothing was new or the
  // new findings were handed over; -1 when the scan result or the counter
  // file cannot be read, the report cannot be written or the hand-over
  // failed, to be run again. Every run starts from the counter file as it is
  // on disk.
  int32_t Execute(int reserved) override;

  // The counter file "itemsReportedYet" in the job directory.
  std::wstring counterFilePath;
};

} // namespace Jobs
