/*
 * Works out the reporting settings the DLL beside the host would run with. Its built-in server,
 * pins and default come from its version resource, and ReportingSwitch lays the registry's policy
 * and setting at `keys` over them. CheckReporting turns the result into one finding, warning when
 * the settings list ignored values.
 */
#include "diagnostics/ReportingCheck.h"

#include "platform/FailureTrace.h"
#include "platform/FileVersion.h"

namespace quillmark {

namespace {

constexpr wchar_t kCheckName[] = L"reporting";
constexpr wchar_t kComponentFile[] = L"Quillmark.dll";

} // namespace

// Both version strings must read, the server must parse and the default must be exactly "on" or
// "off", or the result is nothing; the pins string is optional and left unset when absent.
std::optional<ReportingSettings> EffectiveReportingSettings(const std::wstring& moduleDirectory,
                                                            const SettingsKeys& keys) {
  const std::wstring dll = moduleDirectory + kComponentFile;
  std::wstring serverText;
  std::wstring defaultText;
  if (!GetFileVersionString(dll, L"ReportServer", serverText).ok() ||
      !GetFileVersionString(dll, L"ReportingDefault", defaultText).ok())
    return std::nullopt;
  // A server text that ParseReportServer rejects ends the search just as a missing one does.
  std::optional<ReportServer> built = ParseReportServer(serverText);
  if (!built || (defaultText != L"on" && defaultText != L"off"))
    return std::nullopt;
  // The pins belong to the built-in server alone.
  if (std::wstring pins; GetFileVersionString(dll, L"ReportServerPins", pins).ok())
    built->publicKeyPins = PinList(pins);
  // Yields whether reporting is on and the server, each with its source, and any problems, all as
  // used below.
  return ReportingSwitch(keys, defaultText == L"on", *built).Current();
}

CheckResult CheckReporting(const std::wstring& moduleDirectory, const SettingsKeys& keys) {
  const std::optional<ReportingSettings> settings =
      EffectiveReportingSettings(moduleDirectory, keys);
  if (!settings)
    return CheckFail(kCheckName,
                     std::wstring(kComponentFile) +
                         L" beside the host does not name its built-in report server",
                     L"Install the component's own DLL beside the host: this one is missing, "
                     L"damaged or of a build that does not say where it reports.");
  std::wstring found = std::wstring(settings->enabled ? L"on" : L"off") + L" (" +
                       SourceName(settings->enabledFrom) + L")";
  if (!settings->enabled)
    found += L": nothing is sent or handed over, and nothing waits to be";
  found += L"; report server " + ReportServerText(settings->server) + L" (" +
           SourceName(settings->serverFrom) + L"), " +
           (settings->server.secure
                ? L"over TLS"
                : L"plain HTTP: the machine identifier travels unencrypted in the request");
  // Any problem makes a warning, even when reporting is off.
  if (settings->problems.empty())
    return CheckOk(kCheckName, found);
  std::wstring problems;
  for (const std::wstring& problem : settings->problems)
    problems += (problems.empty() ? L"" : L"; ") + problem;
  return CheckWarn(kCheckName, found + L"; ignored: " + problems,
                   L"Correct or delete the ignored values: ReportingEnabled is a REG_DWORD of 0 "
                   L"or 1, ReportServer is http://host[:port] or https://host[:port] and nothing "
                   L"else. Until then the next source decides (policy, then the product's "
                   L"setting, then the build).");
}

} // namespace quillmark
