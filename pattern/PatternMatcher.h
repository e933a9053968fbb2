#pragma once

#include "pattern/Program.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmark {

// Result of PatternMatcher::Parse. The values are part of the interface.
enum class ParseError : int {
  NoError = 0,
  OutOfMemory = 1,
  MissingCloseBrace = 2,
  MissingCloseParen = 3,
  MissingCloseBracket = 4,
  BadAbbreviation = 5,
  EmptySet = 6,
  NoSuchGroup = 7,
  BadRange = 8,
  EmptyRepeat = 9,
  NullPattern = 10,
};

// The enumerator's name, as tools print it; "Unknown" for a value that names
// none.
constexpr std::wstring_view ParseErrorName(ParseError error) {
  switch (error) {
  case ParseError::NoError:
    return L"NoError";
  case ParseError::OutOfMemory:
    return L"OutOfMemory";
  case ParseError::MissingCloseBrace:
    return L"MissingCloseBrace";
  case ParseError::MissingCloseParen:
    return L"MissingCloseParen";
  case ParseError::MissingCloseBracket:
    return L"MissingCloseBracket";
  case ParseError::BadAbbreviation:
    return L"BadAbbreviation";
  case ParseError::EmptySet:
    return L"EmptySet";
  case ParseError::NoSuchGroup:
    return L"NoSuchGroup";
  case ParseError::BadRange:
    return L"BadRange";
  case ParseError::EmptyRepeat:
    return L"EmptyRepeat";
  case ParseError::NullPattern:
    return L"NullPattern";
  }
  return L"Unknown";
}

// Start and end offset (in units of the subject) of one capture.
struct CaptureSpan {
  std::size_t start;
  std::size_t end;
};

// State and result of one PatternMatcher::Match run. Every Match resets it;
// the results stay readable until the next Match with it.
class MatchContext {
public:
  // The backtrack stack starts with room for 256 entries and never grows
  // beyond stackLimit; a run that needs more ends with no match.
  explicit MatchContext(std::size_t stackLimit = static_cast<std::size_t>(-1))
      : stackLimit_(stackLimit) {}

  // Offsets in the subject of the last successful Match: where the match
  // begins and just after its last unit.
  std::size_t MatchStart() const { return matchStart_; }
  std::size_t MatchEnd() const { return matchEnd_; }
  std::size_t CaptureCount() const { return captures_.size() / 2; }
  // Empty when the group did not take part in the match.
  std::optional<CaptureSpan> Capture(std::size_t group) const;

private:
  friend class PatternMatcher;

  std::size_t stackLimit_;
  std::size_t matchStart_ = 0;
  std::size_t matchEnd_ = 0;
  std::vector<std::size_t> captures_; // start, end per group
  std::vector<std::size_t> slots_;
  std::vector<std::size_t> stack_; // entry 0 is never used
};

// A pattern of the matcher's own language, compiled once and run against any
// number of NUL-terminated subjects. Parse lives with the compiler
// (Compiler.cpp), Match with the machine that runs the program (Machine.cpp).
class PatternMatcher {
public:
  // Replaces the program held by this object. A null pattern changes nothing.
  ParseError Parse(const wchar_t* pattern, bool caseSensitive);
  // True when the pattern occurs in the subject. False also when the subject
  // is null or the last Parse failed.
  bool Match(const wchar_t* subject, MatchContext& context) const;

private:
  template <bool CaseSensitive> bool Run(const wchar_t* subject, MatchContext& context) const;

  pattern::Program program_;
  ParseError error_ = ParseError::NullPattern;
};

} // namespace quillmark
