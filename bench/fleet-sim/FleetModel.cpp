#include "FleetModel.h"

#include "policy/DeliveryPolicy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace quillmark::fleet {

namespace {

// Standard time all year round; weights are millions of people, roughly.
constexpr std::array kZones = {
    TimeZone{"Hawaii", -600, 1.5},
    TimeZone{"Alaska", -540, 0.7},
    TimeZone{"North American Pacific", -480, 55},
    TimeZone{"North American Mountain", -420, 30},
    TimeZone{"North American Central, Mexico, Central America", -360, 210},
    TimeZone{"North American Eastern, Colombia, Peru", -300, 250},
    TimeZone{"Venezuela, Bolivia, Chile, Caribbean", -240, 90},
    TimeZone{"Brazil, Argentina", -180, 270},
    TimeZone{"United Kingdom, Portugal, West Africa", 0, 250},
    TimeZone{"Central Europe, Nigeria, Algeria", 60, 600},
    TimeZone{"Eastern Europe, Egypt, Southern Africa", 120, 430},
    TimeZone{"Turkey, Moscow, Arabia, East Africa", 180, 480},
    TimeZone{"Iran", 210, 90},
    TimeZone{"Gulf, Caucasus", 240, 60},
    TimeZone{"Afghanistan", 270, 40},
    TimeZone{"Pakistan, Uzbekistan", 300, 300},
    TimeZone{"India, Sri Lanka", 330, 1450},
    TimeZone{"Nepal", 345, 30},
    TimeZone{"Bangladesh, Kazakhstan", 360, 200},
    TimeZone{"Myanmar", 390, 55},
    TimeZone{"Indochina, western Indonesia", 420, 500},
    TimeZone{"China, Philippines, Malaysia, Western Australia", 480, 1600},
    TimeZone{"Japan, Korea, eastern Indonesia", 540, 230},
    TimeZone{"Eastern Australia, Papua New Guinea", 600, 45},
    TimeZone{"New Zealand, Fiji", 720, 6},
};

// The model's randomness: a standard engine, with its draws turned into
// numbers here so a seed gives the same fleet with any standard library.
class ModelRandom {
public:
  explicit ModelRandom(uint64_t seed) : engine_(seed) {}
  uint64_t Bits() { return engine_(); }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  bool Chance(double p) { return Uniform() < p; }
  // Normal, by Box and Muller's method, drawn again until within [least,
  // most]: clamping instead would switch many machines on in the same second.
  double Normal(double mean, double deviation, double least, double most) {
    for (;;) {
      const double u = 1.0 - Uniform();
      const double v = Uniform();
      const double x =
          mean + deviation * std::sqrt(-2.0 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
      if (x >= least && x <= most)
        return x;
    }
  }

private:
  std::mt19937_64 engine_;
};

constexpr int64_t kDayMs = kDaySeconds * 1000;

int64_t FloorMod(int64_t a, int64_t b) {
  return ((a % b) + b) % b;
}

// A moment while the machine is on during the day, uniformly over its on-time.
int64_t RandomOnMoment(std::span<const Session> sessions, ModelRandom& random) {
  const auto from = [](const Session& s) { return std::max<int64_t>(s.startMs, 0); };
  const auto to = [](const Session& s) {
    return s.endSec >= kDaySeconds ? kDayMs : std::min(s.endSec * 1000, kDayMs);
  };
  int64_t total = 0;
  for (const Session& s : sessions)
    total += std::max<int64_t>(0, to(s) - from(s));
  int64_t pick = static_cast<int64_t>(random.Uniform() * static_cast<double>(total));
  for (const Session& s : sessions) {
    const int64_t length = std::max<int64_t>(0, to(s) - from(s));
    if (pick < length)
      return from(s) + pick;
    pick -= length;
  }
  return from(sessions.back());
}

} // namespace

std::span<const TimeZone> WorldTimeZones() {
  return kZones;
}

std::wstring MachineIdentifier(uint64_t high, uint64_t low) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring id;
  for (const uint64_t half : {high, low}) {
    for (int shift = 60; shift >= 0; shift -= 4)
      id += kDigits[(half >> shift) & 0xF];
  }
  return id;
}

