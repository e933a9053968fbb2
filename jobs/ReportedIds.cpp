#include "jobs/ReportedIds.h"

#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace quillmark {

CounterFileRead ReadReportedIds(const std::wstring& path, std::vector<int32_t>& ids) {
  ids.clear();
  ScopedFile file = OpenFile(path, L"r,ccs=UTF-8");
  if (!file)
    return errno == ENOENT ? CounterFileRead::Missing : CounterFileRead::Failed;
  int value = 0;
  while (std::fwscanf(file.get(), L"%i", &value) == 1)
    ids.push_back(value);
  if (std::ferror(file.get())) {
    ids.clear();
    return CounterFileRead::Failed;
  }
  std::sort(ids.begin(), ids.end());
  return CounterFileRead::Read;
}

Status WriteReportedIds(const std::wstring& path, const std::vector<int32_t>& ids) {
  // Written beside the file and moved over it, so a write that fails half-way
  // cannot lose the IDs already counted.
  const std::wstring partial = DraftPath(path);
  {
    ScopedFile file = OpenFile(partial, L"w+,ccs=UTF-8");
    if (!file)
      return Status(ERROR_OPEN_FAILED);
    for (const int32_t id : ids)
      std::fwprintf(file.get(), L"%d\n", static_cast<int>(id));
    const bool written = !std::ferror(file.get());
    if (std::fclose(file.release()) != 0 || !written) {
      static_cast<void>(RemoveFile(partial));
      return Status(ERROR_WRITE_FAULT);
    }
  }
  const Status replaced = RenameFileReplacing(partial, path);
  if (!replaced.ok())
    static_cast<void>(RemoveFile(partial));
  return replaced;
}

} // namespace quillmark
