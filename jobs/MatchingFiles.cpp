/*
 * Compiles a pattern on each call and runs it over a directory listing to collect matching file
 * names; deletion lists through that same path, then removes each chosen name under the
 * cancellation guard.
 */
#include "jobs/MatchingFiles.h"

#include "pattern/PatternMatcher.h"
#include "platform/FileListing.h"
#include "platform/FileOperations.h"

namespace quillmark {

Status ListMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                         std::vector<std::wstring>& names) {
  PatternMatcher matcher;
  matcher.Parse(pattern.c_str(), false);
  MatchContext context;
  return ListFiles(
      directory, [&](const wchar_t* name) { return matcher.Match(name, context); }, names);
}

void DeleteMatchingFiles(const std::wstring& directory, const std::wstring& pattern,
                         const CancellationToken& cancel,
                         const std::function<bool(const std::wstring& name)>& chosen) {
  // Whatever could be listed is deleted; the rest waits for the next call.
  std::vector<std::wstring> names;
  static_cast<void>(ListMatchingFiles(directory, pattern, names));
  for (const std::wstring& name : names) {
    if (chosen && !chosen(name))
      continue;
    // A false return means the token was cancelled, so the loop stops before any further delete; a
    // delete that fails is ignored and the file waits for a later call.
    if (!cancel.RunUnlessCancelled([&] { static_cast<void>(RemoveFile(directory + name)); }))
      return;
  }
}

} // namespace quillmark
