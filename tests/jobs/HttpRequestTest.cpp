/*
 * Checks how report requests are built and sent. ReportPath and ParseReportServer build and parse,
 * HttpGetRequest is run against LoopbackHttpServer, and ReportSender paces attempts. The sender
 * tests share one RetrySchedule and one FixedClock across many short-lived senders. The wait set
 * by a failure therefore carries across jobs and passes, and the clock moves only when a test
 * skips it.
 */
#include "jobs/HttpRequest.h"
#include "jobs/ReportRequest.h"
#include "jobs/ReportingSettings.h"
#include "platform/ScopedHandle.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace quillmark;

using namespace testing_http;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kUuid[] = L"0A1B2C3D4E5F60718293A4B5C6D7E8F9";
constexpr wchar_t kPath[] =
    L"/urlrcv.php?mc=1&sc=9&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9&ts=2009110615304";

TEST(ReportPathTest, EachCodeHasItsPrefixFollowedByIdentifierAndStamp) {
  const struct {
    ReportCode code;
    std::wstring expected;
  } cases[] = {
      {ReportCode::Heartbeat, L"/urlrcv.php?mc=1&sc=9&uuid="},
      {ReportCode::Uninstall, L"/urlrcv.php?mc=1&sc=10&uuid="},
      {ReportCode::TalInstall, L"/urlrcv.php?mc=1&sc=11&uuid="},
      {ReportCode::PymInstall, L"/urlrcv.php?mc=1&sc=12&uuid="},
  };
  // Every path is the code's prefix, then the identifier, then "&ts=" and the stamp, as in kPath.
  for (const auto& c : cases)
    EXPECT_EQ(ReportPath(c.code, kUuid, L"2009110615304"),
              c.expected + kUuid + L"&ts=2009110615304");
}

// Only the http or https scheme (in any case) with a host and an optional port from 1 to 65535 is
// accepted; the default ports are 80 and 443. A path, a trailing slash, user info, a space, a
// leading hyphen, or an empty or non-numeric port gives nullopt.
TEST(ReportServerTest, OnlyASchemeAHostAndAPortAreAServer) {
  const struct {
    const wchar_t* text;
    std::optional<ReportServer> server;
  } cases[] = {
      {L"http://report.example.com", ReportServer{L"report.example.com", 80, false}},
      {L"https://report.example.com", ReportServer{L"report.example.com", 443, true}},
      {L"HTTPS://10.0.0.7:8443", ReportServer{L"10.0.0.7", 8443, true}},
      {L"http://r-1.example:65535", ReportServer{L"r-1.example", 65535, false}},
      {L"", std::nullopt},
      {L"report.example.com", std::nullopt},
      {L"ftp://report.example.com", std::nullopt},
      {L"http://", std::nullopt},
      {L"http://report.example.com/", std::nullopt},
      {L"http://report.example.com/urlrcv.php", std::nullopt},
      {L"http://report.example.com:", std::nullopt},
      {L"http://report.example.com:0", std::nullopt},
      {L"http://report.example.com:65536", std::nullopt},
      {L"http://report.example.com:80x", std::nullopt},
      {L"http://user@report.example.com", std::nullopt},
      {L"http://report example.com", std::nullopt},
      {L"http://-report.example.com", std::nullopt},
      {L" http://report.example.com", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseReportServer(c.text), c.server) << testing::PrintToString(c.text);
    if (c.server) {
      // Each parsed server must survive a round trip through its text form.
      EXPECT_EQ(ParseReportServer(ReportServerText(*c.server)), c.server);
    }
  }
}

TEST(ReportServerTest, PinsAreListedBetweenCommas) {
  EXPECT_EQ(PinList(L""), std::vector<std::wstring>{});
  // Entries are split at commas and trimmed of spaces, and empty ones are dropped. Here "A+/=,
  // b=,, c= ," gives three pins.
  EXPECT_EQ(PinList(L"A+/=, b=,, c= ,"), (std::vector<std::wstring>{L"A+/=", L"b=", L"c="}));
}

TEST(HttpRequestTest, SendsOnlyTheRequestLineTheAgentAndTheHost) {
  LoopbackHttpServer server;
  EXPECT_TRUE(HttpGetRequest({L"127.0.0.1", server.Port()}, kPath).status.ok());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  RequestParts request = SplitRequest(requests[0]);
  EXPECT_EQ(request.line, "GET /urlrcv.php?mc=1&sc=9&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
                          "&ts=2009110615304 HTTP/1.0");
  // Header order is not fixed, so the headers are sorted before the comparison.
  std::sort(request.headers.begin(), request.headers.end());
  EXPECT_EQ(request.headers, (std::vector<std::string>{
                                 "Host: 127.0.0.1:" + std::to_string(server.Port()),
                                 "User-Agent: Arkbin",
                             }));
  EXPECT_EQ(request.body, "");
  // The blank line shows the header block was properly ended.
  EXPECT_NE(requests[0].find("\r\n\r\n"), std::string::npos);
}

