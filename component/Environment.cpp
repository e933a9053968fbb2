#include "component/Environment.h"

#include "ReportServer.h"

namespace quillmark {

std::shared_ptr<const Environment> ProductEnvironment() {
  // Made once; every reporter and worker shares it. The system clock is a
  // static of its own, so the pointer does not own it.
  static const std::shared_ptr<const Environment> product = [] {
    auto environment = std::make_shared<Environment>();
    environment->clock =
        std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(), &SystemClock());
    environment->reportServer = {ReportServerHost, ReportServerPort, ReportServerSecure,
                                 PinList(ReportServerPins)};
    environment->reportingByDefault = ReportingByDefault;
    environment->trace = std::make_shared<FailureTrace>();
    return environment;
  }();
  return product;
}

ReportingSwitch ReportingOf(const Environment& environment) {
  return ReportingSwitch(environment.settingsKeys, environment.reportingByDefault,
                         environment.reportServer);
}

} // namespace quillmark
