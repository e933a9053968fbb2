#include "jobs/ReportRequest.h"

#include "jobs/HttpRequest.h"

#include <wininet.h>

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

bool IsServerUnreachable(DWORD error) {
  return error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED ||
         error == ERROR_INTERNET_TIMEOUT;
}

ReportSender::ReportSender(ReportServer server) : server_(std::move(server)) {}

Status ReportSender::Send(const std::wstring& path) {
  if (!unreachable_.ok())
    return unreachable_;
  const Status result = HttpGetRequest(server_.host.c_str(), server_.port, path.c_str());
  ++attempts_;
  if (IsServerUnreachable(result.error()))
    unreachable_ = result;
  return result;
}

} // namespace quillmark
