// Timing and the printing of figures, shared by the Windows benchmarks. Each
// figure is printed as one "name value" line for bench/run to collect.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

class Stopwatch {
public:
  Stopwatch() { QueryPerformanceCounter(&start_); }

  double ElapsedMs() const {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  }

private:
  LARGE_INTEGER start_;
};

inline double Median(std::vector<double> samples) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  const size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

inline double Largest(const std::vector<double>& samples) {
  return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

inline void PrintFigure(const char* name, double value) {
  std::printf("%s %.4f\n", name, value);
  std::fflush(stdout);
}

// Prints "<name>.median" and "<name>.max".
inline void PrintSamples(const char* name, const std::vector<double>& samples) {
  std::printf("%s.median %.4f\n%s.max %.4f\n", name, Median(samples), name, Largest(samples));
  std::fflush(stdout);
}

} // namespace bench
