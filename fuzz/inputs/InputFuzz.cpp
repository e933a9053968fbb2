// Generated-input fuzzing of the scan result reader, the scan report, the
// counter file and job-file names, under Wine. Every case is made from the
// run's seed and its own number, so a finding is replayed with the same
// --seed and --first.
//
//   input_fuzz [--seed N] [--first N] [--cases N] [--seconds N]
#include "FuzzSupport.h"

#include "support/TestFiles.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace quillmark;

using namespace testing_files;

namespace {

// The case being run, told if the process dies on it.
volatile uint64_t currentCase = 0;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "crash 0x%08lx in case %llu\n",
               static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
               static_cast<unsigned long long>(currentCase));
  std::fflush(stderr);
  return EXCEPTION_CONTINUE_SEARCH;
}

uint64_t Argument(int argc, char** argv, const char* name, uint64_t fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0)
      return std::strtoull(argv[i + 1], nullptr, 10);
  }
  return fallback;
}

} // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(ReportCrash);
  const uint64_t seed = Argument(argc, argv, "--seed", 1);
  const uint64_t first = Argument(argc, argv, "--first", 0);
  const uint64_t cases = Argument(argc, argv, "--cases", UINT64_MAX);
  const uint64_t seconds = Argument(argc, argv, "--seconds", cases == UINT64_MAX ? 30 : 0);

  const std::optional<std::string> seedDocument =
      ReadTextFile(GetModuleDirectory() + L"scan-result.xml");
  if (!seedDocument) {
    std::printf("scan-result.xml is missing beside the program\n");
    return 2;
  }

  Findings findings;
  uint64_t counts[3] = {};
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  uint64_t done = 0;
  for (uint64_t n = first; done < cases && (seconds == 0 || elapsed() < seconds); ++n, ++done) {
    currentCase = n;
    findings.StartCase(n);
    FuzzRandom random(seed * 0x9E3779B97F4A7C15ull + n);
    switch (n % 3) {
    case 0:
      FuzzScanResultCase(random, *seedDocument, findings);
      break;
    case 1:
      FuzzCounterFileCase(random, findings);
      break;
    default:
      FuzzJobNameCase(random, findings);
      break;
    }
    ++counts[n % 3];
  }
  std::printf("seed %llu, cases %llu to %llu: %llu scan results, %llu counter files, %llu job "
              "names in %.1f s; %zu findings\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(first + done),
              static_cast<unsigned long long>(counts[0]),
              static_cast<unsigned long long>(counts[1]),
              static_cast<unsigned long long>(counts[2]), elapsed(), findings.Count());
  return findings.Count() == 0 ? 0 : 1;
}
