// Whether reports may leave the machine, and where they go: the
// administrator's policy, then the product's own setting, then the build.
// Read from the registry each time it is asked, so a change reaches every
// running host without a restart.
#pragma once

#include "jobs/ReportRequest.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

inline constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Quillmark";
inline constexpr wchar_t kSettingKey[] = L"SOFTWARE\\Quillmark";
inline constexpr wchar_t kReportingEnabledValue[] = L"ReportingEnabled";
inline constexpr wchar_t kReportServerValue[] = L"ReportServer";

// Where a setting was decided.
enum class SettingSource { Policy, Setting, Build };
const wchar_t* SourceName(SettingSource source);

// The keys the settings are read from, in the 32-bit registry view (as the
// machine identifier is, so both builds agree).
struct SettingsKeys {
  HKEY root = HKEY_LOCAL_MACHINE;
  std::wstring policy = kPolicyKey;
  std::wstring setting = kSettingKey;
};

// What one key holds. A value that is there but malformed is left out and
// named in `problems`.
struct StoredSettings {
  std::optional<bool> enabled;
  std::optional<ReportServer> server;
  std::vector<std::wstring> problems;
};
StoredSettings ReadStoredSettings(HKEY root, const std::wstring& subKey);

struct ReportingSettings {
  bool enabled = true;
  SettingSource enabledFrom = SettingSource::Build;
  ReportServer server;
  SettingSource serverFrom = SettingSource::Build;
  // The malformed values that were passed over, each with its key.
  std::vector<std::wstring> problems;
};

// The policy wins over the setting, the setting over the build.
ReportingSettings ResolveReportingSettings(const StoredSettings& policy,
                                           const StoredSettings& setting, bool builtEnabled,
                                           const ReportServer& builtServer);

// Answers, at the moment it is asked, whether reports may leave and where to.
class ReportingSwitch {
public:
  ReportingSwitch(SettingsKeys keys, bool builtEnabled, ReportServer builtServer)
      : keys_(std::move(keys)), builtEnabled_(builtEnabled), builtServer_(std::move(builtServer)) {}

  ReportingSettings Current() const;
  bool On() const { return Current().enabled; }

private:
  SettingsKeys keys_;
  bool builtEnabled_;
  ReportServer builtServer_;
};

} // namespace quillmark
