/*
 * Turns qmhost's arguments into a HostRun, or into an exit status when no run is wanted. The first
 * argument picks help, version or run. Run's options are read left to right, so notifications keep
 * their command-line order and a later --seconds replaces an earlier one. Help anywhere among
 * run's options prints the usage and returns 0. Any problem writes one line and the usage to err
 * and returns 2.
 */
#include "tools/qmhost/HostCommandLine.h"

#include "QuillmarkVersion.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kUsageError = 2;

// The wait is Sleep's, in milliseconds below INFINITE.
constexpr unsigned long kMaxSeconds = (INFINITE - 1) / 1000;

constexpr std::wstring_view kUsage =
    L"usage: qmhost run [--seconds N] [--jobfile PATH]... [--dispatch] [--uninstall]\n"
    L"                 [--trace]\n"
    L"       qmhost --help | --version\n"
    L"  Loads Quillmark.dll from qmhost's folder, starts a reporter, makes the\n"
    L"  notifications in the order given, waits N seconds (default 10), then stops\n"
    L"  and releases it. --trace prints each line of debug output the process\n"
    L"  writes (the component's failure trace), prefixed with \"trace: \".\n"
    L"  Exit status: 0 the reporter started, 1 the DLL cannot be loaded or the\n"
    L"  reporter cannot be made or started, 2 bad command line.\n";

bool IsHelp(const std::wstring& arg) {
  return arg == L"--help" || arg == L"-h";
}

// Decimal digits only, up to kMaxSeconds.
std::optional<unsigned long> ParseSeconds(const std::wstring& text) {
  // Ten digits cap the text at 9999999999, which fits in unsigned long long, so the loop cannot
  // overflow and the range check below sees the exact value.
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  unsigned long long value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned long long>(c - L'0');
  }
  // kMaxSeconds is 4294967, so "4294968" is refused; this keeps seconds * 1000 at most 4294967000,
  // below INFINITE, when main passes it to Sleep.
  if (value > kMaxSeconds)
    return std::nullopt;
  return static_cast<unsigned long>(value);
}

int UsageError(std::wostream& err, std::wstring_view problem) {
  err << L"qmhost: " << problem << L"\n" << kUsage;
  return kUsageError;
}

} // namespace

std::variant<HostRun, int> ParseHostCommandLine(const std::vector<std::wstring>& args,
                                                std::wostream& out, std::wostream& err) {
  if (args.empty())
    return UsageError(err, L"no command");
  if (IsHelp(args[0])) {
    out << kUsage;
    return 0;
  }
  if (args[0] == L"--version") {
    out << L"qmhost " << QuillmarkVersion << L"\n";
    return 0;
  }
  if (args[0] != L"run")
    return UsageError(err, L"unknown command '" + args[0] + L"'");

  HostRun run;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    // Only checks that another argument exists: the next one is taken as the value even when it
    // looks like an option, so "--jobfile --dispatch" makes "--dispatch" the path.
    const bool hasValue = i + 1 < args.size();
    if (IsHelp(arg)) {
      out << kUsage;
      return 0;
    } else if (arg == L"--seconds") {
      const std::optional<unsigned long> seconds =
          hasValue ? ParseSeconds(args[++i]) : std::nullopt;
      if (!seconds)
        return UsageError(err, L"--seconds needs a whole number of seconds up to " +
                                   std::to_wstring(kMaxSeconds));
      run.seconds = *seconds;
    } else if (arg == L"--jobfile") {
      if (!hasValue)
        return UsageError(err, L"--jobfile needs a path");
      run.notifications.push_back({NotifyKind::JobFile, args[++i]});
    } else if (arg == L"--dispatch") {
      run.notifications.push_back({NotifyKind::DispatchNow, {}});
    } else if (arg == L"--uninstall") {
      run.notifications.push_back({NotifyKind::ProductUninstall, {}});
    } else if (arg == L"--trace") {
      run.trace = true;
    } else {
      return UsageError(err, L"unknown option '" + arg + L"'");
    }
  }
  return run;
}
