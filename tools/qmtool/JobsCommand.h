#pragma once

#include "platform/Clock.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace quillmark;

// `qmtool jobs MODULEDIR`: lists the job directory of a module folder. The
// pending job files come first, in the order a dispatch would run them, each
// with its place, time value, kind and the class that would run it; then the
// completed files. Changes nothing on disk. Returns 0, 1 when the job
// directory cannot be listed, 2 for a bad command line.
int RunJobsCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err);

// The same, with unstamped files named by `clock`, as a dispatch would name
// them.
int RunJobsCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err,
                   const Clock& clock);

// The command's usage text, with its exit codes.
std::wstring_view JobsUsage();