// Taken, or refused for good: done. Not taken, or no answer at all: the report
// stays pending, with the status as its error.
TEST(HttpRequestTest, EachAnswerHasItsMeaning) {
  // 2xx, 3xx, 400, 404 and 410 count as success. 407, 408, 429 and 5xx map to HttpStatusError of
  // the status. A closed connection gives status 0.
  const struct {
    int serve;
    DWORD error;
    unsigned status;
  } cases[] = {
      {200, ERROR_SUCCESS, 200},
      {204, ERROR_SUCCESS, 204},
      {302, ERROR_SUCCESS, 302},
      {400, ERROR_SUCCESS, 400},
      {404, ERROR_SUCCESS, 404},
      {410, ERROR_SUCCESS, 410},
      {407, HttpStatusError(407), 407},
      {408, HttpStatusError(408), 408},
      {429, HttpStatusError(429), 429},
      {500, HttpStatusError(500), 500},
      {502, HttpStatusError(502), 502},
      {503, HttpStatusError(503), 503},
      {504, HttpStatusError(504), 504},
      // Read and closed without an answer: Wine's WinINet takes the request
      // as sent, but no status line came back.
      {LoopbackHttpServer::kClose, ERROR_HTTP_INVALID_SERVER_RESPONSE, 0},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(c.serve);
    const HttpAnswer answer = HttpGetRequest({L"127.0.0.1", server.Port()}, kPath);
    EXPECT_EQ(answer.status.error(), c.error) << c.serve;
    EXPECT_EQ(answer.httpStatus, c.status) << c.serve;
    // Exactly one request per call shows HttpGetRequest never retries on its own.
    EXPECT_EQ(server.Requests().size(), 1u) << c.serve;
  }
  LoopbackHttpServer reset(LoopbackHttpServer::kReset);
  EXPECT_FALSE(HttpGetRequest({L"127.0.0.1", reset.Port()}, kPath).status.ok());
  EXPECT_EQ(HttpGetRequest({L"127.0.0.1", RefusingPort()}, kPath).status.error(),
            static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST(HttpRequestTest, ReadsRetryAfterAsItStands) {
  LoopbackHttpServer server;
  // The Retry-After header is kept exactly as sent, whether seconds or a date. One server is
  // reused, and each Release sets its next answer.
  for (const std::string value : {"120", "Sun, 06 Nov 1994 08:51:37 GMT"}) {
    server.Release(503, "Retry-After: " + value + "\r\n");
    const HttpAnswer answer = HttpGetRequest({L"127.0.0.1", server.Port()}, kPath);
    EXPECT_EQ(answer.status.error(), HttpStatusError(503));
    EXPECT_EQ(answer.retryAfter, value);
  }
  server.Release(503);
  // Without the header, retryAfter is empty.
  EXPECT_EQ(HttpGetRequest({L"127.0.0.1", server.Port()}, kPath).retryAfter, "");
}

TEST(HttpRequestTest, WaitsForTheAnswer) {
  LoopbackHttpServer server(LoopbackHttpServer::kHold);
  // kHold keeps the request unanswered. The thread releases it 300 ms after it arrives, so an
  // elapsed time of at least 300 ms shows the call blocked until the answer.
  std::thread release([&] {
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    std::this_thread::sleep_for(300ms);
    server.Release(500);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGetRequest({L"127.0.0.1", server.Port()}, kPath).status.error(),
            HttpStatusError(500));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  release.join();
}

class ReportSenderTest : public ::testing::Test {
protected:
  // Sends `count` reports through a new sender, as one pass does, and
  // returns the requests it made.
  unsigned Pass(unsigned short port, int count, Status expected) {
    // Every pass gets a new sender, but schedule_ and clock_ outlive them all. Wait state
    // therefore passes from one pass to the next.
    const ReportingSwitch reporting = To(port);
    ReportSender sender(reporting, schedule_, clock_);
    for (int job = 0; job < count; ++job)
      EXPECT_EQ(sender.Send(kPath), expected) << "job " << job;
    return sender.Attempts();
  }

  // Reporting on, to `port` on loopback.
  static ReportingSwitch To(unsigned short port) {
    return ReportingSwitch(
        {HKEY_CURRENT_USER, testing_files::kTestPolicyKey, testing_files::kTestSettingKey}, true,
        {L"127.0.0.1", port});
  }

  testing_files::FixedClock clock_{testing_files::LocalTime(1994, 11, 6, 8, 49, 37)};
  RetrySchedule schedule_{7};
};

// While the server fails, one request goes per wait, across every job and
// pass; the waits double. The first success ends them.
TEST_F(ReportSenderTest, AFailingServerGetsOneAttemptAnInterval) {
  const unsigned short refusing = RefusingPort();
  const Status refused(ERROR_INTERNET_CANNOT_CONNECT);
  uint32_t previous = 0;
  for (int failure = 1; failure <= 4; ++failure) {
    // In the first pass, one request goes and the other two jobs fail without one. The second
    // pass, with no clock change, sends nothing.
    EXPECT_EQ(Pass(refusing, 3, refused), 1u) << failure;
    EXPECT_EQ(Pass(refusing, 3, refused), 0u) << failure;
    const uint32_t wait = schedule_.ServerWaitMs(clock_.ElapsedMs());
    EXPECT_GT(wait, previous) << failure;
    // The wait lies between half of RetryIntervalMs(failure), less 100 ms, and the whole interval.
    // It must also exceed the previous interval, so for failure 2 it is above RetryIntervalMs(1).
    EXPECT_LE(wait, RetryIntervalMs(failure));
    EXPECT_GE(wait + 100, RetryIntervalMs(failure) / 2);
    clock_.Skip(wait);
    previous = RetryIntervalMs(failure);
  }

  LoopbackHttpServer server;
  // Once the wait is over, a working server takes all three reports.
  EXPECT_EQ(Pass(server.Port(), 3, Status()), 3u);
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(Pass(refusing, 1, refused), 1u) << "the waits start again from a second";
  // The success reset the back-off, so a new failure waits at most RetryIntervalMs(1).
  EXPECT_LE(schedule_.ServerWaitMs(clock_.ElapsedMs()), RetryIntervalMs(1));
}

TEST_F(ReportSenderTest, TheServersRetryAfterSetsTheWaitUpToAnHour) {
  LoopbackHttpServer server;
  const Status overloaded(HttpStatusError(503));
  const struct {
    std::string header;
    uint32_t waitMs;
  } cases[] = {
      {"Retry-After: 120\r\n", 120000},
      // The clock reads 1994-11-06 08:49:37, local time taken as UTC.
      {"Retry-After: Sun, 06 Nov 1994 08:54:37 GMT\r\n", 300000},
      {"Retry-After: 86400\r\n", 3600000},
  };
  for (const auto& c : cases) {
    server.Release(503, c.header);
    EXPECT_EQ(Pass(server.Port(), 2, overloaded), 1u) << c.header;
    const uint32_t wait = schedule_.ServerWaitMs(clock_.ElapsedMs());
    EXPECT_LE(wait, c.waitMs) << c.header;
    EXPECT_GE(wait + 2000, c.waitMs) << c.header;
    // Skipping the full wait lets the next case's first job go.
    clock_.Skip(c.waitMs);
  }
  // 429 is the same; a refused report (404) is done and ends the waiting.
  server.Release(429, "Retry-After: 5\r\n");
  EXPECT_EQ(Pass(server.Port(), 2, Status(HttpStatusError(429))), 1u);
  clock_.Skip(5000);
  server.Release(404);
  // A 404 counts as done, so both jobs are sent and the wait ends.
  EXPECT_EQ(Pass(server.Port(), 2, Status()), 2u);
}

// The uninstall report a host waits for goes even while the server waits.
TEST_F(ReportSenderTest, SendNowIgnoresTheWait) {
  // The first pass sets a wait. SendNow still makes both attempts and counts both failures.
  const unsigned short refusing = RefusingPort();
  EXPECT_EQ(Pass(refusing, 1, Status(ERROR_INTERNET_CANNOT_CONNECT)), 1u);
  const ReportingSwitch reporting = To(refusing);
  ReportSender sender(reporting, schedule_, clock_);
  EXPECT_FALSE(sender.SendNow(kPath).ok());
  EXPECT_FALSE(sender.SendNow(kPath).ok());
  EXPECT_EQ(sender.Attempts(), 2u);
  EXPECT_EQ(sender.Failures(), 2u);
}

TEST(HttpRequestTest, LeavesNoHandleOpen) {
  LoopbackHttpServer server;
  const unsigned short refusing = RefusingPort();
  // WinINet gives each new handle the lowest free number: handles left open
  // by the requests would push the last of a batch of new handles further up.
  const auto lastOfNewHandles = [] {
    // The batch is destroyed on return, closing all 256 handles so the next probe starts from the
    // same free numbers.
    std::vector<ScopedInternetHandle> batch;
    for (int i = 0; i < 256; ++i)
      batch.emplace_back(InternetOpenW(L"probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    return reinterpret_cast<uintptr_t>(batch.back().get());
  };
  const uintptr_t before = lastOfNewHandles();
  // Each round makes one successful and one refused request, covering both exit paths.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(HttpGetRequest({L"127.0.0.1", server.Port()}, kPath).status.ok());
    ASSERT_FALSE(HttpGetRequest({L"127.0.0.1", refusing}, kPath).status.ok());
  }
  EXPECT_EQ(lastOfNewHandles(), before);
  EXPECT_EQ(server.Requests().size(), 20u);
}

} // namespace
