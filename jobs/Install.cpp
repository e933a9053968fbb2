#include "jobs/Install.h"

#include "jobs/JobContext.h"
#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"
#include "platform/LongPath.h"

#include <windows.h>

#include <iterator>

namespace quillmark {

namespace Jobs {

namespace {

// One product's section of the job file.
struct Product {
  const wchar_t* section;
  ReportCode code;
  UINT installedByDefault;
};

// Sent in this order. A job file without a "Tal" section reports Tal; one
// without a "Pym" section does not report Pym.
constexpr Product kProducts[] = {
    {L"Tal", ReportCode::TalInstall, 1},
    {L"Pym", ReportCode::PymInstall, 0},
};
static_assert(std::size(kProducts) == 2);

bool IsDue(const Product& product, const std::wstring& file) {
  const wchar_t* path = file.c_str();
  const UINT installed =
      GetPrivateProfileIntW(product.section, L"Installed", product.installedByDefault, path);
  const UINT reported = GetPrivateProfileIntW(product.section, L"Reported", 0, path);
  return installed != 0 && reported == 0;
}

} // namespace

Status Install::Execute(JobContext& context) {
  // The ini functions take neither long paths nor the "\\?\" form; the marks
  // are saved through a draft, whose name is the longer one. Without them
  // nothing could be marked, and every run would send again.
  if (!FitsProfileFunctions(DraftPath(file().path())))
    return Status(ERROR_FILENAME_EXCED_RANGE);
  // Reading a vanished file would report Tal by default, and writing
  // "Reported" would bring the job back: without its file it has nothing to do.
  if (const Status looked = FileAttributes(file().path()).status(); !looked.ok())
    return IsNotFound(looked.error()) ? Status() : looked;

  Status failure;
  for (const Product& product : kProducts) {
    if (!IsDue(product, file().path()))
      continue;
    if (!context.delivered.Contains(file().path(), product.section)) {
      if (context.cancel.IsCancelled())
        return Status(ERROR_CANCELLED);
      const Status sent = context.sender.Send(
          ReportPath(product.code, context.machineUuid, file().timeStampText()));
      if (!sent.ok()) {
        failure = sent;
        continue;
      }
      context.delivered.Add(file().path(), product.section);
    }
    // Rewritten through a copy: a host ended during the write must not leave
    // the file empty, which would lose the products not yet sent.
    const Status marked =
        ReplaceProfileString(file().path(), product.section, L"Reported", L"1", context.cancel);
    if (marked.ok())
      context.delivered.Remove(file().path(), product.section);
    else
      failure = marked;
  }

  // Pending while the file still shows a product to report that is not
  // marked: the next run sends only those not sent yet, so no report is lost
  // to a failed send and none is repeated for a failed mark.
  for (const Product& product : kProducts) {
    if (IsDue(product, file().path()))
      return failure.ok() ? Status(ERROR_RETRY) : failure;
  }
  return Status();
}

} // namespace Jobs

} // namespace quillmark
