// Makes the job object for a job kind.
#pragma once

#include "jobs/ReportJob.h"

#include <memory>
#include <string>

namespace quillmark {

// A new job of the class named by `kind` (compared without regard to case), or
// a plain Jobs::ReportJob for a kind without a class of its own, for the job
// file `file`. Throws ConversionError when the kind cannot be converted to
// 8-bit text.
std::unique_ptr<Jobs::ReportJob> CreateJob(const std::wstring& kind, JobFile file = {});

} // namespace quillmark
