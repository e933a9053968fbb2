#include "tools/qmtool/ScanPreviewCommand.h"

#include "jobs/MachineUuid.h"
#include "jobs/ModuleVersions.h"
#include "jobs/ReportedIds.h"
#include "jobs/ScanReport.h"
#include "platform/MachineGuid.h"
#include "platform/ScopedHandle.h"
#include "platform/TextConversion.h"
#include "tools/qmtool/ModuleFolder.h"

#include <windows.h>

using namespace quillmark;

namespace {

constexpr int kWouldStayPending = 1;
constexpr int kUsageError = 2;

constexpr std::wstring_view kUsage =
    L"usage: qmtool scan-preview MODULEDIR\n"
    L"  Prints the report a Scan job of MODULEDIR would write now and the IDs it\n"
    L"  would report as new. Hands nothing over and changes nothing.\n"
    L"  Exit status: 0 shown, 1 a Scan job would stay pending (the scan result or\n"
    L"  the counter file cannot be read), 2 bad command line.\n";

// The stored machine identifier in its report form; empty when none is stored
// that a start would accept. Reads only.
std::wstring StoredMachineUuid() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, KEY_QUERY_VALUE | kMachineGuidView,
                    &opened) != ERROR_SUCCESS)
    return {};
  const ScopedRegistryKey key(opened);
  GUID guid{};
  if (!ReadMachineGuid(key.get(), guid).ok())
    return {};
  std::wstring uuid = GuidText(guid);
  return MakeMachineUuid(uuid).ok() ? uuid : std::wstring();
}

} // namespace

std::wstring_view ScanPreviewUsage() {
  return kUsage;
}

int RunScanPreviewCommand(const std::vector<std::wstring>& args, std::wostream& out,
                          std::wostream& err) {
  if (args.size() != 1 || args[0].empty()) {
    err << kUsage;
    return kUsageError;
  }
  const std::wstring moduleDirectory = ModuleFolderArgument(args[0]);
  const std::wstring counterPath = moduleDirectory + L"ReportJobs\\itemsReportedYet";
  ScanReportSources sources{moduleDirectory + L"ScanResult.xml",
                            SystemDirectoryWithSlash(),
                            moduleDirectory,
                            StoredMachineUuid(),
                            {}};

  out << L"scan result: " << sources.scanResultPath << L"\n";
  switch (ReadReportedIds(counterPath, sources.reportedIds)) {
  case CounterFileRead::Read:
    out << L"counter file: " << counterPath << L", " << sources.reportedIds.size()
        << L" IDs reported before\n";
    break;
  case CounterFileRead::Missing:
    out << L"counter file: " << counterPath << L", not there yet: nothing reported before\n";
    break;
  case CounterFileRead::Failed:
    err << L"qmtool: the counter file " << counterPath
        << L" cannot be read; a Scan job would stay pending\n";
    return kWouldStayPending;
  }
  out << L"machine identifier: "
      << (sources.machineUuid.empty() ? L"none stored; the first start makes one"
                                      : sources.machineUuid)
      << L"\n";

  ReportWriter writer;
  const Result<std::vector<int32_t>> newIds = BuildScanReport(sources, writer);
  if (!newIds) {
    err << L"qmtool: the scan result cannot be loaded (missing or not well-formed XML); "
           L"a Scan job would stay pending\n";
    return kWouldStayPending;
  }
  out << L"report document:\n" << NarrowToWide(writer.Text());
  out << L"new item IDs:";
  for (const int32_t id : *newIds)
    out << L" " << id;
  if (newIds->empty())
    out << L" none; the job would complete without a hand-over";
  out << L"\n";
  return 0;
}
