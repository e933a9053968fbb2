// What the component takes from its surroundings: the clock, the report
// server and the steps of a worker pass. The product's are wired in one place,
// ProductEnvironment; a test builds its own and hands it to the reporter.
#pragma once

#include "jobs/ReportRequest.h"
#include "jobs/ReportingSettings.h"
#include "platform/Clock.h"
#include "platform/FailureTrace.h"

#include <functional>
#include <memory>

namespace quillmark {

struct ReporterState;

struct Environment {
  std::shared_ptr<const Clock> clock;
  // The build's report server and whether the build reports by default;
  // the policy and setting in the registry under `settingsKeys` win.
  ReportServer reportServer;
  bool reportingByDefault = true;
  SettingsKeys settingsKeys;
  // Replace the producer pass and the dispatch of a worker pass, so a test
  // can watch and block passes. Empty members keep the component's own.
  std::function<void()> producerPass;
  std::function<void(ReporterState&)> dispatch;
  // Where a failure that starts or clears is told; none tells nobody.
  std::shared_ptr<FailureTrace> trace;
};

// The system clock, the report server this build names, and a trace to the
// debug output.
std::shared_ptr<const Environment> ProductEnvironment();

// Whether reports may leave, and where to, as `environment` decides.
ReportingSwitch ReportingOf(const Environment& environment);

} // namespace quillmark
