// Starts the stand-alone uninstall reporter process.
#pragma once

#include "platform/Status.h"

#include <windows.h>

namespace quillmark {

// Runs "rundll32 Quillmark.dll,ReportOnUninstall" without a window and without
// waiting for it. Succeeds when the process was started.
Status RunUninstallReporter();

} // namespace quillmark
