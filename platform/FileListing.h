// Listing the plain files of one directory through a name filter.
#pragma once

#include <string>
#include <vector>

// Appends to `names`, in the order the file system gives them, the bare names
// of the files (not directories) of `directory` that the pattern matches
// without regard to case. A pattern that does not compile matches nothing.
// Returns 0, -1 when the directory cannot be opened for listing (the list is
// unchanged), or -2 when the listing stopped early (the names found so far
// stay in the list).
int ListMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                      std::vector<std::wstring>& names);
