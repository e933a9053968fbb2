// Paths in the "\\?\" form, which lifts the 260-unit limit of the file API.
#pragma once

#include <string>

namespace quillmark {

// `path` with the long-path prefix: unchanged when it already has it (or is a
// "\\.\" device path), otherwise the prefix in front of its full path, with
// relative parts resolved against the current directory and UNC paths in the
// "\\?\UNC\server\share" form.
std::wstring MakeLongPath(const std::wstring& path);

// Whether the private-profile (ini) functions can take `path`: they accept
// neither the "\\?\" form nor a path of MAX_PATH units or more.
bool FitsProfileFunctions(const std::wstring& path);

} // namespace quillmark
