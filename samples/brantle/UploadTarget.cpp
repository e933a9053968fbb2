/*
 * Parses an override URL from the environment into a host and port. It falls back to the build's
 * report server when the variable is absent, too long or malformed.
 */
#include "UploadTarget.h"

#include "ReportServer.h"

#include <windows.h>

#include <cwctype>

std::optional<UploadTarget> ParseUploadUrl(const std::wstring& url) {
  constexpr std::wstring_view scheme = L"http://";
  if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0)
    return std::nullopt;
  const std::wstring rest = url.substr(scheme.size());
  const std::wstring authority = rest.substr(0, rest.find(L'/'));
  const size_t colon = authority.find(L':');
  // The host is everything before the first colon, or the whole authority. A parsed target is
  // never secure.
  UploadTarget target{authority.substr(0, colon), 80};
  if (target.host.empty())
    return std::nullopt;
  if (colon != std::wstring::npos) {
    const std::wstring digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5)
      return std::nullopt;
    unsigned long port = 0;
    for (const wchar_t c : digits) {
      if (!std::iswdigit(c))
        return std::nullopt;
      // At most five digits cannot overflow, and the range check below then rejects values such as
      // 70000 or 0.
      port = port * 10 + (c - L'0');
    }
    if (port == 0 || port > 65535)
      return std::nullopt;
    target.port = static_cast<unsigned short>(port);
  }
  return target;
}

UploadTarget CurrentUploadTarget() {
  wchar_t url[512];
  const DWORD length = GetEnvironmentVariableW(kUploadUrlVariable, url, std::size(url));
  if (length > 0 && length < std::size(url)) {
    if (auto target = ParseUploadUrl(std::wstring(url, length)))
      return *target;
  }
  return {ReportServerHost, ReportServerPort, ReportServerSecure};
}
