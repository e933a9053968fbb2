// Reports over TLS: the system's certificate check under Wine, through a
// TLS front (support/TlsFront.h) to a plain loopback server that records what
// arrived.
#include "jobs/HttpRequest.h"
#include "jobs/ReportRequest.h"
#include "jobs/ReportingSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"
#include "support/TlsFront.h"

#include <gtest/gtest.h>

#include <wininet.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace quillmark;
using namespace testing_http;
using testing_tls::Certificate;
using testing_tls::TlsFront;

namespace {

constexpr wchar_t kPath[] =
    L"/urlrcv.php?mc=1&sc=9&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9&ts=2009110615304";

ReportServer Secure(unsigned short port) {
  return {L"localhost", port, true};
}

TEST(HttpsRequestTest, OnlyACertificateTheSystemAcceptsGetsTheReport) {
  const struct {
    const char* name;
    Certificate certificate;
    // The errors allowed: Wine reports a chain it cannot complete to a root
    // as a failed revocation check, Windows as an unknown authority.
    std::set<DWORD> errors;
  } cases[] = {
      {"trusted", Certificate::Trusted, {ERROR_SUCCESS}},
      {"unknown issuer",
       Certificate::UnknownIssuer,
       {ERROR_INTERNET_INVALID_CA, ERROR_INTERNET_SEC_CERT_REV_FAILED}},
      {"self-signed", Certificate::SelfSigned, {ERROR_INTERNET_INVALID_CA}},
      {"issued for other.example", Certificate::OtherName, {ERROR_INTERNET_SEC_CERT_CN_INVALID}},
  };
  TlsFront& front = TlsFront::Get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    const unsigned short port = front.Serve(c.certificate, server.Port());
    const HttpAnswer answer = HttpGetRequest(Secure(port), kPath);
    EXPECT_TRUE(c.errors.contains(answer.status.error())) << answer.status.error();
    if (!answer.status.ok()) {
      EXPECT_EQ(answer.httpStatus, 0u);
      EXPECT_TRUE(server.Requests().empty()) << "sent to a server the system does not accept";
      continue;
    }
    EXPECT_EQ(answer.httpStatus, 200u);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    RequestParts request = SplitRequest(requests[0]);
    EXPECT_EQ(request.line, "GET /urlrcv.php?mc=1&sc=9&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
                            "&ts=2009110615304 HTTP/1.0");
    std::sort(request.headers.begin(), request.headers.end());
    EXPECT_EQ(request.headers, (std::vector<std::string>{
                                   "Host: localhost:" + std::to_string(port),
                                   "User-Agent: Arkbin",
                               }));
    EXPECT_EQ(request.body, "");
  }
}

// A redirect is the answer (3xx: delivered); the report never goes on to a
// plain HTTP server.
TEST(HttpsRequestTest, ARedirectToPlainHttpIsNotFollowed) {
  TlsFront& front = TlsFront::Get();
  LoopbackHttpServer plain;
  LoopbackHttpServer server;
  server.Release(302, "Location: http://127.0.0.1:" + std::to_string(plain.Port()) + "/moved\r\n");
  const HttpAnswer answer =
      HttpGetRequest(Secure(front.Serve(Certificate::Trusted, server.Port())), kPath);
  EXPECT_TRUE(answer.status.ok());
  EXPECT_EQ(answer.httpStatus, 302u);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(plain.Requests().empty());
}

// A pinned build reports only to a server that shows a pinned key, which it
// checks before the request goes; the system still checks the certificate.
TEST(HttpsRequestTest, APinnedBuildReportsOnlyToAPinnedKey) {
  TlsFront& front = TlsFront::Get();
  const std::wstring pinned = front.Pin(Certificate::Trusted);
  const std::wstring backup = front.Pin(Certificate::Trusted2);
  const struct {
    const char* name;
    std::vector<Certificate> inTurn; // what each connection gets in turn
    std::vector<std::wstring> pins;
    DWORD error;
    size_t received;
  } cases[] = {
      {"the pinned key", {Certificate::Trusted}, {pinned}, ERROR_SUCCESS, 1},
      {"the backup key", {Certificate::Trusted2}, {pinned, backup}, ERROR_SUCCESS, 1},
      {"another key", {Certificate::Trusted2}, {pinned}, kPinMismatchError, 0},
      {"a pinned key the system refuses",
       {Certificate::SelfSigned},
       {front.Pin(Certificate::SelfSigned)},
       ERROR_INTERNET_INVALID_CA,
       0},
      // The pinned key for the check, another for the request: the report
      // went, but not to a server the build reports to.
      {"another key for the request",
       {Certificate::Trusted, Certificate::Trusted2},
       {pinned},
       kPinMismatchError,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    ReportServer pinnedServer = Secure(front.Serve(c.inTurn, server.Port()));
    pinnedServer.publicKeyPins = c.pins;
    const HttpAnswer answer = HttpGetRequest(pinnedServer, kPath);
    EXPECT_EQ(answer.status.error(), c.error);
    EXPECT_EQ(server.Requests().size(), c.received);
  }
}

// A certificate the system refuses is a failure of the server like any
// other: one attempt a wait, until a server it accepts takes the reports.
TEST(HttpsRequestTest, ACertificateErrorWaitsLikeAnUnreachableServer) {
  TlsFront& front = TlsFront::Get();
  LoopbackHttpServer server;
  testing_files::FixedClock clock{testing_files::LocalTime(1994, 11, 6, 8, 49, 37)};
  RetrySchedule schedule{7};
  // Reporting on, to `server`.
  const auto to = [](const ReportServer& target) {
    return ReportingSwitch(
        {HKEY_CURRENT_USER, testing_files::kTestPolicyKey, testing_files::kTestSettingKey}, true,
        target);
  };
  {
    const ReportingSwitch untrusted =
        to(Secure(front.Serve(Certificate::SelfSigned, server.Port())));
    ReportSender sender(untrusted, schedule, clock);
    for (int job = 0; job < 3; ++job)
      EXPECT_EQ(sender.Send(kPath).error(), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
    EXPECT_EQ(sender.Attempts(), 1u);
  }
  const uint32_t wait = schedule.ServerWaitMs(clock.ElapsedMs());
  EXPECT_GT(wait, 0u);
  clock.Skip(wait);
  const ReportingSwitch trusted = to(Secure(front.Serve(Certificate::Trusted, server.Port())));
  ReportSender sender(trusted, schedule, clock);
  for (int job = 0; job < 3; ++job)
    EXPECT_TRUE(sender.Send(kPath).ok());
  EXPECT_EQ(sender.Attempts(), 3u);
  EXPECT_EQ(server.Requests().size(), 3u);
}

} // namespace
