#include "jobs/ReportedIds.h"

#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"
#include "platform/NumberText.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <limits>
#include <string_view>

namespace quillmark {

CounterFileRead ReadReportedIds(const std::wstring& path, std::vector<int32_t>& ids) {
  ids.clear();
  ScopedFile file = OpenFile(path, L"r,ccs=UTF-8");
  if (!file)
    return errno == ENOENT ? CounterFileRead::Missing : CounterFileRead::Failed;
  std::wstring text;
  wchar_t chunk[512];
  while (std::fgetws(chunk, static_cast<int>(std::size(chunk)), file.get()))
    text += chunk;
  if (std::ferror(file.get()))
    return CounterFileRead::Failed;
  size_t used = 0;
  for (std::wstring_view rest = text; const auto value = ReadInteger(rest, &used);
       rest.remove_prefix(used))
    ids.push_back(static_cast<int32_t>(std::clamp<int64_t>(
        *value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
  std::sort(ids.begin(), ids.end());
  return CounterFileRead::Read;
}

Status WriteReportedIds(const std::wstring& path, const std::vector<int32_t>& ids,
                        const CancellationToken& cancel) {
  // Written beside the file and moved over it, so a write that fails half-way
  // cannot lose the IDs already counted.
  return ReplaceThroughDraft(
      path,
      [&](const std::wstring& draft) {
        ScopedFile file = OpenFile(draft, L"w+,ccs=UTF-8");
        if (!file)
          return Status(ERROR_OPEN_FAILED);
        std::wstring text;
        for (const int32_t id : ids)
          text += DecimalText(id) + L"\n";
        const bool written = std::fputws(text.c_str(), file.get()) >= 0 && !std::ferror(file.get());
        return Status(std::fclose(file.release()) == 0 && written ? ERROR_SUCCESS
                                                                  : ERROR_WRITE_FAULT);
      },
      cancel);
}

} // namespace quillmark
