// How deep the XML parser would nest elements when it reads a text.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmark {

// The parser recurses once per open element, so a text with deep nesting
// would exhaust the thread's stack. This follows the parser's own reading of
// tags, quoted values, comments, sections and multi-byte characters, and
// gives the deepest element nesting it would reach on `text` (the bytes it
// is handed, line ends already normalised), or a larger number; never a
// smaller one. Reading stops where the parser would stop with an error.
size_t XmlNestingDepth(std::string_view text);

} // namespace quillmark
