// Files written under a draft name and renamed into place once complete, so a
// process ended half-way leaves the old file or the new one, never a part.
#pragma once

#include "platform/Status.h"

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
// the draft was made. A name without an id, or a process that cannot be asked,
// gives false, so a draft still being written is never taken for abandoned.
bool IsAbandonedDraft(const std::wstring& directory, const std::wstring& name);

// Sets `key` in `section` of the existing ini file `path` to `value`, through
// a copy that then replaces the file. Fails, with the file unchanged, when a
// step fails or the draft's path is too long for the profile functions
// (ERROR_FILENAME_EXCED_RANGE); a missing file is not created.
Status ReplaceProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                            const wchar_t* value);

} // namespace quillmark
