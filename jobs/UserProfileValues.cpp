#include "jobs/UserProfileValues.h"

#include "jobs/AntivirusName.h"
#include "platform/AsciiCase.h"
#include "platform/BootDuration.h"
#include "platform/Clock.h"
#include "platform/FileOperations.h"
#include "platform/LongPath.h"
#include "platform/NumberText.h"
#include "platform/ScopedHandle.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

namespace quillmark {

namespace {

constexpr wchar_t kInstallSection[] = L"InstallInfomation";

// The stored text up to its first null, read into a zero-filled buffer of
// kProfileValueCapacity characters: a value written without its terminator
// still reads whole. Empty when the value is missing, longer than the buffer
// or not a string: the bytes of a number or of binary data are no start page.
std::wstring ReadStartPage() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\Main", 0, KEY_READ,
                    &opened) != ERROR_SUCCESS)
    return {};
  const ScopedRegistryKey key(opened);
  std::wstring text(kProfileValueCapacity, L'\0');
  DWORD bytes = kProfileValueCapacity * sizeof(wchar_t);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key.get(), L"Start Page", nullptr, &type,
                       reinterpret_cast<BYTE*>(text.data()), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  // What follows an embedded null would never reach the ini files, and
  // would then differ from the saved value on every run.
  text.resize(std::min(text.find(L'\0'), text.size()));
  return text;
}

std::wstring ReadIniValue(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
  std::wstring text(kProfileValueCapacity, L'\0');
  const DWORD length =
      GetPrivateProfileStringW(section, key, L"", text.data(), kProfileValueCapacity, path.c_str());
  text.resize(length);
  return text;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  return EqualIgnoringAsciiCase(std::wstring_view(a), std::wstring_view(b));
}

// The leading decimal number of each text (0 when there is none), compared
// in whole seconds cut toward zero: 5.9 s apart is no change, 6 s is. A
// saved text that gives no comparable number counts as changed.
bool BootTimeDiffers(const std::wstring& current, const std::wstring& saved) {
  const double difference = LeadingDecimal(saved) - LeadingDecimal(current);
  return !(std::fabs(std::trunc(difference)) <= kBootTimeTolerance);
}

} // namespace

UserProfileValues CollectUserProfile(const std::wstring& moduleDirectory,
                                     const std::wstring& lastOsVersion,
                                     const ProfileSources& sources) {
  UserProfileValues values;
  values.startPage = ReadStartPage();
  values.osVersion = sources.readOsVersion().value_or(lastOsVersion);
  values.avSoftware = GetAntivirusName();
  const std::wstring config = moduleDirectory + L"RecordConfig.ini";
  values.installProducer = ReadIniValue(config, kInstallSection, L"Producer");
  values.installMain = ReadIniValue(config, kInstallSection, L"Main");
  values.installSlave = ReadIniValue(config, kInstallSection, L"Slave");
  values.bootTime = FormatBootTime(GetBootDuration(sources.openEventLog));
  return values;
}

UserProfileValues ReadSavedProfile(const std::wstring& saveFilePath) {
  UserProfileValues saved;
  for (const ProfileEntry& entry : kProfileEntries)
    saved.*entry.value = ReadIniValue(saveFilePath, kProfileSection, entry.key);
  return saved;
}

UserProfileChanges CompareProfiles(const UserProfileValues& current,
                                   const UserProfileValues& saved) {
  UserProfileChanges changes;
  changes.startPage = !SameText(current.startPage, saved.startPage);
  changes.osVersion = !SameText(current.osVersion, saved.osVersion);
  changes.avSoftware = !SameText(current.avSoftware, saved.avSoftware);
  changes.installInfo = !SameText(current.installProducer, saved.installProducer) ||
                        !SameText(current.installMain, saved.installMain) ||
                        !SameText(current.installSlave, saved.installSlave);
  changes.bootTime = BootTimeDiffers(current.bootTime, saved.bootTime);
  return changes;
}

namespace {

// Writes `key` = `value` into the PROFILE section of `path`; keeps the first
// failure in `result`.
void WriteProfileValue(const std::wstring& path, const wchar_t* key, const std::wstring& value,
                       Status& result) {
  if (!WritePrivateProfileStringW(kProfileSection, key, value.c_str(), path.c_str()) && result.ok())
    result = Status::LastError();
}

} // namespace

Status WriteProfileSection(const std::wstring& jobFilePath, const std::wstring& machineUuid,
                           const UserProfileValues& values, const UserProfileChanges& changes) {
  Status result;
  if (!WritePrivateProfileStringW(kProfileSection, nullptr, nullptr, jobFilePath.c_str()))
    result = Status::LastError();
  WriteProfileValue(jobFilePath, kUuidKey, machineUuid, result);
  for (const ProfileEntry& entry : kProfileEntries) {
    if (changes.*entry.changed)
      WriteProfileValue(jobFilePath, entry.key, values.*entry.value, result);
  }
  return result;
}

Status WriteSavedProfile(const std::wstring& saveFilePath, const UserProfileValues& values) {
  Status result;
  for (const ProfileEntry& entry : kProfileEntries)
    WriteProfileValue(saveFilePath, entry.key, values.*entry.value, result);
  return result;
}

Status WriteSaveFileDraft(const std::wstring& saveFilePath, const std::wstring& draftPath,
                          const UserProfileValues& values) {
  if (const Status copied = CopyFileContent(saveFilePath, draftPath); !copied.ok()) {
    if (copied.error() != ERROR_FILE_NOT_FOUND)
      return copied;
    // The ini functions write a file that starts with this byte-order mark in
    // UTF-16, and any other new file in the ANSI code page.
    const ScopedFileHandle file(CreateFileW(MakeLongPath(draftPath).c_str(), GENERIC_WRITE, 0,
                                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
    constexpr char kUtf16Mark[] = {'\xFF', '\xFE'};
    DWORD written = 0;
    if (!file || !WriteFile(file.get(), kUtf16Mark, sizeof(kUtf16Mark), &written, nullptr))
      return Status::LastError();
    if (written != sizeof(kUtf16Mark))
      return Status(ERROR_WRITE_FAULT);
  }
  return WriteSavedProfile(draftPath, values);
}

std::wstring FormatBootTime(float seconds) {
  // Put together by hand: printf follows the host's locale, which may want a
  // decimal comma, and the stream library would add half a megabyte.
  const double thousandths = std::round(static_cast<double>(seconds) * 1000.0);
  if (!(std::fabs(thousandths) < 1e15))
    return L"0.000";
  const long long whole = static_cast<long long>(std::fabs(thousandths));
  return (thousandths < 0 ? L"-" : L"") + DecimalText(whole / 1000) + L"." +
         ZeroPadded(static_cast<unsigned>(whole % 1000), 3);
}

} // namespace quillmark
