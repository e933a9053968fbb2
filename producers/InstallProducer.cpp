#include "producers/InstallProducer.h"

#include "platform/LongPath.h"
#include "platform/Status.h"

#include <windows.h>

#include <string>
#include <vector>

namespace quillmark {

namespace {

bool ReadFlag(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
  return GetPrivateProfileIntW(section, key, 0, file.c_str()) != 0;
}

Status WriteFlag(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
  return WritePrivateProfileStringW(section, key, L"1", file.c_str()) ? Status()
                                                                      : Status::LastError();
}

} // namespace

InstallReportsDue ReadInstallRecord(const std::wstring& recordPath) {
  const bool pymChosen = ReadFlag(L"PymInstall", L"choosed", recordPath);
  const bool pymQueued = ReadFlag(L"PymInstall", L"success", recordPath);
  const bool talQueued = ReadFlag(L"TalInstall", L"success", recordPath);
  return {pymChosen && !pymQueued, !talQueued};
}

ProducerResult InstallProducer::Produce(uint32_t pass, const ProducerContext& context) {
  if (pass != 2)
    return ProducerResult::Keep;

  // Any Install or Uninstall job, pending or completed, means this load of the
  // module has nothing to add.
  std::vector<std::wstring> names;
  static_cast<void>(context.store.List(L"install", names));
  if (!names.empty())
    return ProducerResult::Finished;

  // The profile functions cannot reach a record in a long directory: read
  // there, every flag would look unset and queue a report already made.
  const std::wstring record = context.moduleDirectory + L"RecordConfig.ini";
  if (!FitsProfileFunctions(record))
    return ProducerResult::Keep;
  const InstallReportsDue due = ReadInstallRecord(record);
  const bool reportPym = due.pym;
  const bool reportTal = due.tal;
  if (!reportPym && !reportTal)
    return ProducerResult::Finished;

  // The job file and the marks in the record belong together: a stopped
  // worker writes neither. The job file is complete before the record says
  // its products are queued. Only its rename into place waits for Stop's
  // guard: once it is there, the marks follow it.
  const Status written = context.store.Create(
      L"Install",
      [&](const std::wstring& draft) {
        if (!FitsProfileFunctions(draft))
          return Status(ERROR_FILENAME_EXCED_RANGE);
        if (reportPym)
          if (const Status flagged = WriteFlag(L"Pym", L"Installed", draft); !flagged.ok())
            return flagged;
        if (reportTal)
          return WriteFlag(L"Tal", L"Installed", draft);
        return Status();
      },
      nullptr, context.cancel);
  if (written.ok()) {
    // A mark that cannot be saved only means the report is queued once more
    // by a later load of the module.
    if (reportPym)
      static_cast<void>(WriteFlag(L"PymInstall", L"success", record));
    if (reportTal)
      static_cast<void>(WriteFlag(L"TalInstall", L"success", record));
  }
  return written.ok() ? ProducerResult::Finished : ProducerResult::Keep;
}

} // namespace quillmark
