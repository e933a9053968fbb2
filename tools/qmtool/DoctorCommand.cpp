/*
 * Runs `qmtool doctor`. It parses the arguments and asks makeProbes for the probes of the given
 * module folder. It then runs a fixed list of checks, several of which share one JobStore on the
 * folder's ReportJobs, and prints them as text or JSON. The exit status comes from the worst level
 * found. ProductProbes supplies the real network, registry and sibling-component probes; the
 * overload taking makeProbes and a clock lets them be replaced. The overall level is a max over
 * check levels, so it relies on CheckLevel ordering Ok below Warn below Fail.
 */
#include "tools/qmtool/DoctorCommand.h"

#include "ReportServer.h"
#include "diagnostics/InstallRecordCheck.h"
#include "diagnostics/InstallationChecks.h"
#include "diagnostics/MachineIdentifierCheck.h"
#include "diagnostics/ReportingCheck.h"
#include "diagnostics/ServerReachability.h"
#include "diagnostics/SiblingCheck.h"
#include "jobs/JobStore.h"
#include "tools/qmtool/ModuleFolder.h"

#include <algorithm>
#include <string_view>

using namespace quillmark;

namespace {

// kSomeFail and kUsageError are both 2, so the exit status alone cannot tell a failing check from
// a bad command line.
constexpr int kAllOk = 0;
constexpr int kSomeWarn = 1;
constexpr int kSomeFail = 2;
constexpr int kUsageError = 2;

constexpr std::wstring_view kUsage =
    L"usage: qmtool doctor [--json] MODULEDIR\n"
    L"  Checks the installation whose host is in MODULEDIR the way the component\n"
    L"  would: its job directory and queue, the report server, the components\n"
    L"  beside the host, the machine identifier, the files the reports are made\n"
    L"  from and the last deliveries. One line per check: ok, warn or fail, what\n"
    L"  was found and, for warn and fail, what to do. --json prints the same as\n"
    L"  one JSON document. Changes nothing and sends no report.\n"
    L"  Exit status: 0 every check ok, 1 a check warns, 2 a check fails or bad\n"
    L"  command line.\n";

// Falls back to "fail" for a value outside the three named levels, so an unexpected level never
// prints as healthy.
const wchar_t* LevelName(CheckLevel level) {
  switch (level) {
  case CheckLevel::Ok:
    return L"ok";
  case CheckLevel::Warn:
    return L"warn";
  case CheckLevel::Fail:
    return L"fail";
  }
  return L"fail";
}

std::wstring JsonString(const std::wstring& text) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      quoted += L'\\';
      quoted += c;
    } else if (c < 0x20) {
      constexpr wchar_t kHex[] = L"0123456789abcdef";
      quoted += L"\\u00";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + L"\"";
}

void PrintText(std::wostream& out, const std::vector<CheckResult>& checks, CheckLevel overall) {
  for (const CheckResult& check : checks) {
    std::wstring level = LevelName(check.level);
    // Pads the level name to six characters so the check names line up: "ok" gets four spaces,
    // "warn" two; the advice line's six-space indent matches.
    level.resize(6, L' ');
    out << level << check.name << L": " << check.found << L"\n";
    if (!check.advice.empty())
      out << L"      what to do: " << check.advice << L"\n";
  }
  out << L"result: " << LevelName(overall) << L"\n";
}

void PrintJson(std::wostream& out, const std::wstring& moduleDirectory,
               const std::vector<CheckResult>& checks, CheckLevel overall) {
  // Every check is written with all four fields, so a check without advice has "advice":"" rather
  // than no key.
  out << L"{\"moduleDirectory\":" << JsonString(moduleDirectory) << L",\"checks\":[";
  for (size_t i = 0; i < checks.size(); ++i) {
    const CheckResult& check = checks[i];
    // A comma goes before every element but the first, keeping the array valid for any number of
    // checks, including none.
    out << (i ? L"," : L"") << L"{\"name\":" << JsonString(check.name) << L",\"level\":\""
        << LevelName(check.level) << L"\",\"found\":" << JsonString(check.found) << L",\"advice\":"
        << JsonString(check.advice) << L"}";
  }
  out << L"],\"result\":\"" << LevelName(overall) << L"\"}\n";
}

} // namespace

