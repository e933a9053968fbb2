// The random choices of a run of kills: seeded, and the seed printed, so a
// failing run can be repeated.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>

// QUILLMARK_TEST_SEED fixes the seed; otherwise it comes from the clock.
inline unsigned KillSeed(const char* test) {
  unsigned seed = GetTickCount();
  if (const char* fixed = std::getenv("QUILLMARK_TEST_SEED"))
    seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  std::printf("%s: seed %u (set QUILLMARK_TEST_SEED to repeat)\n", test, seed);
  std::fflush(stdout);
  return seed;
}

class KillSchedule {
public:
  explicit KillSchedule(unsigned seed) : random_(seed) {}

  // A whole number in [low, high].
  DWORD Between(DWORD low, DWORD high) {
    return std::uniform_int_distribution<DWORD>(low, high)(random_);
  }

  bool OneIn(DWORD n) { return Between(1, n) == 1; }

private:
  std::mt19937 random_;
};
