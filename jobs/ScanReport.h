// The scan report: which findings are new, and the document that carries them.
#pragma once

#include "jobs/ReportWriter.h"

#include "platform/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

struct ScanReportSources {
  std::wstring scanResultPath;
  std::wstring systemDirectory; // with a trailing backslash
  std::wstring moduleDirectory; // with a trailing backslash
  std::wstring machineUuid;
  std::vector<int32_t> reportedIds; // findings handed over before, ascending
};

// Adds to `writer` the elements "Essentials" (machine identifier and product
// versions) and "UserInfo" (machine identifier), then one "Item" per finding
// of the scan result whose ID is not among the reported ones, in file order.
// Returns the IDs of those items in the same order (an ID that occurs twice
// in the file is reported twice). Fails as ReadScanResult does when the scan
// result cannot be loaded; `writer` is then left untouched.
Result<std::vector<int32_t>> BuildScanReport(const ScanReportSources& sources,
                                             ReportWriter& writer);

} // namespace quillmark
