// Whether reporting is on, where that was decided, and where reports go, for
// the DLL beside the host.
#pragma once

#include "diagnostics/CheckResult.h"
#include "jobs/ReportingSettings.h"

#include <string>

namespace quillmark {

// The settings the DLL in `moduleDirectory` runs with: its own built-in
// server and default, read from its version resource, under the registry's
// policy and setting at `keys`. Nothing when the DLL does not name them.
std::optional<ReportingSettings> EffectiveReportingSettings(const std::wstring& moduleDirectory,
                                                            const SettingsKeys& keys = {});

CheckResult CheckReporting(const std::wstring& moduleDirectory, const SettingsKeys& keys = {});

} // namespace quillmark
