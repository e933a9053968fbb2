#include "platform/MachineGuid.h"

#include "pattern/PatternMatcher.h"
#include "platform/ScopedHandle.h"

#include <objbase.h>

#include <utility>

namespace {

// Braces (or any first and last character but "a"), then 8-4-4-4-12 letters
// or digits separated by dashes. Inside a bracket "\a" is the letter itself.
constexpr wchar_t kGuidShapePattern[] =
    LR"(^[^\a]\a\a\a\a\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\-\a\a\a\a\a\a\a\a\a\a\a\a[^\a]$)";

ScopedRegistryKey OpenKey(HKEY root, const wchar_t* subKey, REGSAM access, LSTATUS& status) {
  HKEY key = nullptr;
  status = RegOpenKeyExW(root, subKey, 0, access, &key);
  return ScopedRegistryKey(status == ERROR_SUCCESS ? key : nullptr);
}

// Write access lets a new identifier be stored; a user who may only read the
// key still gets the stored identifier instead of a new one on every start.
ScopedRegistryKey OpenIdentifierKey(HKEY root, const wchar_t* subKey) {
  LSTATUS status = ERROR_SUCCESS;
  ScopedRegistryKey key = OpenKey(root, subKey, KEY_READ | KEY_WRITE, status);
  if (status == ERROR_ACCESS_DENIED)
    key = OpenKey(root, subKey, KEY_READ, status);
  return key;
}

void StoreMachineGuid(HKEY key, const std::wstring& text) {
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  // A failed write leaves the new identifier to this run alone.
  RegSetValueExW(key, kMachineGuidValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 bytes);
}

} // namespace

std::wstring ObtainMachineGuid() {
  return ObtainMachineGuid(HKEY_CLASSES_ROOT, kMachineGuidKey);
}

std::wstring ObtainMachineGuid(HKEY root, const wchar_t* subKey) {
  const ScopedRegistryKey key = OpenIdentifierKey(root, subKey);
  GUID guid{};
  const bool stored = ReadMachineGuid(key.get(), guid) == ERROR_SUCCESS;
  // A GUID that could not be created is used for this run but never stored:
  // an all-zero identifier would be shared by every machine it reached.
  const bool created = !stored && SUCCEEDED(CoCreateGuid(&guid));
  const std::wstring text = GuidText(guid);
  if (created && key)
    StoreMachineGuid(key.get(), text);
  return text;
}

DWORD ReadMachineGuid(HKEY key, GUID& guid) {
  guid = GUID{};
  std::wstring text;
  const DWORD status = ReadRegistryString(key, kMachineGuidValue, text, kMachineGuidCapacity);
  if (status != ERROR_SUCCESS)
    return status;
  if (text.empty() || text.front() != L'{')
    return ERROR_INVALID_DATA;
  if (FAILED(CLSIDFromString(text.c_str(), &guid))) {
    guid = GUID{};
    return ERROR_INVALID_DATA;
  }
  return ERROR_SUCCESS;
}

DWORD ReadRegistryString(HKEY key, const wchar_t* name, std::wstring& text, DWORD capacity) {
  text.clear();
  if (capacity > MAXDWORD / sizeof(wchar_t))
    return ERROR_INVALID_PARAMETER;
  std::wstring buffer(capacity, L'\0');
  DWORD bytes = capacity * sizeof(wchar_t);
  DWORD type = REG_NONE;
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  if (status != ERROR_SUCCESS)
    return status;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    return ERROR_INVALID_DATA;
  if (bytes == 0)
    return ERROR_SUCCESS;
  // The data must end in its own terminator: a value written without one
  // would otherwise run into whatever follows it.
  if (bytes % sizeof(wchar_t) != 0 || buffer[bytes / sizeof(wchar_t) - 1] != L'\0')
    return ERROR_INVALID_DATA;
  text.assign(buffer, 0, bytes / sizeof(wchar_t) - 1);
  return ERROR_SUCCESS;
}

std::wstring GuidText(const GUID& guid) {
  // "{" + 36 characters + "}" and the terminator.
  std::wstring text(39, L'\0');
  const int length = StringFromGUID2(guid, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? length - 1 : 0);
  return text;
}

bool IsGuidShape(const std::wstring& text) {
  static const PatternMatcher matcher = [] {
    PatternMatcher compiled;
    compiled.Parse(kGuidShapePattern, true);
    return compiled;
  }();
  // The matcher reads up to the first null; a text with one inside is longer
  // than what it would see.
  if (text.find(L'\0') != std::wstring::npos)
    return false;
  MatchContext context;
  return matcher.Match(text.c_str(), context);
}

DWORD MakeMachineUuid(std::wstring& text) {
  if (!IsGuidShape(text))
    return ERROR_BAD_FORMAT;
  // Drop the first character and everything from the last "}" on, then the
  // dashes.
  const size_t close = text.rfind(L'}');
  std::wstring compact =
      text.substr(1, close == std::wstring::npos || close == 0 ? std::wstring::npos : close - 1);
  std::erase(compact, L'-');
  text = std::move(compact);
  return ERROR_SUCCESS;
}
