#include "jobs/ReportRequest.h"

#include "jobs/HttpRequest.h"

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

ReportSender::ReportSender(ReportServer server, RetrySchedule& schedule, const Clock& clock)
    : server_(std::move(server)), schedule_(schedule), clock_(clock) {}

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
  const HttpAnswer answer = HttpGetRequest(server_.host.c_str(), server_.port, path.c_str());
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
