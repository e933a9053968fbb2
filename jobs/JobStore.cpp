#include "jobs/JobStore.h"

#include "jobs/MatchingFiles.h"
#include "platform/DraftFiles.h"
#include "platform/FileOperations.h"
#include "platform/NumberText.h"

#include <utility>

namespace quillmark {

JobStore::JobStore(std::wstring directory, const Clock& clock)
    : directory_(std::move(directory)), clock_(clock) {}

// Runs `create`, and once more after making the job directory again when it
// was deleted while the reporter runs, so later reports are not lost with it.
template <typename Attempt> Status JobStore::InDirectory(Attempt&& attempt) const {
  Status result = attempt();
  if (result.error() == ERROR_PATH_NOT_FOUND && MakeDirectory().ok())
    result = attempt();
  return result;
}

// Empty before the directories are fixed, when the name would be relative to
// the current directory.
std::wstring JobStore::NewJobPath(const std::wstring& kind) const {
  if (directory_.empty())
    return {};
  return directory_ + clock_.TimeStamp() + L"#" + kind + L".report";
}

Status JobStore::Create(const std::wstring& kind, std::wstring* path) const {
  const std::wstring target = NewJobPath(kind);
  if (target.empty())
    return Status(ERROR_PATH_NOT_FOUND);
  // An empty file is complete the moment it exists.
  const Status created = InDirectory([&] { return CreateNewFile(target); });
  if (created.ok() && path)
    *path = target;
  return created;
}

Status JobStore::Create(const std::wstring& kind, const JobFileContent& content, std::wstring* path,
                        const CancellationToken& cancel) const {
  const std::wstring target = NewJobPath(kind);
  if (target.empty())
    return Status(ERROR_PATH_NOT_FOUND);
  const std::wstring draft = DraftPath(target);
  Status result = InDirectory([&] { return CreateNewFile(draft); });
  if (!result.ok())
    return result;
  result = content(draft);
  if (result.ok()) {
    result = Status(ERROR_CANCELLED);
    cancel.RunUnlessCancelled([&] { result = RenameFile(draft, target); });
    if (result.error() == ERROR_ALREADY_EXISTS)
      result = Status(ERROR_FILE_EXISTS);
  }
  if (!result.ok()) {
    static_cast<void>(RemoveFile(draft));
    return result;
  }
  if (path)
    *path = target;
  return Status();
}

Status JobStore::CopyIn(const std::wstring& source) const {
  // Copied under a draft name and renamed, so a host ended mid-copy never
  // leaves a truncated job behind.
  return Create(GetFileStem(source),
                [&](const std::wstring& draft) { return CopyFileContent(source, draft); });
}

Status JobStore::List(const std::wstring& pattern, std::vector<std::wstring>& names) const {
  return ListMatchingFiles(directory_, pattern, names);
}

JobFile JobStore::FileOf(const std::wstring& fileName) const {
  return JobFile(directory_, fileName, clock_);
}

void JobStore::DeleteMatching(const std::wstring& pattern, const CancellationToken& cancel,
                              const std::function<bool(const std::wstring& name)>& chosen) const {
  DeleteMatchingFiles(directory_, pattern, cancel, chosen);
}

void JobStore::RemoveAbandonedDrafts(const CancellationToken& cancel) const {
  // Hand-ins and other hosts sharing the directory write drafts outside this
  // process's pass lock, so only drafts whose writer has ended are removed.
  DeleteMatching(L"\\" + std::wstring(kDraftSuffix) + L"$", cancel,
                 [&](const std::wstring& name) { return IsAbandonedDraft(directory_, name); });
}

void JobStore::CleanUpCompleted(const CancellationToken& cancel) const {
  if (const std::wstring pattern = CompletedCleanUpPattern(); !pattern.empty())
    DeleteMatching(pattern, cancel);
}

std::wstring JobStore::CompletedCleanUpPattern() const {
  unsigned year = 0;
  unsigned day = 0;
  clock_.LocalDate(&year, nullptr, &day);
  if (day == 1)
    return {};
  // A completed file's name starts with its job's "YYYYMMDDhhmmss": this
  // matches this year's files stamped on yesterday's day number, in any month.
  return L"^" + ZeroPadded(year, 4) + L".." + ZeroPadded(day - 1, 2) + L".*\\.completed$";
}

Status JobStore::MakeDirectory() const {
  return MakeDirectoryTree(directory_);
}

Status CompleteJobFile(const std::wstring& pending, const std::wstring& completed) {
  if (RenameFileReplacing(pending, completed).ok())
    return Status();
  if (const Status removed = RemoveFile(pending); !removed.ok() && !IsNotFound(removed.error()))
    return removed;
  // A delete can succeed and leave the file: one still open elsewhere waits
  // for its last handle, and Wine reports an unlink the file system refused
  // as done.
  const Status looked = FileAttributes(pending).status();
  if (looked.ok())
    return Status(ERROR_ACCESS_DENIED);
  return IsNotFound(looked.error()) ? Status() : looked;
}

} // namespace quillmark
