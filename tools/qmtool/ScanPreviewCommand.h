#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// `qmtool scan-preview MODULEDIR`: prints the report document that a Scan job
// of the module folder MODULEDIR would write now, from its "ScanResult.xml",
// its counter file and the stored machine identifier, and the IDs of the
// findings it would report as new. Hands nothing over and writes nothing.
// Returns 0, 1 when a Scan job would stay pending (the scan result or the
// counter file cannot be read), 2 for a bad command line.
int RunScanPreviewCommand(const std::vector<std::wstring>& args, std::wostream& out,
                          std::wostream& err);

// The command's usage text, with its exit codes.
std::wstring_view ScanPreviewUsage();
