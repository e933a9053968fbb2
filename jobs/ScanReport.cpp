/*
 * Builds the scan report from the scanner's result file. BuildScanReport reads the findings,
 * writes the machine's essentials and identifier, then adds one element per finding whose ID is
 * not among the sorted reported IDs, and returns the new IDs in file order. ItemAttributes turns
 * one finding into the element's attributes, adding company, product version and description read
 * from the version resource of the finding's file.
 */
#include "jobs/ScanReport.h"

#include "jobs/ModuleVersions.h"
#include "jobs/ScanResult.h"
#include "platform/FileVersion.h"
#include "platform/TextConversion.h"

#include <algorithm>

namespace quillmark {

namespace {

// The text of `field` in `strings`, 8-bit; empty when it was not found.
std::string FieldText(const VersionStrings& strings, int32_t field) {
  const auto found = strings.find(field);
  return found == strings.end() ? std::string() : WideToNarrow(found->second);
}

AttributeMap ItemAttributes(const ScanItem& item) {
  using namespace VersionFields;
  VersionStrings version;
  // A field that cannot be read is reported empty.
  static_cast<void>(GetFileVersionStrings(version, NarrowToWide(item.file),
                                          ProductVersion | CompanyName | FileDescription));
  return {
      {"KeyPath", item.keyPath},
      {"ValueName", item.regValue},
      {"FileName", item.name},
      {"FilePath", item.file},
      {"MD5", item.md5},
      {"Enable", item.enable},
      {"Comp", FieldText(version, CompanyName)},
      {"Ver", FieldText(version, ProductVersion)},
      {"Desc", FieldText(version, FileDescription)},
  };
}

} // namespace

Result<std::vector<int32_t>> BuildScanReport(const ScanReportSources& sources,
                                             ReportWriter& writer) {
  // The scan result is read before anything is added, so a failed read leaves the caller's
  // document as it was.
  const Result<std::vector<ScanItem>> items = ReadScanResult(sources.scanResultPath);
  if (!items)
    return items.status();

  AttributeMap essentials;
  CollectModuleVersions(essentials, sources.machineUuid, sources.systemDirectory,
                        sources.moduleDirectory);
  writer.AddElement("Essentials", essentials);
  writer.AddElement("UserInfo", {{"uuid", WideToNarrow(sources.machineUuid)}});

  std::vector<int32_t> newIds;
  for (const ScanItem& item : *items) {
    // Sorted, so each look-up stays cheap when many thousands were reported.
    if (std::ranges::binary_search(sources.reportedIds, item.id))
      continue;
    writer.AddElement("Item", ItemAttributes(item));
    // An ID that occurs twice in the file is pushed twice, since the search only consults earlier
    // reports.
    newIds.push_back(item.id);
  }
  return newIds;
}

} // namespace quillmark
