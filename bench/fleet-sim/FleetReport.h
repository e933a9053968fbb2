// The figures of a run, as a table, a series file and one line per policy.
#pragma once

#include "FleetSimulation.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace quillmark::fleet {

struct Summary {
  Policy policy;
  uint64_t requestsInDay = 0;
  double meanPerSecond = 0;
  uint32_t peak = 0;
  int64_t peakSec = 0;
  // Requests of date-change heartbeats: the peak outside the outage and the
  // hour after it (those belong to the outage's figures), and the peak of
  // their first requests over the whole run.
  uint32_t midnightPeak = 0;
  int64_t midnightPeakSec = 0;
  uint32_t midnightFirstPeak = 0;
  uint32_t recoveryPeak = 0; // the hour after the server returns
  int64_t recoveryPeakSec = 0;
  uint64_t recoveryHourRequests = 0;
  uint64_t outageRequests = 0;
  uint64_t outageRefused = 0;
  uint64_t outageOverloaded = 0;
  uint64_t outageMachines = 0;
  double outageAttemptsPerMachine = 0;
  uint32_t mostOutageAttempts = 0;
  uint64_t machinesOverAttemptsGoal = 0;
  uint64_t backlog = 0;
  uint64_t backlogMachines = 0;
  uint64_t backlogCarried = 0;
  uint64_t backlogUndelivered = 0;
  std::optional<int64_t> drainSec; // none when the backlog outlived the run
  uint64_t delivered = 0;
  uint64_t lost = 0;
  uint64_t pendingAtEnd = 0;
};

Summary Summarize(const Result& result, const Outage& outage);

// "hh:mm:ss" of a second of the run (from the day's UTC midnight).
std::string ClockOf(int64_t sec);

void PrintModel(std::ostream& out, const Fleet& fleet, const Outage& outage, int64_t endSec);
void PrintTable(std::ostream& out, std::span<const Summary> summaries);
// The goals set for the delivery policy against the original behaviour.
void PrintGoals(std::ostream& out, const Summary& seed, const Summary& quillmark);
void PrintLine(std::ostream& out, const Summary& summary);

// Per second: requests, refused connections, 503 answers and date-change
// heartbeat requests of each policy.
bool WriteSeries(const std::string& path, const Outage& outage, size_t machines,
                 std::span<const Result> results);

} // namespace quillmark::fleet
