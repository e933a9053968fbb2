// qmhost's command line.
#pragma once

#include "Quillmark.h"

#include <ostream>
#include <string>
#include <variant>
#include <vector>

struct HostNotification {
  NotifyKind kind;
  std::wstring path; // the job file's, for NotifyKind::JobFile
};

// What `qmhost run` does: starts a reporter, makes the notifications in order,
// waits, then stops and releases it.
struct HostRun {
  unsigned long seconds = 10;
  bool trace = false;
  std::vector<HostNotification> notifications;
};

// The run that `args`, the arguments after the program name, ask for. When
// they ask for none, the exit status instead: 0 after the usage (--help or -h,
// first or among run's options) or the version (--version) went to `out`, 2
// after what is wrong with the command line went to `err`, with the usage.
std::variant<HostRun, int> ParseHostCommandLine(const std::vector<std::wstring>& args,
                                                std::wostream& out, std::wostream& err);
