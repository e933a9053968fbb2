// The fleet the simulation drives: when each machine is switched on and off,
// which reports it has to send during one UTC day, and its identifier's
// heartbeat moment. Generated once from a seed; both delivery policies run
// over the same fleet.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::fleet {

inline constexpr int64_t kDaySeconds = 86400;
inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// A zone's offset from UTC and its share of the world's population.
struct TimeZone {
  std::string_view places;
  int32_t offsetMinutes;
  double weight;
};
std::span<const TimeZone> WorldTimeZones();

struct FleetOptions {
  uint32_t machines = 1000000;
  uint64_t seed = 1;
  double allDayShare = 0.30;        // machines never switched off
  double installsPerDay = 0.001;    // share of machines with an install report
  double uninstallsPerDay = 0.0005; // share of machines with an uninstall report
};

// One run of the host process: from its start (milliseconds since the day's
// UTC midnight, negative when it started the day before) until the machine is
// switched off (a second, or kNever).
struct Session {
  int64_t startMs;
  int64_t endSec;
};

enum class ReportKind : uint8_t {
  StartHeartbeat, // the day's heartbeat of a process started that day
  DateHeartbeat,  // the heartbeat of a day that began while the process ran
  Install,
  Uninstall,
};

// Something that makes the producers write a report at their next pass.
struct ReportEvent {
  int64_t atMs;
  ReportKind kind;
};

struct Machine {
  uint32_t firstSession;
  uint32_t sessionCount;
  uint32_t firstEvent;
  uint32_t eventCount;
  uint32_t heartbeatDelaySeconds; // HeartbeatDelaySeconds of its identifier
  uint64_t jitterSeed;            // its process's JitterSource
};

class Fleet {
public:
  static Fleet Generate(const FleetOptions& options);

  // A fleet built by hand, for tests: each machine's sessions and events in
  // time order.
  void Add(std::span<const Session> sessions, std::span<const ReportEvent> events,
           uint32_t heartbeatDelaySeconds, uint64_t jitterSeed);

  size_t size() const { return machines_.size(); }
  const Machine& operator[](size_t i) const { return machines_[i]; }
  std::span<const Session> SessionsOf(const Machine& m) const {
    return {sessions_.data() + m.firstSession, m.sessionCount};
  }
  std::span<const ReportEvent> EventsOf(const Machine& m) const {
    return {events_.data() + m.firstEvent, m.eventCount};
  }

  // How many machines run all day, and how many are in each zone (by index
  // into WorldTimeZones).
  uint32_t allDayMachines() const { return allDay_; }
  const std::vector<uint32_t>& machinesPerZone() const { return perZone_; }

private:
  std::vector<Machine> machines_;
  std::vector<Session> sessions_;
  std::vector<ReportEvent> events_;
  uint32_t allDay_ = 0;
  std::vector<uint32_t> perZone_;
};

// The machine identifier's form: 32 random hexadecimal digits.
std::wstring MachineIdentifier(uint64_t high, uint64_t low);

} // namespace quillmark::fleet
