#include "jobs/ReportRequest.h"

#include "jobs/HttpRequest.h"
#include "jobs/ReportingSettings.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

#include <algorithm>

#include <utility>

namespace quillmark {

namespace {

// One literal per code: the server matches the path's start as it stands.
const wchar_t* ReportPrefix(ReportCode code) {
  switch (code) {
  case ReportCode::Heartbeat:
    return L"/urlrcv.php?mc=1&sc=9&uuid=";
  case ReportCode::Uninstall:
    return L"/urlrcv.php?mc=1&sc=10&uuid=";
  case ReportCode::TalInstall:
    return L"/urlrcv.php?mc=1&sc=11&uuid=";
  case ReportCode::PymInstall:
    return L"/urlrcv.php?mc=1&sc=12&uuid=";
  }
  return L"";
}

} // namespace

std::wstring ReportPath(ReportCode code, const std::wstring& machineUuid,
                        const std::wstring& timeStampText) {
  return ReportPrefix(code) + machineUuid + L"&ts=" + timeStampText;
}

std::optional<ReportServer> ParseReportServer(std::wstring_view text) {
  ReportServer server;
  const auto startsWith = [&](std::wstring_view scheme) {
    return text.size() >= scheme.size() &&
           EqualIgnoringAsciiCase(text.substr(0, scheme.size()), scheme);
  };
  if (startsWith(L"https://")) {
    server.secure = true;
    server.port = 443;
    text.remove_prefix(8);
  } else if (startsWith(L"http://")) {
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const size_t colon = text.find(L':');
  const std::wstring_view host = text.substr(0, colon);
  // A name or an IPv4 address: letters, digits, dots and hyphens.
  if (host.empty() || host.size() > 253 || host.front() == L'.' || host.front() == L'-' ||
      !std::ranges::all_of(host, [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'.' || c == L'-';
      }))
    return std::nullopt;
  server.host = host;
  if (colon != std::wstring_view::npos) {
    const std::wstring_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::ranges::all_of(digits, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      return std::nullopt;
    unsigned port = 0;
    for (const wchar_t c : digits)
      port = port * 10 + static_cast<unsigned>(c - L'0');
    if (port == 0 || port > 65535)
      return std::nullopt;
    server.port = static_cast<unsigned short>(port);
  }
  return server;
}

std::vector<std::wstring> PinList(std::wstring_view text) {
  std::vector<std::wstring> pins;
  while (!text.empty()) {
    const size_t comma = text.find(L',');
    std::wstring_view pin = text.substr(0, comma);
    while (!pin.empty() && pin.front() == L' ')
      pin.remove_prefix(1);
    while (!pin.empty() && pin.back() == L' ')
      pin.remove_suffix(1);
    if (!pin.empty())
      pins.emplace_back(pin);
    text.remove_prefix(comma == std::wstring_view::npos ? text.size() : comma + 1);
  }
  return pins;
}

std::wstring ReportServerText(const ReportServer& server) {
  return (server.secure ? L"https://" : L"http://") + server.host + L":" + DecimalText(server.port);
}

ReportSender::ReportSender(const ReportingSwitch& reporting, RetrySchedule& schedule,
                           const Clock& clock)
    : reporting_(reporting), schedule_(schedule), clock_(clock) {}

Status ReportSender::Send(const std::wstring& path) {
  if (!schedule_.ServerDue(clock_.ElapsedMs())) {
    ++failures_;
    return schedule_.ServerFailure();
  }
  return Request(path);
}

Status ReportSender::SendNow(const std::wstring& path) {
  return Request(path);
}

Status ReportSender::Request(const std::wstring& path) {
  // Asked right before the request: nothing leaves once reporting is off.
  const ReportingSettings settings = reporting_.Current();
  if (!settings.enabled) {
    ++failures_;
    return Status(ERROR_ACCESS_DISABLED_BY_POLICY);
  }
  const ReportServer& server = settings.server;
  const HttpAnswer answer = HttpGetRequest(server, path.c_str());
  ++attempts_;
  if (answer.status.ok()) {
    schedule_.ServerSucceeded();
    return Status();
  }
  ++failures_;
  // Measured from the answer: a request that took its time-out has waited
  // already.
  schedule_.ServerFailed(clock_.ElapsedMs(), answer.status,
                         RetryAfterMs(answer.retryAfter, clock_.UnixTime()));
  return answer.status;
}

} // namespace quillmark
