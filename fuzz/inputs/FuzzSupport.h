// What the input fuzz checks share: a seeded random source and the record of
// what went wrong.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class FuzzRandom {
public:
  explicit FuzzRandom(uint64_t seed) : engine_(seed) {}

  // A number in [0, bound).
  size_t Below(size_t bound) { return bound == 0 ? 0 : engine_() % bound; }
  bool OneIn(size_t n) { return Below(n) == 0; }
  template <typename T> const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

private:
  std::mt19937_64 engine_;
};

// Failed invariants, each with the case that shows it.
class Findings {
public:
  // The case that later findings belong to.
  void StartCase(uint64_t number) { case_ = number; }
  void Fail(const std::string& check, const std::string& input);
  size_t Count() const { return count_; }

private:
  uint64_t case_ = 0;
  size_t count_ = 0;
};

// Printable form of a byte string, cut after `limit` bytes.
std::string Escaped(const std::string& bytes, size_t limit = 300);
std::string Escaped(const std::wstring& text, size_t limit = 300);

// One case of each kind; `random` is seeded for that case alone.
void FuzzScanResultCase(FuzzRandom& random, const std::string& seedDocument, Findings& findings);
void FuzzCounterFileCase(FuzzRandom& random, Findings& findings);
void FuzzJobNameCase(FuzzRandom& random, Findings& findings);
