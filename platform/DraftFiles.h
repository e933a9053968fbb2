// Files written under a draft name and renamed into place once complete, so a
// process ended half-way leaves the old file or the new one, never a part.
#pragma once

#include <string>

// Appended to a file's name while it is being written. Drafts left in the job
// directory by a process that ended are removed when a worker starts.
inline constexpr wchar_t kDraftSuffix[] = L".partial";

// Sets `key` in `section` of the existing ini file `path` to `value`, through
// a copy that then replaces the file. Returns false, with the file unchanged,
// when a step fails; a missing file is not created.
bool ReplaceProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                          const wchar_t* value);
