// The job directory and the crash-safe protocol of its files: a job file is
// created exclusively, content goes in through a draft renamed into place, a
// finished job's file is renamed to its completed name, and drafts and old
// completed files are cleared away.
#pragma once

#include "jobs/JobFile.h"
#include "platform/CancellationToken.h"
#include "platform/Clock.h"
#include "platform/Status.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace quillmark {

// Writes a job file's content into the file at the given path.
using JobFileContent = std::function<Status(const std::wstring& path)>;

// The filter that lists pending job files.
inline constexpr wchar_t kPendingJobPattern[] = L"\\.report$";

class JobStore {
public:
  // `directory` ends in a backslash. An empty one (the directories are not
  // fixed yet) holds nothing, and nothing can be created in it. New files are
  // named by `clock`, which must outlive the store.
  JobStore(std::wstring directory, const Clock& clock);

  const std::wstring& Directory() const { return directory_; }
  const Clock& clock() const { return clock_; }

  // Creates the empty job file "<time stamp>#<kind>.report", or fails with
  // the Windows error of the failed create; a file that already exists is
  // never emptied (ERROR_FILE_EXISTS). `path` receives the full path on success. A
  // job directory deleted under the running reporter is made again.
  Status Create(const std::wstring& kind, std::wstring* path = nullptr) const;

  // The same, with the content `content` writes into a draft: the job file
  // appears under its name complete or not at all. Only the rename into place
  // waits for `cancel`'s guard (a worker's; the host's calls have none);
  // once cancelled, no job file appears (ERROR_CANCELLED).
  Status Create(const std::wstring& kind, const JobFileContent& content,
                std::wstring* path = nullptr,
                const CancellationToken& cancel = NeverCancelled()) const;

  // Copies the file at `source` in as a job of the kind its stem names, as a
  // plain writable file: a read-only source must not give a job file that
  // can never be marked.
  Status CopyIn(const std::wstring& source) const;

  // Appends the names of the store's files that `pattern` matches without
  // regard to case; see ListMatchingFiles.
  Status List(const std::wstring& pattern, std::vector<std::wstring>& names) const;

  // The job file `fileName` in the store.
  JobFile FileOf(const std::wstring& fileName) const;

  // Deletes the files whose names match `pattern` and, when given, `chosen`.
  void DeleteMatching(const std::wstring& pattern, const CancellationToken& cancel,
                      const std::function<bool(const std::wstring& name)>& chosen = {}) const;

  // Deletes the drafts of job and state files that a process ended before it
  // could rename them into place.
  void RemoveAbandonedDrafts(const CancellationToken& cancel) const;

  // Deletes the completed job files of yesterday's day number.
  void CleanUpCompleted(const CancellationToken& cancel) const;

  // The pattern of the completed files the next clean-up deletes; empty on
  // the first of a month, when it deletes none.
  std::wstring CompletedCleanUpPattern() const;

  // Makes the directory, with missing parents, when it does not exist.
  Status MakeDirectory() const;

private:
  std::wstring NewJobPath(const std::wstring& kind) const;
  template <typename Attempt> Status InDirectory(Attempt&& attempt) const;

  std::wstring directory_;
  const Clock& clock_;
};

// Turns the pending file `pending` into `completed`, over an earlier completed
// file of that name; a pending file that cannot be renamed is deleted, so the
// job is never run again. Fails when the pending file is still there.
Status CompleteJobFile(const std::wstring& pending, const std::wstring& completed);

} // namespace quillmark
