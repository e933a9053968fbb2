// Starts the stand-alone uninstall reporter process.
#pragma once

#include <windows.h>

// Runs "rundll32 Quillmark.dll,ReportOnUninstall" without a window and without
// waiting for it. Returns 0 when the process was started, else the Windows
// error code.
DWORD RunUninstallReporter();
