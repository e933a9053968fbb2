#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// `qmtool match`: checks a filter pattern against subjects.
//   match [-s] PATTERN SUBJECT...   one line per subject; case-insensitive
//                                    unless -s is given
//   match --batch FILE              one line per case of FILE
// Each line is "match START END" (offsets in UTF-16 units), "nomatch" or
// "error NAME" (the name of the pattern's parse error, which standard error
// also gives). As grep does, returns 0 when any subject matched, 1 when none
// did, 2 when a pattern does not compile or the command line or the batch file
// is unusable.
int RunMatchCommand(const std::vector<std::wstring>& args, std::wostream& out, std::wostream& err);

// The command's usage text, with its exit codes.
std::wstring_view MatchUsage();
