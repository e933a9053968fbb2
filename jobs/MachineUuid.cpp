#include "jobs/MachineUuid.h"

#include "pattern/PatternMatcher.h"

#include <utility>

namespace quillmark {

namespace {

// Braces (or any first and last character but "a"), then 8-4-4-4-12 letters
// or digits separated by dashes. Inside a bracket "\a" is the letter itself.
constexpr wchar_t kGuidShapePattern[] =
    LR"(^[^\a]\a\a\a\a\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\a\a\a\a\a\a\a\a[^\a]$)";

} // namespace

bool IsGuidShape(const std::wstring& text) {
  static const PatternMatcher matcher = [] {
    PatternMatcher compiled;
    compiled.Parse(kGuidShapePattern, true);
    return compiled;
  }();
  // The matcher reads up to the first null; a text with one inside is longer
  // than what it would see.
  if (text.find(L'\0') != std::wstring::npos)
    return false;
  MatchContext context;
  return matcher.Match(text.c_str(), context);
}

Status MakeMachineUuid(std::wstring& text) {
  if (!IsGuidShape(text))
    return Status(ERROR_BAD_FORMAT);
  // Drop the first character and everything from the last "}" on, then the
  // dashes.
  const size_t close = text.rfind(L'}');
  std::wstring compact =
      text.substr(1, close == std::wstring::npos || close == 0 ? std::wstring::npos : close - 1);
  std::erase(compact, L'-');
  text = std::move(compact);
  return Status();
}

} // namespace quillmark
