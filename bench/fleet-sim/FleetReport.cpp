#include "FleetReport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>
#include <vector>

namespace quillmark::fleet {

namespace {

constexpr int64_t kRecoveryWindowSec = 3600;
constexpr uint64_t kDrainGoalSec = 15 * 60;
constexpr uint32_t kOutageAttemptsGoal = 25;

std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
    digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

std::string Fixed(double value, int decimals) {
  std::vector<char> text(64);
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

std::string Padded(std::string text, size_t width, bool right) {
  if (text.size() < width)
    text.insert(right ? 0 : text.size(), width - text.size(), ' ');
  return text;
}

// The highest value of `series` over [from, to), and where.
std::pair<uint32_t, int64_t> Peak(const std::vector<uint32_t>& series, int64_t from, int64_t to) {
  std::pair<uint32_t, int64_t> peak{0, from};
  for (int64_t s = std::max<int64_t>(from, 0); s < std::min<int64_t>(to, series.size()); ++s) {
    if (series[static_cast<size_t>(s)] > peak.first)
      peak = {series[static_cast<size_t>(s)], s};
  }
  return peak;
}

uint64_t Sum(const std::vector<uint32_t>& series, int64_t from, int64_t to) {
  uint64_t sum = 0;
  for (int64_t s = std::max<int64_t>(from, 0); s < std::min<int64_t>(to, series.size()); ++s)
    sum += series[static_cast<size_t>(s)];
  return sum;
}

std::string Ratio(double ours, double theirs) {
  if (ours == 0)
    return "none";
  return "1/" + Fixed(theirs / ours, theirs / ours < 10 ? 1 : 0);
}

} // namespace

std::string ClockOf(int64_t sec) {
  std::vector<char> text(32);
  const int64_t day = sec / kDaySeconds;
  const int64_t t = sec % kDaySeconds;
  std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld%s",
                static_cast<long long>(t / 3600), static_cast<long long>(t / 60 % 60),
                static_cast<long long>(t % 60), day > 0 ? " (+1 day)" : "");
  return text.data();
}

Summary Summarize(const Result& result, const Outage& outage) {
  const Series& s = result.perSecond;
  const int64_t returnSec = outage.endSec;
  Summary summary;
  summary.policy = result.policy;
  summary.requestsInDay = Sum(s.requests, 0, kDaySeconds);
  summary.meanPerSecond = static_cast<double>(summary.requestsInDay) / kDaySeconds;
  std::tie(summary.peak, summary.peakSec) = Peak(s.requests, 0, result.endSec);
  const auto before = Peak(s.dateHeartbeats, 0, outage.startSec);
  const auto after = Peak(s.dateHeartbeats, returnSec + kRecoveryWindowSec, result.endSec);
  std::tie(summary.midnightPeak, summary.midnightPeakSec) = std::max(before, after);
  summary.midnightFirstPeak = Peak(s.dateHeartbeatsFirst, 0, result.endSec).first;
  std::tie(summary.recoveryPeak, summary.recoveryPeakSec) =
      Peak(s.requests, returnSec, returnSec + kRecoveryWindowSec);
  summary.recoveryHourRequests = Sum(s.requests, returnSec, returnSec + kRecoveryWindowSec);
  summary.outageRequests = Sum(s.requests, outage.startSec, returnSec);
  summary.outageRefused = Sum(s.refused, outage.startSec, returnSec);
  summary.outageOverloaded = Sum(s.overloaded, outage.startSec, returnSec);
  summary.outageMachines = result.outageMachines;
  if (result.outageMachines > 0) {
    summary.outageAttemptsPerMachine =
        static_cast<double>(result.outageAttempts) / static_cast<double>(result.outageMachines);
  }
  summary.mostOutageAttempts = result.mostOutageAttempts;
  const auto& byAttempts = result.machinesByOutageAttempts;
  for (size_t n = kOutageAttemptsGoal + 1; n < byAttempts.size(); ++n)
    summary.machinesOverAttemptsGoal += byAttempts[n];
  summary.backlog = result.backlog;
  summary.backlogMachines = result.backlogMachines;
  summary.backlogCarried = result.backlogCarried;
  summary.backlogUndelivered = result.backlogUndelivered;
  if (result.backlogUndelivered == 0) {
    const int64_t lastMs = result.backlogDeliveredMs.value_or(returnSec * 1000);
    summary.drainSec = (lastMs - returnSec * 1000 + 999) / 1000;
  }
  summary.delivered = result.delivered;
  summary.lost = result.lost;
  summary.pendingAtEnd = result.pendingAtEnd;
  return summary;
}

void PrintModel(std::ostream& out, const Fleet& fleet, const Outage& outage, int64_t endSec) {
  out << "Fleet: " << Grouped(fleet.size()) << " machines, " << Grouped(fleet.allDayMachines())
      << " on all day, the rest on during local working hours\n";
  out << "Report server out from " << ClockOf(outage.startSec) << " to " << ClockOf(outage.endSec)
      << " UTC: 503 until " << ClockOf(outage.refusingFromSec) << ", then connections refused";
  if (outage.retryAfterMs)
    out << "; the 503 answers ask for Retry-After " << *outage.retryAfterMs / 1000 << " s";
  out << "\nSimulated from 00:00:00 UTC to " << ClockOf(endSec) << "\n\n";
}

void PrintTable(std::ostream& out, std::span<const Summary> summaries) {
  constexpr size_t kLabel = 58;
  constexpr size_t kColumn = 14;
  const auto row = [&](std::string label, auto value) {
    out << Padded(std::move(label), kLabel, false);
    for (const Summary& s : summaries)
      out << Padded(value(s), kColumn, true);
    out << "\n";
  };
  const auto count = [](uint64_t Summary::*field) {
    return [field](const Summary& s) { return Grouped(s.*field); };
  };
  const auto at = [](int64_t Summary::*field) {
    return [field](const Summary& s) { return ClockOf(s.*field); };
  };
  row("", [](const Summary& s) { return std::string(NameOf(s.policy)); });
  row("Requests over the day", count(&Summary::requestsInDay));
  row("  per second, mean", [](const Summary& s) { return Fixed(s.meanPerSecond, 1); });
  row("  per second, peak", [](const Summary& s) { return Grouped(s.peak); });
  row("    at (UTC)", at(&Summary::peakSec));
  row("Date-change heartbeats: peak requests per second",
      [](const Summary& s) { return Grouped(s.midnightPeak); });
  row("  (outside the outage and its hour after) at (UTC)", at(&Summary::midnightPeakSec));
  row("  peak of their first requests, whole run",
      [](const Summary& s) { return Grouped(s.midnightFirstPeak); });
  row("Outage: requests", count(&Summary::outageRequests));
  row("  answered 503", count(&Summary::outageOverloaded));
  row("  connection refused", count(&Summary::outageRefused));
  row("  machines that tried to send", count(&Summary::outageMachines));
  row("  attempts per such machine, mean",
      [](const Summary& s) { return Fixed(s.outageAttemptsPerMachine, 1); });
  row("  attempts per such machine, most",
      [](const Summary& s) { return Grouped(s.mostOutageAttempts); });
  row("  machines with more than 25 attempts", count(&Summary::machinesOverAttemptsGoal));
  row("Hour after the return: requests", count(&Summary::recoveryHourRequests));
  row("  peak requests per second", [](const Summary& s) { return Grouped(s.recoveryPeak); });
  row("    at (UTC)", at(&Summary::recoveryPeakSec));
  row("Backlog at the return: reports", count(&Summary::backlog));
  row("  on machines", count(&Summary::backlogMachines));
  row("  delivered within (s)", [](const Summary& s) {
    return s.drainSec ? Grouped(static_cast<uint64_t>(*s.drainSec)) : std::string("not by end");
  });
  row("  left for their machine's next start", count(&Summary::backlogCarried));
  row("Reports delivered", count(&Summary::delivered));
  row("Reports lost (answered, not taken, never sent again)", count(&Summary::lost));
  row("Reports pending at the end of the run", count(&Summary::pendingAtEnd));
}

void PrintGoals(std::ostream& out, const Summary& seed, const Summary& quillmark) {
  const auto goal = [&](const std::string& what, const std::string& figures, bool met) {
    out << "  " << Padded(what, 48, false) << Padded(figures, 34, false) << (met ? "met" : "MISSED")
        << "\n";
  };
  out << "Goals for the quillmark policy:\n";
  goal("midnight peak at most 1/10 of seed's",
       Grouped(quillmark.midnightPeak) + " vs " + Grouped(seed.midnightPeak) + " (" +
           Ratio(quillmark.midnightPeak, seed.midnightPeak) + ")",
       quillmark.midnightPeak * 10 <= seed.midnightPeak);
  goal("recovery peak at most 1/100 of seed's",
       Grouped(quillmark.recoveryPeak) + " vs " + Grouped(seed.recoveryPeak) + " (" +
           Ratio(quillmark.recoveryPeak, seed.recoveryPeak) + ")",
       quillmark.recoveryPeak * 100 <= seed.recoveryPeak);
  goal("at most 25 attempts per machine in the outage",
       "mean " + Fixed(quillmark.outageAttemptsPerMachine, 1) + ", most " +
           Grouped(quillmark.mostOutageAttempts) + " (" +
           Grouped(quillmark.machinesOverAttemptsGoal) + " over)",
       quillmark.mostOutageAttempts <= kOutageAttemptsGoal);
  goal("backlog delivered within 15 minutes",
       quillmark.drainSec ? Grouped(static_cast<uint64_t>(*quillmark.drainSec)) + " s"
                          : std::string("not by the run's end"),
       quillmark.drainSec && static_cast<uint64_t>(*quillmark.drainSec) <= kDrainGoalSec);
  goal("nothing lost", Grouped(quillmark.lost), quillmark.lost == 0);
}

void PrintLine(std::ostream& out, const Summary& s) {
  out << "policy=" << NameOf(s.policy) << " mean_per_s=" << Fixed(s.meanPerSecond, 1)
      << " peak_per_s=" << s.peak << " midnight_peak_per_s=" << s.midnightPeak
      << " recovery_peak_per_s=" << s.recoveryPeak
      << " outage_attempts_per_machine=" << Fixed(s.outageAttemptsPerMachine, 1)
      << " drain_s=" << (s.drainSec ? *s.drainSec : -1) << " lost=" << s.lost << "\n";
}

bool WriteSeries(const std::string& path, const Outage& outage, size_t machines,
                 std::span<const Result> results) {
  std::ofstream out(path);
  if (!out)
    return false;
  out << "# machines=" << machines << " outage_start_s=" << outage.startSec
      << " refusing_from_s=" << outage.refusingFromSec << " outage_end_s=" << outage.endSec << "\n";
  out << "second";
  for (const char* what : {"requests", "refused", "503", "date_heartbeats"}) {
    for (const Result& r : results)
      out << "," << NameOf(r.policy) << "_" << what;
  }
  out << "\n";
  const size_t length = results.empty() ? 0 : results.front().perSecond.requests.size();
  std::string line;
  for (size_t s = 0; s < length; ++s) {
    line = std::to_string(s);
    for (const auto series :
         {&Series::requests, &Series::refused, &Series::overloaded, &Series::dateHeartbeats}) {
      for (const Result& r : results)
        line += "," + std::to_string((r.perSecond.*series)[s]);
    }
    out << line << "\n";
  }
  return static_cast<bool>(out);
}

} // namespace quillmark::fleet
