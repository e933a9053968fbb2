/*
 * Measures the CPU time an idle host spends, either with a started reporter from the loaded
 * component or with a thread that only sleeps. It reads process CPU before the warmup, after it
 * and at the end. It then prints the warmup and measured figures, with counts of the completed and
 * pending job files left in the test job directory.
 */
#include "BenchFigures.h"
#include "E2eSupport.h"
#include "HostBench.h"
#include "SleepingThread.h"

#include <cstdio>
#include <optional>
#include <string>

using namespace quillmark;

namespace {

// Sums the kernel and user time of the whole process, all threads included; returns 0 when
// GetProcessTimes fails.
double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
    return 0;
  // FILETIME counts 100-nanosecond units, so 25,000,000 units divided by 10000 gives 2500 ms.
  const auto ms = [](const FILETIME& time) {
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

} // namespace

int MeasureIdleCost(IdleHost host, DWORD warmupMs, DWORD measureMs) {
  const char* name = host == IdleHost::Reporter ? "reporter" : "sleeper";
  LoadedComponent component;
  IQuillmark* reporter = component.NewReporter();
  if (!reporter) {
    std::fputs("host_bench: Quillmark.dll cannot be loaded beside host_bench.exe\n", stderr);
    return 1;
  }

  // Read before Start or the thread's creation, so their cost lands in warmup_cpu_ms, not cpu_ms.
  const double begin = ProcessCpuMs();
  std::optional<bench::SleepingThread> sleeper;
  if (host == IdleHost::Reporter) {
    if (reporter->Start() != S_OK) {
      std::fputs("host_bench: Start failed\n", stderr);
      reporter->Release();
      return 1;
    }
  } else {
    sleeper.emplace(1000);
    if (!sleeper->Running()) {
      std::fputs("host_bench: no thread\n", stderr);
      reporter->Release();
      return 1;
    }
  }
  Sleep(warmupMs);
  const double measured = ProcessCpuMs();
  Sleep(measureMs);
  const double end = ProcessCpuMs();

  if (host == IdleHost::Reporter) {
    reporter->Stop();
  } else {
    sleeper.reset();
  }
  reporter->Release();

  const std::string prefix = std::string("idle.") + name;
  bench::PrintFigure((prefix + ".warmup_cpu_ms").c_str(), measured - begin);
  bench::PrintFigure((prefix + ".cpu_ms").c_str(), end - measured);
  bench::PrintFigure((prefix + ".seconds").c_str(), measureMs / 1000.0);
  bench::PrintFigure((prefix + ".completed_jobs").c_str(),
                     static_cast<double>(FilesEndingIn(TestJobDirectory(), L".completed").size()));
  bench::PrintFigure((prefix + ".pending_jobs").c_str(),
                     static_cast<double>(FilesEndingIn(TestJobDirectory(), L".report").size()));
  return 0;
}
