#include "jobs/ReportWriter.h"

#include "platform/FileOperations.h"

#include <cstdio>
#include <memory>

namespace quillmark {

ReportWriter::ReportWriter()
    : root_(static_cast<TiXmlElement*>(document_.LinkEndChild(new TiXmlElement("ROOT")))) {}

void ReportWriter::AddElement(const std::string& name, const AttributeMap& attributes) {
  auto element = std::make_unique<TiXmlElement>(name.c_str());
  for (const auto& [attribute, value] : attributes)
    element->SetAttribute(attribute.c_str(), value.c_str());
  element->LinkEndChild(new TiXmlText(""));
  root_->LinkEndChild(element.release());
}

Status ReportWriter::Save(const std::wstring& path) const {
  // Text mode, as the library's own SaveFile writes: lines end in CR LF.
  ScopedFile file = OpenFile(path, L"w");
  if (!file)
    return Status(ERROR_OPEN_FAILED);
  const bool printed = document_.SaveFile(file.get());
  return Status(std::fclose(file.release()) == 0 && printed ? ERROR_SUCCESS : ERROR_WRITE_FAULT);
}

std::string ReportWriter::Text() const {
  TiXmlPrinter printer;
  document_.Accept(&printer);
  return printer.CStr();
}

} // namespace quillmark
