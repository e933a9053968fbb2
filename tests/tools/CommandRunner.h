// Runs a qmtool command in-process and keeps what it printed.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The status a command returned, with everything it wrote to its output stream and to its error
// stream.
struct CommandResult {
  int status;
  std::wstring out;
  std::wstring err;
};

using CommandFunction = int (*)(const std::vector<std::wstring>&, std::wostream&, std::wostream&);

// Each call makes fresh streams, so nothing printed by an earlier run shows in the result.
inline CommandResult RunCommand(CommandFunction command, const std::vector<std::wstring>& args) {
  std::wostringstream out;
  std::wostringstream err;
  const int status = command(args, out, err);
  return {status, out.str(), err.str()};
}
