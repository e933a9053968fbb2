#include "jobs/ScanResult.h"

#include "jobs/XmlNesting.h"
#include "platform/FileOperations.h"

#include <cerrno>
#include <io.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quillmark {

namespace {

// The first child named `name` and the following siblings of that name, or
// nothing when that first child is not an element.
template <typename Visit> void ForEachNamed(TiXmlNode& parent, const char* name, Visit&& visit) {
  TiXmlNode* first = parent.FirstChild(name);
  for (TiXmlElement* element = first ? first->ToElement() : nullptr; element;
       element = element->NextSiblingElement(name))
    visit(*element);
}

// A scan result nests four levels deep; a file nested far deeper would make
// the parser's recursion run out of stack and end the host process.
constexpr size_t kMaxScanResultNesting = 256;

// The parser steps over the bytes that follow a multi-byte lead byte, even
// over the terminator; this many of them keep it inside the buffer.
constexpr size_t kParserOverrun = 8;

// The file's bytes up to the first null, with line ends normalised to "\n" as
// the parser's own file loading does. A file over the limit is refused before
// it is read; the reading holds to the limit too, for a file that grows
// meanwhile or has no length to look at first (a pipe).
Result<std::string> ReadXmlText(std::FILE* file) {
  const int64_t length = _filelengthi64(_fileno(file));
  if (length > static_cast<int64_t>(kMaxScanResultBytes))
    return Status(ERROR_FILE_TOO_LARGE);
  std::string text;
  // With room for the parser's padding, so that appending it copies nothing.
  if (length > 0)
    text.reserve(static_cast<size_t>(length) + kParserOverrun);
  char chunk[65536];
  size_t read = 0;
  while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    if (read > kMaxScanResultBytes - text.size())
      return Status(ERROR_FILE_TOO_LARGE);
    text.append(chunk, read);
  }
  if (std::ferror(file))
    return Status(ERROR_READ_FAULT);
  text.resize(std::char_traits<char>::length(text.c_str()));
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    if (text[in] == '\r') {
      text[out++] = '\n';
      if (in + 1 < text.size() && text[in + 1] == '\n')
        ++in;
    } else {
      text[out++] = text[in];
    }
  }
  text.resize(out);
  return text;
}

std::string AttributeText(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value ? value : "";
}

} // namespace

int32_t ParseItemId(const char* text) {
  // strtol is atoi with defined behaviour out of range; long is 32 bits here.
  static_assert(sizeof(long) == sizeof(int32_t));
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

Result<std::vector<ScanItem>> ReadScanResult(const std::wstring& path) {
  ScopedFile file = OpenFile(path, L"rb");
  if (!file)
    return Status(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_OPEN_FAILED);
  Result<std::string> read = ReadXmlText(file.get());
  file.reset();
  if (!read)
    return read.status();
  std::string& text = read.value();
  if (XmlNestingDepth(text) > kMaxScanResultNesting)
    return Status(ERROR_INVALID_DATA);
  text.append(kParserOverrun, '\0');
  TiXmlDocument document;
  document.Parse(text.c_str());
  if (document.Error())
    return Status(ERROR_INVALID_DATA);

  std::vector<ScanItem> items;
  TiXmlNode* message = document.FirstChild("Msg");
  if (!message)
    return items;
  ForEachNamed(*message, "Type", [&](TiXmlElement& type) {
    ForEachNamed(type, "Src", [&](TiXmlElement& source) {
      const std::string location = AttributeText(source, "Location");
      ForEachNamed(source, "Item", [&](TiXmlElement& item) {
        const char* id = item.Attribute("ID");
        if (!id)
          return;
        ScanItem found;
        found.id = ParseItemId(id);
        if (found.id == -1)
          return;
        found.keyPath = location;
        found.regValue = AttributeText(item, "RegValue");
        found.name = AttributeText(item, "Name");
        found.file = AttributeText(item, "File");
        found.md5 = AttributeText(item, "Md5");
        found.enable = AttributeText(item, "Enable");
        items.push_back(std::move(found));
      });
    });
  });
  return items;
}

} // namespace quillmark
