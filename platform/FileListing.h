// Listing the plain files of one directory through a name filter.
#pragma once

#include "platform/Status.h"

#include <functional>
#include <string>
#include <vector>

namespace quillmark {

// Appends to `names`, in the order the file system gives them, the bare names
// of the files (not directories) of `directory` that `keep` accepts. Fails
// when the directory cannot be opened for listing (the list is unchanged) or
// when the listing stopped early (the names found so far stay in the list).
Status ListFiles(const std::wstring& directory,
                 const std::function<bool(const wchar_t* name)>& keep,
                 std::vector<std::wstring>& names);

} // namespace quillmark
