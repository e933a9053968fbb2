/*
 * Checks CheckReportServer, which resolves the host, opens a TCP connection within a timeout and,
 * for HTTPS, completes a TLS handshake and can compare the server's key with pinned keys. The
 * tests use loopback listeners, a refusing port, a name under the reserved .invalid domain, a
 * shared TlsFront that serves a chosen certificate in front of a LoopbackHttpServer, and a
 * listener with no queue. Over TLS the server behind the front must receive no request, because
 * the check stops after the handshake.
 */
#include "diagnostics/ServerReachability.h"

#include "support/LoopbackHttpServer.h"
#include "support/TlsFront.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmark;
using testing_http::ListenOnLoopback;
using testing_http::PortOf;
using testing_http::RefusingPort;

namespace {

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// Port 0 lets the system choose the port, and PortOf reads back the one it chose.
TEST(ServerReachabilityTest, ReportsWhetherTheNameResolvesAndTheConnectionOpens) {
  const testing_http::Socket listener = ListenOnLoopback(0);
  const unsigned short listening = PortOf(listener);
  const unsigned short refusing = RefusingPort();
  // Each string in found must appear in the finding; a plain finding names the host and port, then
  // the resolved address.
  const struct {
    const char* name;
    std::wstring host;
    unsigned short port;
    CheckLevel level;
    std::vector<std::wstring> found;
  } cases[] = {
      {"listening",
       L"127.0.0.1",
       listening,
       CheckLevel::Ok,
       {L"127.0.0.1:" + std::to_wstring(listening) + L" resolves to 127.0.0.1, connects in ",
        L" ms"}},
      // A name, resolved: the finding shows the address it connected to.
      {"listening, by name",
       L"localhost",
       listening,
       CheckLevel::Ok,
       {L"resolves to 127.0.0.1, connects in "}},
      {"nobody listening",
       L"127.0.0.1",
       refusing,
       CheckLevel::Fail,
       {L"127.0.0.1: refused", L"WSAECONNREFUSED"}},
      {"no such name",
       L"no-such-host.invalid",
       80,
       CheckLevel::Fail,
       {L"no-such-host.invalid does not resolve: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A two-field target is plain TCP; 2000 ms bounds each case.
    const CheckResult result = CheckReportServer({c.host, c.port}, 2000);
    EXPECT_EQ(result.name, L"report server");
    EXPECT_EQ(result.level, c.level);
    for (const std::wstring& part : c.found)
      EXPECT_TRUE(Contains(result.found, part)) << testing::PrintToString(result.found);
    // Advice is given exactly when the level is not Ok.
    EXPECT_EQ(result.advice.empty(), c.level == CheckLevel::Ok);
  }
}

// Over TLS the check ends with the handshake: the system's verdict on the
// certificate, named as the component's requests name it, and no request.
TEST(ServerReachabilityTest, OverTlsTheHandshakeAndTheCertificateDecide) {
  using testing_tls::Certificate;
  // One shared front, fetched with Get, serves every case.
  testing_tls::TlsFront& front = testing_tls::TlsFront::Get();
  const struct {
    const char* name;
    Certificate certificate;
    CheckLevel level;
    std::wstring found;
  } cases[] = {
      {"trusted", Certificate::Trusted, CheckLevel::Ok, L"completes a TLS handshake in "},
      {"unknown issuer", Certificate::UnknownIssuer, CheckLevel::Fail,
       L", but the system does not accept its certificate: error 12045 "
       L"(ERROR_INTERNET_INVALID_CA)"},
      {"self-signed", Certificate::SelfSigned, CheckLevel::Fail,
       L", but the system does not accept its certificate: error 12045 "
       L"(ERROR_INTERNET_INVALID_CA)"},
      {"issued for other.example", Certificate::OtherName, CheckLevel::Fail,
       L", but the system does not accept its certificate: error 12038 "
       L"(ERROR_INTERNET_SEC_CERT_CN_INVALID)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so the empty-request check below covers this case alone; Serve
    // returns the TLS port placed in front of it.
    const testing_http::LoopbackHttpServer server;
    const unsigned short port = front.Serve(c.certificate, server.Port());
    const CheckResult result = CheckReportServer({L"localhost", port, true}, 5000);
    EXPECT_EQ(result.level, c.level);
    EXPECT_TRUE(Contains(result.found, L"https://localhost:" + std::to_wstring(port) +
                                           L" resolves to 127.0.0.1, connects in "))
        << testing::PrintToString(result.found);
    EXPECT_TRUE(Contains(result.found, c.found)) << testing::PrintToString(result.found);
    EXPECT_EQ(result.advice.empty(), c.level == CheckLevel::Ok);
    if (c.level == CheckLevel::Fail) {
      EXPECT_TRUE(Contains(result.advice, L"certificate")) << testing::PrintToString(result.advice);
    }
    // No request reached the server behind the front, so the check ended at the handshake.
    EXPECT_TRUE(server.Requests().empty());
  }

  // A server that takes the connection and never answers the handshake.
  const testing_http::Socket silent = ListenOnLoopback(0);
  const CheckResult result = CheckReportServer({L"localhost", PortOf(silent), true}, 300);
  EXPECT_EQ(result.level, CheckLevel::Fail);
  EXPECT_TRUE(
      Contains(result.found, L", but no TLS handshake completes: error 10060 (WSAETIMEDOUT)"))
      << testing::PrintToString(result.found);
  EXPECT_TRUE(Contains(result.advice, L"serves HTTPS at this port"))
      << testing::PrintToString(result.advice);
}

TEST(ServerReachabilityTest, APinnedBuildChecksTheServersKey) {
  using testing_tls::Certificate;
  testing_tls::TlsFront& front = testing_tls::TlsFront::Get();
  const testing_http::LoopbackHttpServer server;
  const unsigned short port = front.Serve(Certificate::Trusted, server.Port());
  // Pin gives the pin string of a certificate's key, and Trusted2 provides a pin for a key the
  // server does not use.
  const std::wstring pinned = front.Pin(Certificate::Trusted);
  const std::wstring other = front.Pin(Certificate::Trusted2);

  // The fourth field lists the pins; a match with any one of them passes. These calls give no
  // timeout, so the default is used.
  const CheckResult matching = CheckReportServer({L"localhost", port, true, {other, pinned}});
  EXPECT_EQ(matching.level, CheckLevel::Ok);
  EXPECT_TRUE(Contains(matching.found, L", and its key is one this build pins"))
      << testing::PrintToString(matching.found);

  // With only the other pin listed, the finding shows the server's actual pin and the advice names
  // the QUILLMARK_REPORT_PIN setting.
  const CheckResult another = CheckReportServer({L"localhost", port, true, {other}});
  EXPECT_EQ(another.level, CheckLevel::Fail);
  EXPECT_TRUE(
      Contains(another.found, L"but its key (pin " + pinned + L") is not one this build pins"))
      << testing::PrintToString(another.found);
  EXPECT_TRUE(Contains(another.advice, L"QUILLMARK_REPORT_PIN"));
  EXPECT_TRUE(server.Requests().empty());
}

TEST(ServerReachabilityTest, ConnectionNobodyAnswersTimesOut) {
  // A listener that accepts nothing and queues no connection: once its queue
  // is full, further connection requests go unanswered.
  const testing_http::Winsock& ws = testing_http::Winsock::Get();
  const testing_http::Socket listener(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  ASSERT_TRUE(listener);
  // The port is left zero by value-initialisation, so bind takes a port the system chooses.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = 0x0100007F; // 127.0.0.1 in network order
  ASSERT_EQ(ws.bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Backlog 0 keeps the queue as short as the system allows.
  ASSERT_EQ(ws.listen(listener.get(), 0), 0);
  const unsigned short port = PortOf(listener);

  CheckResult result;
  // The system may still queue the first attempts, so up to 8 are made, stopping at the first
  // Fail.
  for (int attempt = 0; attempt < 8 && result.level != CheckLevel::Fail; ++attempt)
    result = CheckReportServer({L"127.0.0.1", port}, 300);
  EXPECT_EQ(result.level, CheckLevel::Fail);
  EXPECT_TRUE(Contains(result.found, L"127.0.0.1: no answer within 300 ms"))
      << testing::PrintToString(result.found);
}

} // namespace