void Fleet::Add(std::span<const Session> sessions, std::span<const ReportEvent> events,
                uint32_t heartbeatDelaySeconds, uint64_t jitterSeed) {
  machines_.push_back(
      Machine{static_cast<uint32_t>(sessions_.size()), static_cast<uint32_t>(sessions.size()),
              static_cast<uint32_t>(events_.size()), static_cast<uint32_t>(events.size()),
              heartbeatDelaySeconds, jitterSeed});
  sessions_.insert(sessions_.end(), sessions.begin(), sessions.end());
  events_.insert(events_.end(), events.begin(), events.end());
}

Fleet Fleet::Generate(const FleetOptions& options) {
  Fleet fleet;
  fleet.perZone_.assign(kZones.size(), 0);
  fleet.machines_.reserve(options.machines);
  ModelRandom random(options.seed);

  std::vector<double> cumulative;
  double sum = 0;
  for (const TimeZone& zone : kZones)
    cumulative.push_back(sum += zone.weight);

  std::vector<Session> sessions;
  std::vector<ReportEvent> events;
  for (uint32_t i = 0; i < options.machines; ++i) {
    const size_t zone =
        std::upper_bound(cumulative.begin(), cumulative.end(), random.Uniform() * sum) -
        cumulative.begin();
    ++fleet.perZone_[std::min(zone, kZones.size() - 1)];
    const int64_t offset = int64_t{kZones[std::min(zone, kZones.size() - 1)].offsetMinutes} * 60;

    sessions.clear();
    if (random.Chance(options.allDayShare)) {
      // Switched on some time the day before and never off.
      ++fleet.allDay_;
      sessions.push_back(
          {-1 - static_cast<int64_t>(random.Uniform() * kDaySeconds * 1000), kNever});
    } else {
      const double start = random.Normal(8 * 3600, 40 * 60, 6 * 3600, 10 * 3600);
      const double end = random.Normal(18 * 3600, 60 * 60, 15 * 3600, 21 * 3600);
      const int64_t onSec = FloorMod(static_cast<int64_t>(start) - offset, kDaySeconds);
      const int64_t length = static_cast<int64_t>(end - start);
      const int64_t ms = static_cast<int64_t>(random.Uniform() * 1000);
      // In UTC, a working day may begin the evening before: that day's
      // session is still running when this day begins.
      if (onSec - kDaySeconds + length > 0)
        sessions.push_back({(onSec - kDaySeconds) * 1000 + ms, onSec - kDaySeconds + length});
      sessions.push_back({onSec * 1000 + ms, onSec + length});
    }

    events.clear();
    for (const Session& s : sessions) {
      if (s.startMs >= 0 && s.startMs < kDaySeconds * 1000)
        events.push_back({s.startMs, ReportKind::StartHeartbeat});
    }
    const int64_t midnightMs = FloorMod(-offset, kDaySeconds) * 1000;
    for (const Session& s : sessions) {
      if (s.startMs < midnightMs && (s.endSec == kNever || midnightMs < s.endSec * 1000))
        events.push_back({midnightMs, ReportKind::DateHeartbeat});
    }
    if (random.Chance(options.installsPerDay))
      events.push_back({RandomOnMoment(sessions, random), ReportKind::Install});
    if (random.Chance(options.uninstallsPerDay))
      events.push_back({RandomOnMoment(sessions, random), ReportKind::Uninstall});
    // The kinds were added in their order, so ordering by time, then kind, is
    // the order a stable sort by time would give.
    std::sort(events.begin(), events.end(), [](const ReportEvent& a, const ReportEvent& b) {
      return a.atMs != b.atMs ? a.atMs < b.atMs : a.kind < b.kind;
    });

    const uint64_t high = random.Bits();
    const uint64_t low = random.Bits();
    fleet.Add(sessions, events, HeartbeatDelaySeconds(MachineIdentifier(high, low)), random.Bits());
  }
  return fleet;
}

} // namespace quillmark::fleet
