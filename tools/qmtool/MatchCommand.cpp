#include "tools/qmtool/MatchCommand.h"

#include "pattern/PatternMatcher.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

using namespace quillmark;

namespace {

constexpr int kNothingMatched = 1;
constexpr int kError = 2;

constexpr std::wstring_view kUsage =
    L"usage: qmtool match [-s] PATTERN SUBJECT...\n"
    L"       qmtool match --batch FILE\n"
    L"  Tries a file-name filter on names: one line per SUBJECT, \"match START END\"\n"
    L"  (offsets in UTF-16 units), \"nomatch\", or \"error NAME\" when PATTERN does\n"
    L"  not compile. Case-insensitive unless -s is given.\n"
    L"  --batch: one line per case of FILE (UTF-8), each MODE<TAB>PATTERN<TAB>SUBJECT\n"
    L"  with MODE i or s and the escapes %t %r %n %% %uXXXX; blank lines and lines\n"
    L"  starting with # are skipped.\n"
    L"  Exit status: 0 when a subject matched, 1 when none did, 2 when a pattern\n"
    L"  does not compile, FILE is unusable or the command line is bad.\n";

void AppendUtf16(std::wstring& units, std::uint32_t code) {
  if (code > 0xFFFF && code <= 0x10FFFF) {
    units += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    units += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    units += static_cast<wchar_t>(code);
  }
}

// Where wchar_t holds whole code points, splits those beyond the BMP so that
// matching and offsets work on UTF-16 units on every platform.
std::wstring ToUtf16Units(const std::wstring& text) {
  std::wstring units;
  for (const wchar_t c : text) {
    AppendUtf16(units, static_cast<std::uint32_t>(c));
  }
  return units;
}

// What the runs so far have found; the exit status follows from it.
struct Tally {
  bool matched = false;
  bool failed = false;

  int Status() const { return failed ? kError : matched ? 0 : kNothingMatched; }
};

// Prints the outcome line of one subject.
void TrySubject(const PatternMatcher& matcher, ParseError error, const std::wstring& subject,
                std::wostream& out, Tally& tally) {
  if (error != ParseError::NoError) {
    out << L"error " << ParseErrorName(error) << L"\n";
    tally.failed = true;
    return;
  }
  MatchContext context;
  if (!matcher.Match(subject.c_str(), context)) {
    out << L"nomatch\n";
    return;
  }
  out << L"match " << context.MatchStart() << L" " << context.MatchEnd() << L"\n";
  tally.matched = true;
}

#ifndef _WIN32
std::string ToUtf8(const std::wstring& text) {
  std::string bytes;
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | (code >> 6));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      bytes += static_cast<char>(0xE0 | (code >> 12));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
      bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}
#endif

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::unique_ptr<std::FILE, FileCloser> OpenForReading(const std::wstring& path) {
#ifdef _WIN32
  return std::unique_ptr<std::FILE, FileCloser>(_wfopen(path.c_str(), L"rb"));
#else
  return std::unique_ptr<std::FILE, FileCloser>(std::fopen(ToUtf8(path).c_str(), "rb"));
#endif
}

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  const auto file = OpenForReading(path);
  if (!file) {
    return std::nullopt;
  }
  std::string content;
  std::string chunk(1 << 16, '\0');
  std::size_t count = 0;
  while ((count = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    content.append(chunk, 0, count);
  }
  if (std::ferror(file.get())) {
    return std::nullopt;
  }
  return content;
}

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
std::optional<std::wstring> DecodeUtf8(std::string_view bytes) {
  constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::wstring units;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::uint32_t code = lead;
    std::size_t length = 1;
    if (lead >= 0xC2 && lead < 0xE0) {
      code = lead & 0x1F;
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      code = lead & 0x07;
      length = 4;
    } else if (lead >= 0x80) {
      return std::nullopt;
    }
    if (bytes.size() - i < length) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    AppendUtf16(units, code);
    i += length;
  }
  return units;
}

std::optional<std::uint32_t> HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') {
    return static_cast<std::uint32_t>(c - L'0');
  }
  if (c >= L'a' && c <= L'f') {
    return static_cast<std::uint32_t>(c - L'a' + 10);
  }
  if (c >= L'A' && c <= L'F') {
    return static_cast<std::uint32_t>(c - L'A' + 10);
  }
  return std::nullopt;
}

