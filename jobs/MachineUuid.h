// The machine identifier in the form reports carry it.
#pragma once

#include "platform/Status.h"

#include <windows.h>

#include <string>

namespace quillmark {

// True for the 38-character texts shaped like a braced GUID: a first and last
// character other than "a", letters or digits in the digit places and "-" in
// the four dash places.
bool IsGuidShape(const std::wstring& text);

// Turns a braced identifier into the 32-character form that reports carry.
// Fails with ERROR_BAD_FORMAT, `text` unchanged, when it is not shaped like a
// GUID.
Status MakeMachineUuid(std::wstring& text);

} // namespace quillmark
