#pragma once

#include "diagnostics/CheckResult.h"
#include "platform/Clock.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace quillmark;

// The checks of `qmtool doctor` that look beyond the installation's own
// folder: the network, the registry, the sibling components.
struct DoctorProbes {
  std::function<CheckResult()> reporting;
  std::function<CheckResult()> reportServer;
  std::function<CheckResult()> uploadComponent;
  std::function<CheckResult()> antivirusComponent;
  std::function<CheckResult()> machineIdentifier;
};

// The probes of this build for the installation in `moduleDirectory` (ends
// in a backslash): whether it reports and where to, its report server, the
// components beside its host.
DoctorProbes ProductProbes(const std::wstring& moduleDirectory);

// Every check, in the order they are printed.
std::vector<CheckResult> RunDoctorChecks(const std::wstring& moduleDirectory,
                                         const DoctorProbes& probes, const Clock& clock);

// `qmtool doctor [--json] MODULEDIR`: why reports may not be leaving an
// installation. Prints one line per check; changes nothing but a probe file
// it creates and removes at once, and sends no report. Returns 0 when every
// check is ok, 1 when one warns, 2 when one fails or the command line is wrong.
int RunDoctorCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err);

std::wstring_view DoctorUsage();

// The same with other probes and clock.
int RunDoctorCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err,
                     const std::function<DoctorProbes(const std::wstring&)>& makeProbes,
                     const Clock& clock);
