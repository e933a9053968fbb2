// fleet_simulation: a day of a fleet of machines reporting to one server that
// has an outage, under the original behaviour and the delivery policy side by
// side. bench/fleet runs it and draws the picture.
#include "FleetModel.h"
#include "FleetReport.h"
#include "FleetSimulation.h"

#include "policy/DeliveryPolicy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace quillmark::fleet;

namespace {

constexpr std::string_view kUsage =
    "Usage: fleet_simulation [--machines N] [--outage-start HH:MM] [--outage-hours H]\n"
    "                        [--overload-minutes M] [--retry-after SECONDS] [--seed S]\n"
    "                        [--csv PATH]\n"
    "  --machines          machines in the fleet (1000000)\n"
    "  --outage-start      when the report server goes out, UTC (15:00)\n"
    "  --outage-hours      how long it is out (2)\n"
    "  --overload-minutes  how long of that it answers 503 before refusing connections (10)\n"
    "  --retry-after       the Retry-After its 503 answers carry (none)\n"
    "  --seed              the fleet's random seed (1)\n"
    "  --csv               write the per-second series there\n";

struct Options {
  FleetOptions fleet;
  int64_t outageStartSec = 15 * 3600;
  double outageHours = 2;
  double overloadMinutes = 10;
  std::optional<uint32_t> retryAfterSeconds;
  std::string csv;
};

[[noreturn]] void Fail(std::string_view message) {
  std::cerr << "fleet_simulation: " << message << "\n" << kUsage;
  std::exit(2);
}

std::string Plain(double value) {
  std::vector<char> text(32);
  std::snprintf(text.data(), text.size(), "%.10g", value);
  return text.data();
}

double Number(std::string_view flag, const std::string& text, double least, double most) {
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < least || value > most)
    Fail(std::string(flag) + " takes a number from " + Plain(least) + " to " + Plain(most) +
         ", not \"" + text + "\"");
  return value;
}

int64_t ClockTime(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    Fail("--outage-start takes HH:MM, not \"" + text + "\"");
  const auto hours = static_cast<int64_t>(Number("--outage-start", text.substr(0, colon), 0, 23));
  const auto minutes =
      static_cast<int64_t>(Number("--outage-start", text.substr(colon + 1), 0, 59));
  return hours * 3600 + minutes * 60;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (i + 1 >= argc)
      Fail("unknown flag or missing value: " + std::string(flag));
    const std::string value = argv[++i];
    if (flag == "--machines")
      options.fleet.machines = static_cast<uint32_t>(Number(flag, value, 1, 50e6));
    else if (flag == "--outage-start")
      options.outageStartSec = ClockTime(value);
    else if (flag == "--outage-hours")
      options.outageHours = Number(flag, value, 0, 24);
    else if (flag == "--overload-minutes")
      options.overloadMinutes = Number(flag, value, 0, 24 * 60);
    else if (flag == "--retry-after")
      options.retryAfterSeconds = static_cast<uint32_t>(Number(flag, value, 0, 86400));
    else if (flag == "--seed")
      options.fleet.seed = static_cast<uint64_t>(Number(flag, value, 0, 9e15));
    else if (flag == "--csv")
      options.csv = value;
    else
      Fail("unknown flag " + std::string(flag));
  }
  return options;
}

} // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  const auto began = std::chrono::steady_clock::now();

  Outage outage;
  outage.startSec = options.outageStartSec;
  outage.endSec = outage.startSec + static_cast<int64_t>(options.outageHours * 3600);
  outage.refusingFromSec =
      std::min(outage.endSec, outage.startSec + static_cast<int64_t>(options.overloadMinutes * 60));
  if (options.retryAfterSeconds) {
    // Read as the product reads the header.
    outage.retryAfterMs = quillmark::RetryAfterMs(std::to_string(*options.retryAfterSeconds), 0);
  }
  // The day, and the hour after the server's return if that ends later.
  const int64_t endSec = std::max(kDaySeconds, outage.endSec + 3600);

  const Fleet fleet = Fleet::Generate(options.fleet);
  std::vector<Result> results(2);
  std::thread seed([&] { results[0] = Simulate(fleet, outage, Policy::Seed, endSec); });
  results[1] = Simulate(fleet, outage, Policy::Quillmark, endSec);
  seed.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  if (!options.csv.empty() && !WriteSeries(options.csv, outage, fleet.size(), results)) {
    std::cerr << "fleet_simulation: cannot write " << options.csv << "\n";
    return 1;
  }
  const std::vector<Summary> summaries = {Summarize(results[0], outage),
                                          Summarize(results[1], outage)};
  PrintModel(std::cout, fleet, outage, endSec);
  PrintTable(std::cout, summaries);
  std::cout << "\n";
  PrintGoals(std::cout, summaries[0], summaries[1]);
  std::cout << "\nSimulated in " << static_cast<int>(seconds * 10) / 10.0 << " s\n\n";
  for (const Summary& summary : summaries)
    PrintLine(std::cout, summary);
  return 0;
}
