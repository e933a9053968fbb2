// Diagnostics for support staff: each command inspects, none changes anything.
#include "tools/qmtool/JobsCommand.h"
#include "tools/qmtool/MachineIdCommand.h"
#include "tools/qmtool/MatchCommand.h"
#include "tools/qmtool/ProfileCommand.h"
#include "tools/qmtool/ScanPreviewCommand.h"
#include "tools/qmtool/VersionCommand.h"

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Command = int (*)(const std::vector<std::wstring>&, std::wostream&, std::wostream&);

struct NamedCommand {
  std::wstring_view name;
  Command run;
  const char* usage;
};

constexpr NamedCommand kCommands[] = {
    {L"match", RunMatchCommand, "match [-s] PATTERN SUBJECT... | match --batch FILE"},
    {L"jobs", RunJobsCommand, "jobs MODULEDIR"},
    {L"machine-id", RunMachineIdCommand, "machine-id"},
    {L"profile", RunProfileCommand, "profile MODULEDIR"},
    {L"version", RunVersionCommand, "version FILE [MASK]"},
    {L"scan-preview", RunScanPreviewCommand, "scan-preview MODULEDIR"},
};

void WriteUtf8(FILE* stream, const std::wstring& text) {
  if (text.empty())
    return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

void Usage() {
  std::fputs("usage: qmtool COMMAND [ARGS...]\n", stderr);
  for (const NamedCommand& command : kCommands)
    std::fprintf(stderr, "  qmtool %s\n", command.usage);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  for (const NamedCommand& command : kCommands) {
    if (command.name != argv[1])
      continue;
    // The commands write wide text; the console and pipes get UTF-8.
    std::wostringstream out, err;
    const int status = command.run(std::vector<std::wstring>(argv + 2, argv + argc), out, err);
    WriteUtf8(stdout, out.str());
    WriteUtf8(stderr, err.str());
    return status;
  }
  std::fprintf(stderr, "qmtool: unknown command '%ls'\n", argv[1]);
  Usage();
  return 2;
}
