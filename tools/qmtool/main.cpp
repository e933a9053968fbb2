// Diagnostics for support staff: each command inspects, none changes anything.
#include "tools/Utf8Output.h"
#include "tools/qmtool/CommandLine.h"

#include <iostream>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  const ConsoleUtf8Output console;
  const int status =
      RunQmtool(std::vector<std::wstring>(argv + 1, argv + argc), std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
