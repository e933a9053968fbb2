#include "jobs/ReportJob.h"

#include "jobs/JobStore.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string_view>
#include <typeinfo>

namespace quillmark {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The last name of `text` when all of it is one name: "4Scan", or a nested
// "N9quillmark4Jobs4ScanE".
std::optional<std::string_view> LastName(std::string_view text) {
  if (text.starts_with('N')) {
    if (!text.ends_with('E'))
      return std::nullopt;
    text = text.substr(1, text.size() - 2);
  }
  std::string_view last;
  while (!text.empty()) {
    size_t length = 0;
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits]) && length <= text.size())
      length = length * 10 + static_cast<size_t>(text[digits++] - '0');
    if (length == 0 || digits + length > text.size())
      return std::nullopt;
    last = text.substr(digits, length);
    text.remove_prefix(digits + length);
  }
  if (last.empty())
    return std::nullopt;
  return last;
}

// A class defined in a function is "Z<function>E<name>", perhaps followed by
// a number telling it from others of its name ("_0", "__12_"). The function
// part holds its own 'E's, so each is tried from the end.
std::optional<std::string_view> LocalClassName(std::string_view text) {
  std::string_view plain = text;
  if (plain.size() >= 2 && plain[plain.size() - 2] == '_' && IsDigit(plain.back())) {
    plain.remove_suffix(2);
  } else if (plain.ends_with('_')) {
    size_t at = plain.size() - 1;
    while (at > 0 && IsDigit(plain[at - 1]))
      --at;
    if (at >= 2 && at < plain.size() - 1 && plain.substr(at - 2, 2) == "__")
      plain = plain.substr(0, at - 2);
  }
  for (const std::string_view candidate : {text, plain}) {
    for (size_t end = candidate.rfind('E'); end != std::string_view::npos && end > 0;
         end = candidate.rfind('E', end - 1)) {
      if (const auto name = LastName(candidate.substr(end + 1)))
        return name;
    }
  }
  return std::nullopt;
}

// The last name of a class's mangled type name ("N9quillmark4Jobs4ScanE"
// gives "Scan"), read by hand: the C++ runtime's demangler would be a tenth
// of the DLL. A form not read here is returned as it is.
std::wstring UnqualifiedClassName(const char* mangled) {
  const std::string_view text(mangled);
  std::optional<std::string_view> name = LastName(text);
  if (!name && text.starts_with('Z'))
    name = LocalClassName(text.substr(1));
  const std::string_view shown = name.value_or(text);
  return std::wstring(shown.begin(), shown.end());
}

} // namespace

namespace Jobs {

Status ReportJob::Execute(JobContext&) {
  return Status();
}

Status ReportJob::Complete() {
  return CompleteJobFile(filePath, completedPath);
}

std::wstring ReportJob::GetKindName() const {
  return UnqualifiedClassName(typeid(*this).name());
}

int64_t ReportJob::ParseTime(const std::wstring& fileName, const Clock& clock) {
  const size_t hash = fileName.find(L'#');
  if (hash == std::wstring::npos)
    return timeValue;
  const std::wstring digits = fileName.substr(0, std::min<size_t>(hash, 259));
  int64_t value = _wcstoi64(digits.c_str(), nullptr, 10);
  if (value == 0)
    value = clock.UnixTime();
  timeValue = value;
  return value;
}

} // namespace Jobs

} // namespace quillmark
