#include "platform/DraftFiles.h"

#include "platform/FileOperations.h"
#include "platform/LongPath.h"
#include "platform/NumberText.h"
#include "platform/ScopedHandle.h"

#include <windows.h>

#include <optional>
#include <string_view>

namespace quillmark {

namespace {

// The writer's process id in a draft's name, if the name carries one.
std::optional<DWORD> DraftProcessId(std::wstring_view name) {
  const std::wstring_view suffix = kDraftSuffix;
  if (name.size() <= suffix.size() || !name.ends_with(suffix))
    return std::nullopt;
  name.remove_suffix(suffix.size());
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos)
    return std::nullopt;
  const std::wstring_view digits = name.substr(dot + 1);
  if (digits.empty() || digits.size() > 10)
    return std::nullopt;
  unsigned long long id = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9')
      return std::nullopt;
    id = id * 10 + (c - L'0');
  }
  if (id > MAXDWORD)
    return std::nullopt;
  return static_cast<DWORD>(id);
}

} // namespace

std::wstring DraftPath(const std::wstring& path) {
  return path + L"." + DecimalText(GetCurrentThreadId()) + L"." +
         DecimalText(GetCurrentProcessId()) + kDraftSuffix;
}

bool IsAbandonedDraft(const std::wstring& directory, const std::wstring& name) {
  const std::optional<DWORD> id = DraftProcessId(name);
  // A draft of this process is being written, or its writer removes it: the
  // times of a copy may be its source's and say nothing about the draft.
  if (!id || *id == GetCurrentProcessId())
    return false;
  const Result<WIN32_FILE_ATTRIBUTE_DATA> draft = FileAttributes(directory + name);
  if (!draft.ok())
    return false;
  ScopedKernelHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, *id));
  if (!process)
    return GetLastError() == ERROR_INVALID_PARAMETER; // no process has that id
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
    return true;
  // Ids are reused: a process that started after the draft was made is not
  // the one that wrote it.
  FILETIME started, exited, kernel, user;
  if (!GetProcessTimes(process.get(), &started, &exited, &kernel, &user))
    return false;
  return CompareFileTime(&draft->ftCreationTime, &started) < 0;
}

Status ReplaceThroughDraft(const std::wstring& path, const DraftWriter& write,
                           const CancellationToken& cancel) {
  const std::wstring draft = DraftPath(path);
  Status result = write(draft);
  if (result.ok()) {
    result = Status(ERROR_CANCELLED);
    cancel.RunUnlessCancelled([&] { result = RenameFileReplacing(draft, path); });
  }
  if (!result.ok())
    static_cast<void>(RemoveFile(draft));
  return result;
}

Status ReplaceProfile(const std::wstring& path, const DraftWriter& change,
                      const CancellationToken& cancel) {
  // The profile functions cannot reach a draft in a long directory; the copy
  // would only be made to be thrown away.
  if (!FitsProfileFunctions(DraftPath(path)))
    return Status(ERROR_FILENAME_EXCED_RANGE);
  return ReplaceThroughDraft(
      path,
      [&](const std::wstring& draft) {
        const Status copied = CopyFileContent(path, draft);
        return copied.ok() ? change(draft) : copied;
      },
      cancel);
}

Status ReplaceProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                            const wchar_t* value, const CancellationToken& cancel) {
  return ReplaceProfile(
      path,
      [&](const std::wstring& draft) {
        return WritePrivateProfileStringW(section, key, value, draft.c_str()) ? Status()
                                                                              : Status::LastError();
      },
      cancel);
}

} // namespace quillmark
