// The attributes of one report element, in the order they are written.
#pragma once

#include <map>
#include <string>

namespace quillmark {

// Attribute name to value, both 8-bit text; names are kept in ascending byte
// order, which is the order the report writes them in.
using AttributeMap = std::map<std::string, std::string>;

} // namespace quillmark
