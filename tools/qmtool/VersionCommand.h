#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// `qmtool version FILE [MASK]`: prints the fields of FILE's version resource
// that MASK selects (decimal or 0x hexadecimal; every field when left out),
// one line each, as the component reads them, then the reader's result code.
// Returns 0 when every selected field was read, 1 when the reader failed,
// 2 for a bad command line.
int RunVersionCommand(const std::vector<std::wstring>& args, std::wostream& out,
                      std::wostream& err);

// The command's usage text, with its exit codes.
std::wstring_view VersionUsage();
