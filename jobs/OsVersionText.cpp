/*
 * Joins the major and minor numbers with the last character of the service-pack text, and yields
 * nothing when ReadOsVersion gives no version, so callers can tell a missing version apart.
 */
#include "jobs/OsVersionText.h"

#include "platform/NumberText.h"
#include "platform/OsVersion.h"

namespace quillmark {

std::wstring FormatOsVersion(DWORD major, DWORD minor, std::wstring_view servicePack) {
  std::wstring text = DecimalText(major) + L"." + DecimalText(minor) + L".";
  if (!servicePack.empty())
    text += servicePack.back();
  return text;
}

std::optional<std::wstring> GetOsVersionText() {
  const std::optional<OsVersion> version = ReadOsVersion();
  if (!version)
    return std::nullopt;
  return FormatOsVersion(version->major, version->minor, version->servicePack);
}

} // namespace quillmark
