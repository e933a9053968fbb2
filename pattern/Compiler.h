#pragma once

#include "pattern/PatternMatcher.h"
#include "pattern/Program.h"

#include <string_view>

namespace quillmark {

namespace pattern {

// Compiles pattern text, already lowered for a case-insensitive program, into
// program.code, counting its captures and memory slots. Stops at the first
// error; the code is then incomplete.
ParseError Compile(std::wstring_view pattern, Program& program);

} // namespace pattern

} // namespace quillmark
