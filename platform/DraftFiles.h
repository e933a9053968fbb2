// Files written under a draft name and renamed into place once complete, so a
// process ended half-way leaves the old file or the new one, never a part.
#pragma once

#include "platform/CancellationToken.h"
#include "platform/Status.h"

#include <functional>
#include <string>

namespace quillmark {

// Ends every draft's name. Drafts left in the job directory by a process that
// ended are removed when a worker starts.
inline constexpr wchar_t kDraftSuffix[] = L".partial";

// The draft `path` is written as by this thread:
// "<path>.<thread id>.<process id>.partial". The ids keep writers sharing a
// directory, in this process or another, off each other's drafts; the process
// id tells a draft being written from one whose writer has ended.
std::wstring DraftPath(const std::wstring& path);

// True when the draft `name` in `directory` was left by a process that has
// ended: none runs under the id in its name, or the one that does started after
// the draft was made. A name without an id, this process's own id, or a
// process that cannot be asked gives false, so a draft still being written is
// never taken for abandoned.
bool IsAbandonedDraft(const std::wstring& directory, const std::wstring& name);

// Fills the draft at the given path.
using DraftWriter = std::function<Status(const std::wstring& draft)>;

// Writes a new version of `path`: `write` fills the draft of `path`, which
// then replaces it. Only the rename waits for `cancel`'s guard, so Stop waits
// for one rename at most, never for a write on a slow disk; once cancelled,
// `path` is left as it was (ERROR_CANCELLED). The draft is removed on every
// path but success.
Status ReplaceThroughDraft(const std::wstring& path, const DraftWriter& write,
                           const CancellationToken& cancel);

// Sets `key` in `section` of the existing ini file `path` to `value`, through
// a copy that then replaces the file. Fails, with the file unchanged, when a
// step fails or the draft's path is too long for the profile functions
// (ERROR_FILENAME_EXCED_RANGE); a missing file is not created.
Status ReplaceProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                            const wchar_t* value, const CancellationToken& cancel);

// The same for a copy of `path` in which `change` rewrites what it must with
// the profile functions.
Status ReplaceProfile(const std::wstring& path, const DraftWriter& change,
                      const CancellationToken& cancel);

} // namespace quillmark
