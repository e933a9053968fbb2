#include "tools/qmtool/VersionCommand.h"

#include "platform/FileVersion.h"

#include <cerrno>
#include <cwchar>
#include <iomanip>
#include <optional>

using namespace quillmark;

namespace {

constexpr int kReadFailed = 1;
constexpr int kUsageError = 2;

constexpr int32_t kEveryField = 0x7f;

constexpr std::wstring_view kUsage =
    L"usage: qmtool version FILE [MASK]\n"
    L"  Prints the version fields of FILE that MASK selects (default 0x7f, all):\n"
    L"  0x01 ProductVersion, 0x02 CompanyName, 0x04 OriginalFileName,\n"
    L"  0x08 FileDescription, 0x10 FileVersion, 0x20 InternalName, 0x40 ProductName.\n"
    L"  Exit status: 0 every selected field was read, 1 the reader failed, 2 bad\n"
    L"  command line.\n";

// A mask in decimal or 0x hexadecimal from 0 to 0x7fffffff; none otherwise.
std::optional<int32_t> ParseMask(const std::wstring& text) {
  if (text.empty() || text[0] == L'-' || text[0] == L'+')
    return std::nullopt;
  wchar_t* end = nullptr;
  errno = 0;
  const unsigned long value = std::wcstoul(text.c_str(), &end, 0);
  if (errno == ERANGE || *end != L'\0' || value > 0x7fffffffUL)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

} // namespace

std::wstring_view VersionUsage() {
  return kUsage;
}

int RunVersionCommand(const std::vector<std::wstring>& args, std::wostream& out,
                      std::wostream& err) {
  if (args.empty() || args.size() > 2 || args[0].empty()) {
    err << kUsage;
    return kUsageError;
  }
  const std::optional<int32_t> mask = args.size() == 2 ? ParseMask(args[1]) : kEveryField;
  if (!mask) {
    err << L"qmtool: not a field mask: " << args[1] << L"\n" << kUsage;
    return kUsageError;
  }

  VersionStrings strings;
  const DWORD result = GetFileVersionStrings(strings, args[0], *mask).error();
  out << L"file: " << args[0] << L"\n";
  for (const VersionFieldName& field : kVersionFieldNames) {
    if (!(*mask & field.field))
      continue;
    const auto found = strings.find(field.field);
    out << field.name << L": ";
    if (found == strings.end())
      out << L"(not read)\n";
    else
      out << L"\"" << found->second << L"\"\n";
  }
  out << L"result: " << result << L" (0x" << std::hex << std::setw(8) << std::setfill(L'0')
      << result << std::dec << std::setfill(L' ') << L")\n";
  return result == 0 ? 0 : kReadFailed;
}
