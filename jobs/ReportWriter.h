// Builds an XML report document: a root "ROOT" with one element per entry.
#pragma once

#include "jobs/AttributeMap.h"

#include "platform/Status.h"

#include <tinyxml.h>

#include <string>

namespace quillmark {

class ReportWriter {
public:
  ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Appends an element `name` to the root with the attributes of `attributes`
  // in the map's order. Each element gets an empty text, so it is written
  // with a separate end tag.
  void AddElement(const std::string& name, const AttributeMap& attributes);

  // Writes the document over the file at `path`, without declaration or
  // byte-order mark. Fails when the file could not be written whole.
  Status Save(const std::wstring& path) const;

  // The document as Save writes it, with "\n" line ends.
  std::string Text() const;

private:
  TiXmlDocument document_;
  TiXmlElement* root_;
};

} // namespace quillmark
