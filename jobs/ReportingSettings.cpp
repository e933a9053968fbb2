#include "jobs/ReportingSettings.h"

#include "platform/MachineGuid.h"

#include <utility>

namespace quillmark {

namespace {

// Longer than any "https://host:port".
constexpr DWORD kServerCapacity = 300;

std::wstring Where(HKEY root, const std::wstring& subKey, const wchar_t* value) {
  const wchar_t* rootName = root == HKEY_LOCAL_MACHINE  ? L"HKLM"
                            : root == HKEY_CURRENT_USER ? L"HKCU"
                                                        : L"HKEY";
  return std::wstring(rootName) + L"\\" + subKey + L"\\" + value;
}

} // namespace

const wchar_t* SourceName(SettingSource source) {
  switch (source) {
  case SettingSource::Policy:
    return L"machine policy";
  case SettingSource::Setting:
    return L"product setting";
  case SettingSource::Build:
    return L"build default";
  }
  return L"";
}

StoredSettings ReadStoredSettings(HKEY root, const std::wstring& subKey) {
  StoredSettings stored;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | kMachineGuidView, &opened) !=
      ERROR_SUCCESS)
    return stored;
  const ScopedRegistryKey key(opened);

  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LSTATUS read = RegQueryValueExW(key.get(), kReportingEnabledValue, nullptr, &type,
                                        reinterpret_cast<BYTE*>(&value), &size);
  if (read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) && value <= 1)
    stored.enabled = value == 1;
  else if (read != ERROR_FILE_NOT_FOUND)
    stored.problems.push_back(Where(root, subKey, kReportingEnabledValue) +
                              L" is not a REG_DWORD of 0 or 1");

  std::wstring text;
  const Status server = ReadRegistryString(key.get(), kReportServerValue, text, kServerCapacity);
  if (server.ok())
    stored.server = ParseReportServer(text);
  if (server.error() != ERROR_FILE_NOT_FOUND && !stored.server)
    stored.problems.push_back(Where(root, subKey, kReportServerValue) +
                              L" is not http://host[:port] or https://host[:port]");
  return stored;
}

ReportingSettings ResolveReportingSettings(const StoredSettings& policy,
                                           const StoredSettings& setting, bool builtEnabled,
                                           const ReportServer& builtServer) {
  ReportingSettings settings;
  settings.enabled = builtEnabled;
  settings.server = builtServer;
  for (const auto& [stored, source] :
       {std::pair{&setting, SettingSource::Setting}, std::pair{&policy, SettingSource::Policy}}) {
    if (stored->enabled) {
      settings.enabled = *stored->enabled;
      settings.enabledFrom = source;
    }
    if (stored->server) {
      settings.server = *stored->server;
      settings.serverFrom = source;
    }
  }
  settings.problems = policy.problems;
  settings.problems.insert(settings.problems.end(), setting.problems.begin(),
                           setting.problems.end());
  return settings;
}

ReportingSettings ReportingSwitch::Current() const {
  return ResolveReportingSettings(ReadStoredSettings(keys_.root, keys_.policy),
                                  ReadStoredSettings(keys_.root, keys_.setting), builtEnabled_,
                                  builtServer_);
}

} // namespace quillmark
