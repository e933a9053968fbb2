#include "producers/InstallProducer.h"

#include "component/ProcessState.h"
#include "jobs/JobFile.h"
#include "platform/CancellationToken.h"
#include "platform/FileListing.h"
#include "platform/LongPath.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

bool ReadFlag(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
  return GetPrivateProfileIntW(section, key, 0, file.c_str()) != 0;
}

bool WriteFlag(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
  return WritePrivateProfileStringW(section, key, L"1", file.c_str()) != FALSE;
}

} // namespace

int32_t InstallProducer::Produce(uint32_t pass) {
  if (pass != 2)
    return 1;

  // Any Install or Uninstall job, pending or completed, means this load of the
  // module has nothing to add.
  std::vector<std::wstring> names;
  ListMatchingFiles(JobDirectory(), L"install", names);
  if (!names.empty())
    return 0;

  // The profile functions cannot reach a record in a long directory: read
  // there, every flag would look unset and queue a report already made.
  const std::wstring record = ModuleDirectory() + L"RecordConfig.ini";
  if (!FitsProfileFunctions(record))
    return 1;
  const bool pymChosen = ReadFlag(L"PymInstall", L"choosed", record);
  const bool pymQueued = ReadFlag(L"PymInstall", L"success", record);
  const bool talQueued = ReadFlag(L"TalInstall", L"success", record);
  const bool reportPym = pymChosen && !pymQueued;
  const bool reportTal = !talQueued;
  if (!reportPym && !reportTal)
    return 0;

  // The job file and the marks in the record belong together: a stopped
  // worker writes neither. The job file is complete before the record says
  // its products are queued.
  DWORD written = ERROR_CANCELLED;
  RunSideEffect([&] {
    written = WriteJobFile(L"Install", [&](const std::wstring& draft) -> DWORD {
      if (!FitsProfileFunctions(draft))
        return ERROR_FILENAME_EXCED_RANGE;
      if ((reportPym && !WriteFlag(L"Pym", L"Installed", draft)) ||
          (reportTal && !WriteFlag(L"Tal", L"Installed", draft)))
        return ERROR_WRITE_FAULT;
      return ERROR_SUCCESS;
    });
    if (written != ERROR_SUCCESS)
      return;
    if (reportPym)
      WriteFlag(L"PymInstall", L"success", record);
    if (reportTal)
      WriteFlag(L"TalInstall", L"success", record);
  });
  return written == ERROR_SUCCESS ? 0 : 1;
}
