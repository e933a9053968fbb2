// Parses an arbitrary pattern and matches it against an arbitrary subject.
//
// Input: one flags byte (bit 0: case-sensitive; bit 1: one byte per unit,
// otherwise two bytes per unit, little-endian), then the pattern's units, a
// zero unit, and the subject's units. Subjects are kept short so that
// exponential patterns stay bounded.
#include "pattern/PatternMatcher.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quillmark;

namespace {

constexpr std::size_t kMaxPattern = 256;
constexpr std::size_t kMaxSubject = 16;

struct Input {
  bool caseSensitive = false;
  std::wstring pattern;
  std::wstring subject;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
  Input input;
  input.caseSensitive = (data[0] & 1) != 0;
  const std::size_t width = (data[0] & 2) != 0 ? 1 : 2;
  std::wstring* target = &input.pattern;
  for (std::size_t i = 1; i + width <= size; i += width) {
    const auto unit = static_cast<wchar_t>(width == 1 ? data[i] : data[i] | (data[i + 1] << 8));
    if (unit != 0) {
      *target += unit;
    } else if (target == &input.pattern) {
      target = &input.subject;
    } else {
      break;
    }
  }
  return input;
}

std::wstring LowerAscii(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return text;
}

void Check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool SameResult(bool matchedA, const MatchContext& a, bool matchedB, const MatchContext& b) {
  if (matchedA != matchedB) {
    return false;
  }
  if (!matchedA) {
    return true;
  }
  if (a.MatchStart() != b.MatchStart() || a.MatchEnd() != b.MatchEnd() ||
      a.CaptureCount() != b.CaptureCount()) {
    return false;
  }
  for (std::size_t group = 0; group < a.CaptureCount(); ++group) {
    const auto x = a.Capture(group);
    const auto y = b.Capture(group);
    if (x.has_value() != y.has_value() || (x && (x->start != y->start || x->end != y->end))) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const Input input = Decode(data, size);
  if (input.pattern.size() > kMaxPattern || input.subject.size() > kMaxSubject) {
    return 0;
  }

  PatternMatcher matcher;
  const ParseError error = matcher.Parse(input.pattern.c_str(), input.caseSensitive);
  MatchContext context;
  const bool matched = matcher.Match(input.subject.c_str(), context);
  Check(error == ParseError::NoError || !matched);
  if (matched) {
    Check(context.MatchStart() <= context.MatchEnd());
    Check(context.MatchEnd() <= input.subject.size());
    for (std::size_t group = 0; group < context.CaptureCount(); ++group) {
      if (const auto span = context.Capture(group)) {
        Check(span->start <= input.subject.size() && span->end <= input.subject.size());
      }
    }
  }

  // A reused context gives the same answer.
  MatchContext reused = context;
  Check(SameResult(matched, context, matcher.Match(input.subject.c_str(), reused), reused));

  // Case-insensitive matching is case-sensitive matching of lowered texts.
  if (!input.caseSensitive) {
    PatternMatcher lowered;
    Check(lowered.Parse(LowerAscii(input.pattern).c_str(), true) == error);
    const std::wstring subject = LowerAscii(input.subject);
    MatchContext loweredContext;
    Check(SameResult(matched, context, lowered.Match(subject.c_str(), loweredContext),
                     loweredContext));
  }
  return 0;
}
