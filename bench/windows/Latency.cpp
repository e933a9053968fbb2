#include "BenchFigures.h"
#include "BuiltReportServer.h"
#include "E2eSupport.h"
#include "HostBench.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using testing_http::LoopbackHttpServer;

namespace {

constexpr wchar_t kHeldHeartbeat[] = L"20090315120000#Alive.report";

bool CreateEmptyFile(const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"w");
  if (!file)
    return false;
  std::fclose(file);
  return true;
}

// An empty job directory with today's heartbeat already completed, so the
// producers queue nothing and the worker only sleeps between passes.
bool PrepareQuietJobDirectory() {
  CreateDirectoryW(TestJobDirectory().c_str(), nullptr);
  EmptyDirectory(TestJobDirectory());
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t name[64];
  std::swprintf(name, 64, L"%04u%02u%02u000000#Alive.completed", now.wYear, now.wMonth, now.wDay);
  return CreateEmptyFile(TestJobDirectory() + name);
}

template <typename Call> HRESULT Timed(Call call, std::vector<double>& samples) {
  bench::Stopwatch watch;
  const HRESULT result = call();
  samples.push_back(watch.ElapsedMs());
  return result;
}

} // namespace

int MeasureStartStop(int cycles) {
  LoadedComponent component;
  IQuillmark* reporter = component.NewReporter();
  if (!reporter) {
    std::fputs("host_bench: Quillmark.dll cannot be loaded beside host_bench.exe\n", stderr);
    return 1;
  }
  if (!PrepareQuietJobDirectory()) {
    std::fputs("host_bench: cannot prepare the job directory\n", stderr);
    reporter->Release();
    return 1;
  }
  const auto start = [&] { return reporter->Start(); };
  const auto stop = [&] { return reporter->Stop(); };

  std::vector<double> startIdle, stopIdle;
  for (int i = 0; i < cycles; ++i) {
    Timed(start, startIdle);
    Sleep(300); // the worker is in its sleep before the first pass
    Timed(stop, stopIdle);
  }

  // One pending heartbeat whose request the server holds: each cycle's worker
  // sends it on its first pass and sits in the request until released.
  std::vector<double> stopInFlight, startInFlight;
  int status = 0;
  try {
    std::optional<LoopbackHttpServer> listening;
    if (!ListenAtReportServer(listening, LoopbackHttpServer::kHold))
      throw std::runtime_error("the report server's port stays busy");
    LoopbackHttpServer& server = *listening;
    if (!CreateEmptyFile(TestJobDirectory() + kHeldHeartbeat))
      throw std::runtime_error("cannot queue a heartbeat");
    for (int i = 0; i < cycles; ++i) {
      if (reporter->Start() != S_OK)
        throw std::runtime_error("Start failed");
      if (!server.WaitForRequests(i + 1, std::chrono::seconds(30)))
        throw std::runtime_error("the worker sent no request");
      Timed(stop, stopInFlight);
      // A new worker while the stopped one still waits for its answer.
      Timed(start, startInFlight);
      reporter->Stop();
      server.Release(200);
      Sleep(300); // the held request takes its answer
      server.Release(LoopbackHttpServer::kHold);
    }
    server.Release(200);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "host_bench: %s (port %u)\n", error.what(), ReportServerPort);
    status = 1;
  }
  reporter->Release();

  bench::PrintSamples("latency.start_idle_ms", startIdle);
  bench::PrintSamples("latency.stop_idle_ms", stopIdle);
  bench::PrintSamples("latency.stop_in_flight_ms", stopInFlight);
  bench::PrintSamples("latency.start_in_flight_ms", startInFlight);
  return status;
}
