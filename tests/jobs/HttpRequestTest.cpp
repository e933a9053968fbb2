#include "jobs/HttpRequest.h"
#include "jobs/ReportRequest.h"
#include "platform/ScopedHandle.h"
#include "support/LoopbackHttpServer.h"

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
  for (const auto& c : cases)
    EXPECT_EQ(ReportPath(c.code, kUuid, L"2009110615304"),
              c.expected + kUuid + L"&ts=2009110615304");
}

TEST(HttpRequestTest, SendsOnlyTheRequestLineTheAgentAndTheHost) {
  LoopbackHttpServer server;
  EXPECT_TRUE(HttpGetRequest(L"127.0.0.1", server.Port(), kPath).ok());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  RequestParts request = SplitRequest(requests[0]);
  EXPECT_EQ(request.line, "GET /urlrcv.php?mc=1&sc=9&uuid=0A1B2C3D4E5F60718293A4B5C6D7E8F9"
                          "&ts=2009110615304 HTTP/1.0");
  std::sort(request.headers.begin(), request.headers.end());
  EXPECT_EQ(request.headers, (std::vector<std::string>{
                                 "Host: 127.0.0.1:" + std::to_string(server.Port()),
                                 "User-Agent: Arkbin",
                             }));
  EXPECT_EQ(request.body, "");
  EXPECT_NE(requests[0].find("\r\n\r\n"), std::string::npos);
}

TEST(HttpRequestTest, AnyAnswerCountsAsSent) {
  for (int status : {200, 404, 500}) {
    LoopbackHttpServer server(status);
    EXPECT_TRUE(HttpGetRequest(L"127.0.0.1", server.Port(), kPath).ok()) << status;
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(HttpRequestTest, RefusedConnectionGivesTheWinInetError) {
  EXPECT_EQ(HttpGetRequest(L"127.0.0.1", RefusingPort(), kPath).error(),
            static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST(HttpRequestTest, WaitsForTheAnswer) {
  LoopbackHttpServer server(LoopbackHttpServer::kHold);
  std::thread release([&] {
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    std::this_thread::sleep_for(300ms);
    server.Release(500);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(HttpGetRequest(L"127.0.0.1", server.Port(), kPath).ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  release.join();
}

TEST(ReportSenderTest, AnUnreachableServerIsTriedOnceASender) {
  const unsigned short refusing = RefusingPort();
  for (int pass = 0; pass < 2; ++pass) {
    ReportSender sender({L"127.0.0.1", refusing});
    for (int job = 0; job < 3; ++job)
      EXPECT_EQ(sender.Send(kPath).error(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(sender.Attempts(), 1u) << "pass " << pass;
  }

  // A server that answers, even with an error or by dropping the
  // connection, is reachable: every report of the pass is tried.
  for (const int status : {500, LoopbackHttpServer::kReset}) {
    LoopbackHttpServer server(status);
    ReportSender sender({L"127.0.0.1", server.Port()});
    for (int job = 0; job < 3; ++job)
      static_cast<void>(sender.Send(kPath));
    EXPECT_EQ(sender.Attempts(), 3u) << "status " << status;
    EXPECT_EQ(server.Requests().size(), 3u);
  }
}

TEST(ReportSenderTest, UnreachableMeansNoServerToTalkTo) {
  for (const DWORD error :
       {ERROR_INTERNET_CANNOT_CONNECT, ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_TIMEOUT})
    EXPECT_TRUE(IsServerUnreachable(error)) << error;
  for (const DWORD error : {DWORD{ERROR_SUCCESS}, DWORD{ERROR_INTERNET_CONNECTION_RESET},
                            DWORD{ERROR_INTERNET_CONNECTION_ABORTED}, DWORD{ERROR_OUTOFMEMORY}})
    EXPECT_FALSE(IsServerUnreachable(error)) << error;
}

TEST(HttpRequestTest, LeavesNoHandleOpen) {
  LoopbackHttpServer server;
  const unsigned short refusing = RefusingPort();
  // WinINet gives each new handle the lowest free number: handles left open
  // by the requests would push the last of a batch of new handles further up.
  const auto lastOfNewHandles = [] {
    std::vector<ScopedInternetHandle> batch;
    for (int i = 0; i < 256; ++i)
      batch.emplace_back(InternetOpenW(L"probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    return reinterpret_cast<uintptr_t>(batch.back().get());
  };
  const uintptr_t before = lastOfNewHandles();
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(HttpGetRequest(L"127.0.0.1", server.Port(), kPath).ok());
    ASSERT_FALSE(HttpGetRequest(L"127.0.0.1", refusing, kPath).ok());
  }
  EXPECT_EQ(lastOfNewHandles(), before);
  EXPECT_EQ(server.Requests().size(), 20u);
}

} // namespace
