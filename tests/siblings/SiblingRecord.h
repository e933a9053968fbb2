// What the test sibling components share: reading the test's instructions
// from the environment and recording the calls they receive.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace sibling {

std::optional<std::wstring> Variable(const wchar_t* name);

// The variable as a decimal number, or `fallback` when it is not set.
long NumberVariable(const std::wstring& name, long fallback);

std::string Utf8(const std::wstring& text);

// Appends `line` and a line break to the file named by `logVariable`, when
// it is set.
void Record(const wchar_t* logVariable, const std::string& line);

// " -> " and the result, the end of every call's line.
std::string Returned(long result);

} // namespace sibling
