// A host for the benchmarks that need the built DLL as a product module sees
// it. Every figure is printed as a "name value" line.
//
// usage: host_bench idle reporter|sleeper WARMUP_S SECONDS
//        host_bench latency CYCLES
//        host_bench memory SETTLE_S
#include "HostBench.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void Usage() {
  std::fputs("usage: host_bench idle reporter|sleeper WARMUP_S SECONDS\n"
             "       host_bench latency CYCLES\n"
             "       host_bench memory SETTLE_S\n",
             stderr);
}

bool ReadCount(const wchar_t* text, unsigned long& value) {
  wchar_t* end = nullptr;
  value = std::wcstoul(text, &end, 10);
  return end != text && *end == L'\0';
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  unsigned long a = 0;
  unsigned long b = 0;
  if (command == L"idle" && argc == 5 && ReadCount(argv[3], a) && ReadCount(argv[4], b)) {
    const std::wstring host = argv[2];
    if (host == L"reporter" || host == L"sleeper")
      return MeasureIdleCost(host == L"reporter" ? IdleHost::Reporter : IdleHost::Sleeper, a * 1000,
                             b * 1000);
  } else if (command == L"latency" && argc == 3 && ReadCount(argv[2], a) && a > 0) {
    return MeasureStartStop(static_cast<int>(a));
  } else if (command == L"memory" && argc == 3 && ReadCount(argv[2], a)) {
    return MeasureMemory(a * 1000);
  }
  Usage();
  return 2;
}
