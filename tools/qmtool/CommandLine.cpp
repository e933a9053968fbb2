/*
 * Sends qmtool's arguments to one of the commands in kCommands by name, after answering the tool's
 * own --help, -h and --version. Commands write wide text into buffers, and RunQmtool converts each
 * buffer to UTF-8 only after the command returns, so nothing reaches the caller's streams before
 * then. A command's --help, when it is the first argument after the name, is answered here from
 * the command's usage function without running the command.
 */
#include "tools/qmtool/CommandLine.h"

#include "QuillmarkVersion.h"
#include "tools/Utf8Output.h"
#include "tools/qmtool/DoctorCommand.h"
#include "tools/qmtool/JobsCommand.h"
#include "tools/qmtool/MachineIdCommand.h"
#include "tools/qmtool/MatchCommand.h"
#include "tools/qmtool/ProfileCommand.h"
#include "tools/qmtool/ScanPreviewCommand.h"
#include "tools/qmtool/VersionCommand.h"

#include <algorithm>
#include <sstream>
#include <string_view>

namespace {

constexpr int kUsageError = 2;

using Command = int (*)(const std::vector<std::wstring>&, std::wostream&, std::wostream&);
using Usage = std::wstring_view (*)();

// One row per command: the name the first argument must equal, the function that runs it, the
// function that returns its usage, and its line in the tool's usage.
struct NamedCommand {
  std::wstring_view name;
  Command run;
  Usage usage;
  std::wstring_view synopsis;
};

// The order of this table is the order of the synopsis lines printed by PrintToolUsage; a command
// missing from it cannot be reached.
constexpr NamedCommand kCommands[] = {
    {L"doctor", RunDoctorCommand, DoctorUsage, L"doctor [--json] MODULEDIR"},
    {L"match", RunMatchCommand, MatchUsage, L"match [-s] PATTERN SUBJECT... | match --batch FILE"},
    {L"jobs", RunJobsCommand, JobsUsage, L"jobs MODULEDIR"},
    {L"machine-id", RunMachineIdCommand, MachineIdUsage, L"machine-id"},
    {L"profile", RunProfileCommand, ProfileUsage, L"profile MODULEDIR"},
    {L"version", RunVersionCommand, VersionUsage, L"version FILE [MASK]"},
    {L"scan-preview", RunScanPreviewCommand, ScanPreviewUsage, L"scan-preview MODULEDIR"},
};

bool IsHelp(const std::wstring& arg) {
  return arg == L"--help" || arg == L"-h";
}

void PrintToolUsage(std::wostream& stream) {
  stream << L"usage: qmtool COMMAND [ARGS...]\n"
            L"       qmtool COMMAND --help\n"
            L"       qmtool --help | --version\n"
            L"Diagnostics for support staff; each command inspects, none changes anything:\n";
  for (const NamedCommand& command : kCommands)
    stream << L"  qmtool " << command.synopsis << L"\n";
  stream << L"Exit status: 0 success, 1 the command's check failed or found nothing,\n"
            L"2 bad command line; COMMAND --help gives each command's own.\n";
}

int Dispatch(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err) {
  if (args.empty()) {
    PrintToolUsage(err);
    return kUsageError;
  }
  const std::wstring& first = args.front();
  if (IsHelp(first)) {
    PrintToolUsage(out);
    return 0;
  }
  if (first == L"--version") {
    out << L"qmtool " << QuillmarkVersion << L"\n";
    return 0;
  }
  // The match is exact and case-sensitive: "Doctor" is an unknown command.
  const auto command = std::ranges::find(kCommands, first, &NamedCommand::name);
  if (command == std::end(kCommands)) {
    // An unknown argument starting with '-' is named an option, anything else a command, e.g. "-v"
    // gives "unknown option '-v'".
    err << L"qmtool: unknown " << (first.starts_with(L'-') ? L"option" : L"command") << L" '"
        << first << L"'\n";
    PrintToolUsage(err);
    return kUsageError;
  }
  const std::vector<std::wstring> rest(args.begin() + 1, args.end());
  // Only the argument right after the command name is checked here; a later --help is left to the
  // command's own parsing.
  if (!rest.empty() && IsHelp(rest.front())) {
    out << command->usage();
    return 0;
  }
  return command->run(rest, out, err);
}

} // namespace

int RunQmtool(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err) {
  // The commands write wide text; what leaves is UTF-8.
  std::wostringstream wideOut, wideErr;
  const int status = Dispatch(args, wideOut, wideErr);
  out << Utf8(wideOut.str());
  err << Utf8(wideErr.str());
  return status;
}
