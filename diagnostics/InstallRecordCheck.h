// Whether the product's installation record asks for installation reports.
#pragma once

#include "diagnostics/CheckResult.h"

#include <string>

namespace quillmark {

// What the record "RecordConfig.ini" in `moduleDirectory` asks to be
// reported, read as the producer reads it.
CheckResult CheckInstallRecord(const std::wstring& moduleDirectory);

} // namespace quillmark