// %t %r %n %% and %uXXXX; a NUL unit cannot be given, as texts end at NUL.
std::optional<std::wstring> DecodeEscapes(const std::wstring& field) {
  std::wstring text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != L'%') {
      text += field[i];
      continue;
    }
    if (++i == field.size()) {
      return std::nullopt;
    }
    switch (field[i]) {
    case L't':
      text += L'\t';
      break;
    case L'r':
      text += L'\r';
      break;
    case L'n':
      text += L'\n';
      break;
    case L'%':
      text += L'%';
      break;
    case L'u': {
      if (field.size() - i < 5) {
        return std::nullopt;
      }
      std::uint32_t unit = 0;
      for (std::size_t k = 1; k <= 4; ++k) {
        const auto digit = HexValue(field[i + k]);
        if (!digit) {
          return std::nullopt;
        }
        unit = unit * 16 + *digit;
      }
      if (unit == 0) {
        return std::nullopt;
      }
      text += static_cast<wchar_t>(unit);
      i += 4;
      break;
    }
    default:
      return std::nullopt;
    }
  }
  return text;
}

std::optional<std::wstring> DecodeField(std::string_view bytes, std::wstring& problem) {
  const auto units = DecodeUtf8(bytes);
  if (!units) {
    problem = L"not valid UTF-8";
    return std::nullopt;
  }
  auto text = DecodeEscapes(*units);
  if (!text) {
    problem = L"bad escape (use %t %r %n %% or %uXXXX other than %u0000)";
  }
  return text;
}

struct BatchCase {
  bool caseSensitive;
  std::wstring pattern;
  std::wstring subject;
};

std::optional<BatchCase> ParseCase(std::string_view line, std::wstring& problem) {
  const std::size_t first = line.find('\t');
  const std::size_t second = first == line.npos ? line.npos : line.find('\t', first + 1);
  if (second == line.npos || line.find('\t', second + 1) != line.npos) {
    problem = L"expected MODE<TAB>PATTERN<TAB>SUBJECT";
    return std::nullopt;
  }
  const std::string_view mode = line.substr(0, first);
  if (mode != "i" && mode != "s") {
    problem = L"MODE must be i or s";
    return std::nullopt;
  }
  auto pattern = DecodeField(line.substr(first + 1, second - first - 1), problem);
  if (!pattern) {
    return std::nullopt;
  }
  auto subject = DecodeField(line.substr(second + 1), problem);
  if (!subject) {
    return std::nullopt;
  }
  return BatchCase{mode == "s", std::move(*pattern), std::move(*subject)};
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == line.npos;
}

int RunBatch(const std::wstring& path, std::wostream& out, std::wostream& err) {
  const auto content = ReadFileBytes(path);
  if (!content) {
    err << L"qmtool match: cannot read " << path << L"\n";
    return kError;
  }
  std::string_view rest = *content;
  if (rest.starts_with("\xEF\xBB\xBF")) {
    rest.remove_prefix(3);
  }
  std::size_t lineNumber = 0;
  Tally tally;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == rest.npos ? std::string_view{} : rest.substr(newline + 1);
    ++lineNumber;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (IsBlank(line) || line.starts_with('#')) {
      continue;
    }
    std::wstring problem;
    const auto batchCase = ParseCase(line, problem);
    if (!batchCase) {
      err << L"qmtool match: " << path << L":" << lineNumber << L": " << problem << L"\n";
      return kError;
    }
    PatternMatcher matcher;
    const ParseError error = matcher.Parse(batchCase->pattern.c_str(), batchCase->caseSensitive);
    if (error != ParseError::NoError) {
      err << L"qmtool match: " << path << L":" << lineNumber << L": the pattern does not compile: "
          << ParseErrorName(error) << L"\n";
    }
    TrySubject(matcher, error, batchCase->subject, out, tally);
  }
  return tally.Status();
}

} // namespace

std::wstring_view MatchUsage() {
  return kUsage;
}

int RunMatchCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err) {
  if (!args.empty() && args[0] == L"--batch") {
    if (args.size() != 2) {
      err << kUsage;
      return kError;
    }
    return RunBatch(args[1], out, err);
  }
  const bool caseSensitive = !args.empty() && args[0] == L"-s";
  const std::size_t patternIndex = caseSensitive ? 1 : 0;
  if (args.size() < patternIndex + 2) {
    err << kUsage;
    return kError;
  }
  PatternMatcher matcher;
  const ParseError error = matcher.Parse(ToUtf16Units(args[patternIndex]).c_str(), caseSensitive);
  if (error != ParseError::NoError) {
    err << L"qmtool match: the pattern does not compile: " << ParseErrorName(error) << L"\n";
  }
  Tally tally;
  for (std::size_t i = patternIndex + 1; i < args.size(); ++i) {
    TrySubject(matcher, error, ToUtf16Units(args[i]), out, tally);
  }
  return tally.Status();
}
