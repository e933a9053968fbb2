// Queues the installation report of the products Tal and Pym once per load of
// the module, from the product's installation record "RecordConfig.ini".
#pragma once

#include "producers/ProducerBase.h"

#include <string>

namespace quillmark {

// Which installation reports the record at `recordPath` still asks for: Pym's
// when it was chosen and not yet queued, Tal's when not yet queued.
struct InstallReportsDue {
  bool pym = false;
  bool tal = false;
};
InstallReportsDue ReadInstallRecord(const std::wstring& recordPath);

class InstallProducer final : public ProducerBase {
public:
  // Acts on pass 2 only. Returns 0 when it has nothing to do or queued its
  // job, 1 when the job file could not be written.
  ProducerResult Produce(uint32_t pass, const ProducerContext& context) override;
};

} // namespace quillmark
