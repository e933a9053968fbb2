// The anti-virus products Windows' Security Center reports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct AntivirusProducts {
  // S_OK when the Security Center answered, even with no product; otherwise
  // why it could not be asked.
  HRESULT status = S_OK;
  std::vector<std::wstring> names;
};

// Asks WMI on this machine. COM must be usable on the calling thread. Systems
// without a Security Center (Wine among them) give no names.
AntivirusProducts FindAntivirusProducts();
