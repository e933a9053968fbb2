// The MODULEDIR argument of the commands that inspect a product folder.
#pragma once

#include <string>

// `folder` with a trailing backslash; a trailing '/' is taken as one. The
// caller has checked that `folder` is not empty.
inline std::wstring ModuleFolderArgument(std::wstring folder) {
  if (folder.back() != L'\\' && folder.back() != L'/')
    folder += L'\\';
  return folder;
}
