// The name of the installed anti-virus product, as the product's search
// component finds it.
#pragma once

#include <cstddef>
#include <string>

namespace quillmark {

// Longer names are cut to this many characters.
inline constexpr size_t kAntivirusNameLength = 56;

// Asks the search component `library` (loaded by the normal DLL search) for
// the product name. Empty when the component is missing, fails or finds
// nothing. The component is loaded and freed within the call.
std::wstring GetAntivirusName(const wchar_t* library = L"Corvane.dll");

} // namespace quillmark
