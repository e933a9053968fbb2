// qmtool's command line: picks the command and answers --help and --version.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs qmtool with `args`, the arguments after the program name, writing its
// output and its errors to `out` and `err` in UTF-8. Returns the exit status:
// the command's own, 0 after --help, -h or --version (the tool's or a
// command's usage and the version go to `out`), 2 for a missing or unknown
// command (the usage goes to `err`).
int RunQmtool(const std::vector<std::wstring>& args, std::ostream& out, std::ostream& err);
