/*
 * Reports which installation reports the record beside the component marks as due. It reads the
 * record through the producer's own ReadInstallRecord, so the finding matches what the component
 * does. Only a path too long for the ini functions gives a warning; every other outcome is Ok.
 */
#include "diagnostics/InstallRecordCheck.h"

#include "platform/LongPath.h"
#include "producers/InstallProducer.h"

#include <windows.h>

namespace quillmark {

CheckResult CheckInstallRecord(const std::wstring& moduleDirectory) {
  const wchar_t* name = L"installation record";
  const std::wstring record = moduleDirectory + L"RecordConfig.ini";
  if (!FitsProfileFunctions(record))
    return CheckWarn(name, record + L" is too long a path for the ini functions",
                     L"install the product in a shorter folder: installation reports are not "
                     L"made there");
  const InstallReportsDue due = ReadInstallRecord(record);
  std::wstring found = record;
  // A missing record reads the same as an empty one, so only this attributes query tells the two
  // apart.
  if (GetFileAttributesW(record.c_str()) == INVALID_FILE_ATTRIBUTES)
    found += L" is missing, read as empty";
  found += due.pym ? L": Pym's installation report is due" : L": Pym's is not due";
  found += due.tal ? L", Tal's is due" : L", Tal's is not due";
  return CheckOk(name, found + L" (made once per load of the component)");
}

} // namespace quillmark
