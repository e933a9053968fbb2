// The machine identifier: a GUID created once and kept in the registry value
// that the product's installation provides the key for.
#pragma once

#include "platform/ScopedHandle.h"
#include "platform/Status.h"

#include <windows.h>

#include <string>

namespace quillmark {

// The key under HKEY_CLASSES_ROOT and the value that hold the identifier.
inline constexpr wchar_t kMachineGuidKey[] =
    L"CLSID\\{652E6FFB-82AD-4d68-A98C-7A1D0C19D0F0}\\Implemented Categories\\"
    L"{60A69D2A-8EC7-4b19-B233-156FD69652F1}";
inline constexpr wchar_t kMachineGuidValue[] = L"tuvid";

// The registry view that holds the identifier: the 32-bit one, where the
// 32-bit component has always kept it (under WoW64 its HKCR\CLSID is the
// redirected one). The 64-bit component names it so that one machine reports
// one identifier whichever build runs; in a 32-bit process it is the default.
inline constexpr REGSAM kMachineGuidView = KEY_WOW64_32KEY;

// The stored identifier is read into this many wide characters, terminator
// included; anything longer is not an identifier.
inline constexpr DWORD kMachineGuidCapacity = 64;

// Opens `root`\`subKey` with `access` in the identifier's view; `status`
// receives the registry's answer. Invalid when it fails.
ScopedRegistryKey OpenMachineGuidKey(HKEY root, const wchar_t* subKey, REGSAM access,
                                     LSTATUS& status);

// Returns the identifier in braced upper-case form: the stored one, or else a
// new one, which is stored for later starts. Never fails: when the registry
// cannot keep the identifier, the new one serves this run only.
std::wstring ObtainMachineGuid();

// The same for the value under `root`\`subKey` in the identifier's view. The
// key is never created.
std::wstring ObtainMachineGuid(HKEY root, const wchar_t* subKey);

// Deletes the stored identifier, so the next ObtainMachineGuid makes a new
// one. Succeeds when none is stored.
Status ForgetMachineGuid();
Status ForgetMachineGuid(HKEY root, const wchar_t* subKey);

// Reads the stored identifier from `key`. Fails with the registry's error when
// the value cannot be read, or ERROR_INVALID_DATA when it is not a braced GUID.
Status ReadMachineGuid(HKEY key, GUID& guid);

// Reads the string value `name` of `key` strictly: only REG_SZ and
// REG_EXPAND_SZ data that ends in its terminating null is accepted
// (ERROR_INVALID_DATA otherwise), and only up to `capacity` wide characters,
// terminator included (ERROR_MORE_DATA beyond). Other failures are the
// registry's own codes. `text` receives the value without its terminator.
Status ReadRegistryString(HKEY key, const wchar_t* name, std::wstring& text, DWORD capacity);

// The braced, upper-case text of `guid`, as the registry shows GUIDs.
std::wstring GuidText(const GUID& guid);

} // namespace quillmark