std::wstring_view DoctorUsage() {
  return kUsage;
}

DoctorProbes ProductProbes(const std::wstring& moduleDirectory) {
  DoctorProbes probes;
  // The server the DLL beside the host reports to, as the registry leaves it;
  // this build's own when the DLL does not say.
  probes.reportServer = [moduleDirectory] {
    const std::optional<ReportingSettings> settings = EffectiveReportingSettings(moduleDirectory);
    return CheckReportServer(settings
                                 ? settings->server
                                 : ReportServer{ReportServerHost, ReportServerPort,
                                                ReportServerSecure, PinList(ReportServerPins)});
  };
  probes.reporting = [moduleDirectory] { return CheckReporting(moduleDirectory); };
  probes.uploadComponent = [moduleDirectory] { return CheckUploadComponent(moduleDirectory); };
  probes.antivirusComponent = [moduleDirectory] {
    return CheckAntivirusComponent(moduleDirectory);
  };
  probes.machineIdentifier = [] { return CheckMachineIdentifier(); };
  return probes;
}

std::vector<CheckResult> RunDoctorChecks(const std::wstring& moduleDirectory,
                                         const DoctorProbes& probes, const Clock& clock) {
  // The store is built on ReportJobs beneath the folder, so moduleDirectory must already end in a
  // backslash. The job, queue, scan-result, state-file and last-delivery checks all read through
  // this one store.
  const JobStore store(moduleDirectory + L"ReportJobs\\", clock);
  // The elements of a braced list are evaluated left to right, so the checks also run in the order
  // they are printed; the reporting probe runs first.
  return {probes.reporting(),
          CheckJobDirectory(store),
          CheckQueue(store),
          probes.reportServer(),
          probes.uploadComponent(),
          probes.antivirusComponent(),
          probes.machineIdentifier(),
          CheckInstallRecord(moduleDirectory),
          CheckScanResult(moduleDirectory, store),
          CheckStateFiles(store),
          CheckLastDelivery(store)};
}

int RunDoctorCommand(const std::vector<std::wstring>& args, std::wostream& out,
                     std::wostream& err) {
  return RunDoctorCommand(args, out, err, ProductProbes, SystemClock());
}

int RunDoctorCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err,
                     const std::function<DoctorProbes(const std::wstring&)>& makeProbes,
                     const Clock& clock) {
  bool json = false;
  std::wstring folder;
  for (const std::wstring& arg : args) {
    if (arg == L"--help" || arg == L"-h") {
      out << kUsage;
      return kAllOk;
    }
    // A second --json, a second folder, an empty argument or anything starting with "--" other
    // than --json or --help is a usage error; help anywhere wins and returns 0.
    if (arg == L"--json" && !json) {
      json = true;
    } else if (folder.empty() && !arg.empty() && !arg.starts_with(L"--")) {
      folder = arg;
    } else {
      err << kUsage;
      return kUsageError;
    }
  }
  if (folder.empty()) {
    err << kUsage;
    return kUsageError;
  }
  const std::wstring moduleDirectory = ModuleFolderArgument(folder);
  const std::vector<CheckResult> checks =
      RunDoctorChecks(moduleDirectory, makeProbes(moduleDirectory), clock);
  CheckLevel overall = CheckLevel::Ok;
  // E.g. ok, warn, ok gives warn and exit 1; a single fail anywhere gives 2.
  for (const CheckResult& check : checks)
    overall = std::max(overall, check.level);
  if (json)
    PrintJson(out, moduleDirectory, checks, overall);
  else
    PrintText(out, checks, overall);
  switch (overall) {
  case CheckLevel::Ok:
    return kAllOk;
  case CheckLevel::Warn:
    return kSomeWarn;
  case CheckLevel::Fail:
    return kSomeFail;
  }
  return kSomeFail;
}
