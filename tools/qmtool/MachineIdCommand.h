#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// `qmtool machine-id`: shows the stored machine identifier, whether a start
// would accept it, and the 32-digit form that reports would carry. Opens the
// key for reading only and creates nothing. Returns 0 when an acceptable
// identifier is stored, 1 when a start would make a new one, 2 for a bad
// command line.
int RunMachineIdCommand(const std::vector<std::wstring>& args, std::wostream& out,
                        std::wostream& err);

// The command's usage text, with its exit codes.
std::wstring_view MachineIdUsage();
