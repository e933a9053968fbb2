#pragma once

#include <ostream>
#include <string>
#include <vector>

// `qmtool match`: checks a filter pattern against subjects.
//   match [-s] PATTERN SUBJECT...   one line per subject; case-insensitive
//                                    unless -s is given
//   match --batch FILE              one line per case of FILE
// Each line is "match START END" (offsets in UTF-16 units), "nomatch" or
// "error N" (the parse error of the pattern). Returns 0 unless the command
// line or the batch file is unusable.
int RunMatchCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err);
