// The files of a directory whose names a pattern matches.
#pragma once

#include "platform/CancellationToken.h"
#include "platform/Status.h"

#include <functional>
#include <string>
#include <vector>

namespace quillmark {

// Appends to `names`, in the order the file system gives them, the bare names
// of the files (not directories) of `directory` that `pattern` matches without
// regard to case. A pattern that does not compile matches nothing. Fails when
// the directory cannot be opened for listing (the list is unchanged) or when
// the listing stopped early (the names found so far stay).
Status ListMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                         std::vector<std::wstring>& names);

// Deletes the files of `directory` whose names match `pattern` and, when
// given, `chosen`. Once `cancel` is cancelled nothing more is deleted.
void DeleteMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                         const CancellationToken& cancel,
                         const std::function<bool(const std::wstring& name)>& chosen = {});

} // namespace quillmark
