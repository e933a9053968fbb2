// The machine profile that the UserProfile job reports, the save file that
// keeps the values last reported, and the rules that decide what changed.
#pragma once

#include "jobs/OsVersionText.h"
#include "platform/SystemEventLog.h"

#include "platform/Status.h"

#include <windows.h>

#include <string>

namespace quillmark {

inline constexpr wchar_t kProfileSection[] = L"PROFILE";
inline constexpr wchar_t kUserProfileSaveFile[] = L"userProfileSave";
inline constexpr wchar_t kUuidKey[] = L"UUID";

// Registry and ini values are read into buffers of this many characters: a
// longer start page reads as empty, and longer ini values are cut.
inline constexpr DWORD kProfileValueCapacity = 260;

// Boot durations that differ by no more than this many whole seconds are the
// same.
inline constexpr double kBootTimeTolerance = 5.0;

struct UserProfileValues {
  std::wstring startPage;
  std::wstring osVersion;
  std::wstring avSoftware;
  std::wstring installProducer;
  std::wstring installMain;
  std::wstring installSlave;
  std::wstring bootTime;
};

struct UserProfileChanges {
  bool startPage = false;
  bool osVersion = false;
  bool avSoftware = false;
  // The three installation keys are reported together.
  bool installInfo = false;
  bool bootTime = false;

  bool Any() const { return startPage || osVersion || avSoftware || installInfo || bootTime; }
};

// One value as the save file and the job file name it, in the order both
// are written.
struct ProfileEntry {
  const wchar_t* key;
  std::wstring UserProfileValues::*value;
  bool UserProfileChanges::*changed;
};

// clang-format off
inline constexpr ProfileEntry kProfileEntries[] = {
    {L"IE_STARTPAGE", &UserProfileValues::startPage, &UserProfileChanges::startPage},
    {L"OS_VERSION", &UserProfileValues::osVersion, &UserProfileChanges::osVersion},
    {L"AV_SOFTWARE", &UserProfileValues::avSoftware, &UserProfileChanges::avSoftware},
    {L"TalInfo_Producer", &UserProfileValues::installProducer, &UserProfileChanges::installInfo},
    {L"TalInfo_Main", &UserProfileValues::installMain, &UserProfileChanges::installInfo},
    {L"TalInfo_Slave", &UserProfileValues::installSlave, &UserProfileChanges::installInfo},
    {L"TIME_SPENT_ON_BOOT", &UserProfileValues::bootTime, &UserProfileChanges::bootTime},
};
// clang-format on

// Where the values that the system keeps are read from: the real sources,
// or a test's own.
struct ProfileSources {
  OsVersionReader readOsVersion = GetOsVersionText;
  EventLogOpener openEventLog = OpenSystemEventLog;
};

// The values of this machine now. The installation record comes from
// "RecordConfig.ini" in `moduleDirectory` (which ends in a backslash). When
// the OS version cannot be read, it is `lastOsVersion`.
UserProfileValues CollectUserProfile(const std::wstring& moduleDirectory,
                                     const std::wstring& lastOsVersion = {},
                                     const ProfileSources& sources = {});

// The values last reported, as kept in the save file; missing keys are empty.
UserProfileValues ReadSavedProfile(const std::wstring& saveFilePath);

// Texts are compared ignoring the case of A to Z only; boot durations by
// their difference in whole seconds.
UserProfileChanges CompareProfiles(const UserProfileValues& current,
                                   const UserProfileValues& saved);

// Writes the machine identifier and the changed values into the PROFILE
// section of the job file, in place of what the section held. Every value is
// written; the first failure is the result.
Status WriteProfileSection(const std::wstring& jobFilePath, const std::wstring& machineUuid,
                           const UserProfileValues& values, const UserProfileChanges& changes);

// Stores all values in the save file as the new reference. Every value is
// written; the first failure is the result.
Status WriteSavedProfile(const std::wstring& saveFilePath, const UserProfileValues& values);

// Stores all values in `draftPath`, a copy of the save file or, when there is
// none, a new UTF-16 file, which keeps text outside the ANSI code page. Read
// back, the draft gives the values as the save file will keep them.
Status WriteSaveFileDraft(const std::wstring& saveFilePath, const std::wstring& draftPath,
                          const UserProfileValues& values);

// Seconds with three decimals and a decimal point: 37.000.
std::wstring FormatBootTime(float seconds);

} // namespace quillmark
