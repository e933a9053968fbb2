#include "jobs/ScanResult.h"

#include "platform/ScopedFile.h"

#include <tinyxml.h>

#include <cstdlib>
#include <utility>

namespace {

// The first child named `name` and the following siblings of that name, or
// nothing when that first child is not an element.
template <typename Visit> void ForEachNamed(TiXmlNode& parent, const char* name, Visit&& visit) {
  TiXmlNode* first = parent.FirstChild(name);
  for (TiXmlElement* element = first ? first->ToElement() : nullptr; element;
       element = element->NextSiblingElement(name))
    visit(*element);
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

std::optional<std::vector<ScanItem>> ReadScanResult(const std::wstring& path) {
  ScopedFile file(_wfopen(path.c_str(), L"rb"));
  if (!file)
    return std::nullopt;
  TiXmlDocument document;
  if (!document.LoadFile(file.get()))
    return std::nullopt;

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
