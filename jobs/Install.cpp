#include "jobs/Install.h"

#include "component/CancellationToken.h"
#include "component/MachineIdentifier.h"
#include "jobs/ReportRequest.h"
#include "platform/DraftFiles.h"

#include <windows.h>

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

bool IsDue(const Product& product, const std::wstring& file) {
  const wchar_t* path = file.c_str();
  const UINT installed =
      GetPrivateProfileIntW(product.section, L"Installed", product.installedByDefault, path);
  const UINT reported = GetPrivateProfileIntW(product.section, L"Reported", 0, path);
  return installed != 0 && reported == 0;
}

} // namespace

int32_t Install::Execute(int) {
  // Reading a vanished file would report Tal by default, and writing
  // "Reported" would bring the job back: without its file it has nothing to do.
  if (GetFileAttributesW(filePath.c_str()) == INVALID_FILE_ATTRIBUTES)
    return 0;

  DWORD failure = ERROR_SUCCESS;
  for (const Product& product : kProducts) {
    if (!IsDue(product, filePath))
      continue;
    if (WorkerCancelled())
      return 1;
    const DWORD sent = SendReport(ReportPath(product.code, MachineUuid(), timeStampText));
    if (sent != ERROR_SUCCESS) {
      failure = sent;
      continue;
    }
    // Rewritten through a copy: a host ended during the write must not leave
    // the file empty, which would lose the products not yet sent.
    RunSideEffect([&] { ReplaceProfileString(filePath, product.section, L"Reported", L"1"); });
  }

  // Pending while the file still shows a product to report that is not
  // reported: the next run sends only those, so no report is lost to a failed
  // send.
  for (const Product& product : kProducts) {
    if (IsDue(product, filePath)) {
      if (failure != ERROR_SUCCESS)
        SetLastError(failure);
      return 1;
    }
  }
  return 0;
}

int64_t Install::ParseTime(const std::wstring&) {
  timeValue = 0;
  return 0;
}

} // namespace Jobs
