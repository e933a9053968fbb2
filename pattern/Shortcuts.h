#pragma once

#include "pattern/Program.h"

namespace quillmark {

namespace pattern {

// Fills program.shortcuts from a complete program and rewrites the code
// that they speed up: fused runs of one-unit tests start with a Straight
// instruction, and every GiveBack names its loop's description.
void FindShortcuts(Program& program);

} // namespace pattern

} // namespace quillmark
