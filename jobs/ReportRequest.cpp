#include "jobs/ReportRequest.h"

#include "ReportServer.h"
#include "jobs/HttpRequest.h"

#include <wininet.h>

#include <mutex>
#include <optional>

namespace {

struct ServerAddress {
  std::wstring host;
  unsigned short port;
};

thread_local ReportPass* currentPass = nullptr;

std::mutex& TestServerLock() {
  static std::mutex lock;
  return lock;
}

std::optional<ServerAddress>& TestServer() {
  static std::optional<ServerAddress> server;
  return server;
}

ServerAddress ReportServer() {
  std::lock_guard lock(TestServerLock());
  if (TestServer())
    return *TestServer();
  return {ReportServerHost, ReportServerPort};
}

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

ReportPass::ReportPass() : previous_(currentPass) {
  currentPass = this;
}

ReportPass::~ReportPass() {
  currentPass = previous_;
}

DWORD SendReport(const std::wstring& path) {
  ReportPass* pass = currentPass;
  if (pass && pass->unreachable_ != ERROR_SUCCESS)
    return pass->unreachable_;
  const ServerAddress server = ReportServer();
  const DWORD result = HttpGetRequest(server.host.c_str(), server.port, path.c_str());
  if (pass) {
    ++pass->attempts_;
    if (IsServerUnreachable(result))
      pass->unreachable_ = result;
  }
  return result;
}

void SetReportServerForTesting(const std::wstring& host, unsigned short port) {
  std::lock_guard lock(TestServerLock());
  TestServer() = ServerAddress{host, port};
}

void ClearReportServerForTesting() {
  std::lock_guard lock(TestServerLock());
  TestServer().reset();
}
