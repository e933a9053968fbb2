#include "platform/MachineGuid.h"

#include "platform/ScopedHandle.h"

#include <objbase.h>

#include <utility>

namespace quillmark {

ScopedRegistryKey OpenMachineGuidKey(HKEY root, const wchar_t* subKey, REGSAM access,
                                     LSTATUS& status) {
  HKEY key = nullptr;
  status = RegOpenKeyExW(root, subKey, 0, access | kMachineGuidView, &key);
  return ScopedRegistryKey(status == ERROR_SUCCESS ? key : nullptr);
}

namespace {

// Write access lets a new identifier be stored; a user who may only read the
// key still gets the stored identifier instead of a new one on every start.
ScopedRegistryKey OpenIdentifierKey(HKEY root, const wchar_t* subKey) {
  LSTATUS status = ERROR_SUCCESS;
  ScopedRegistryKey key = OpenMachineGuidKey(root, subKey, KEY_READ | KEY_WRITE, status);
  if (status == ERROR_ACCESS_DENIED)
    key = OpenMachineGuidKey(root, subKey, KEY_READ, status);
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
  const bool stored = ReadMachineGuid(key.get(), guid).ok();
  // A GUID that could not be created is used for this run but never stored:
  // an all-zero identifier would be shared by every machine it reached.
  const bool created = !stored && SUCCEEDED(CoCreateGuid(&guid));
  const std::wstring text = GuidText(guid);
  if (created && key)
    StoreMachineGuid(key.get(), text);
  return text;
}

Status ForgetMachineGuid() {
  return ForgetMachineGuid(HKEY_CLASSES_ROOT, kMachineGuidKey);
}

Status ForgetMachineGuid(HKEY root, const wchar_t* subKey) {
  LSTATUS opened = ERROR_SUCCESS;
  const ScopedRegistryKey key = OpenMachineGuidKey(root, subKey, KEY_SET_VALUE, opened);
  if (!key)
    return opened == ERROR_FILE_NOT_FOUND ? Status() : Status(opened);
  const LSTATUS deleted = RegDeleteValueW(key.get(), kMachineGuidValue);
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND ? Status() : Status(deleted);
}

Status ReadMachineGuid(HKEY key, GUID& guid) {
  guid = GUID{};
  std::wstring text;
  if (const Status read = ReadRegistryString(key, kMachineGuidValue, text, kMachineGuidCapacity);
      !read.ok())
    return read;
  if (text.empty() || text.front() != L'{')
    return Status(ERROR_INVALID_DATA);
  if (FAILED(CLSIDFromString(text.c_str(), &guid))) {
    guid = GUID{};
    return Status(ERROR_INVALID_DATA);
  }
  return Status();
}

Status ReadRegistryString(HKEY key, const wchar_t* name, std::wstring& text, DWORD capacity) {
  text.clear();
  if (capacity > MAXDWORD / sizeof(wchar_t))
    return Status(ERROR_INVALID_PARAMETER);
  std::wstring buffer(capacity, L'\0');
  DWORD bytes = capacity * sizeof(wchar_t);
  DWORD type = REG_NONE;
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
  if (status != ERROR_SUCCESS)
    return Status(status);
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    return Status(ERROR_INVALID_DATA);
  if (bytes == 0)
    return Status();
  // The data must end in its own terminator: a value written without one
  // would otherwise run into whatever follows it.
  if (bytes % sizeof(wchar_t) != 0 || buffer[bytes / sizeof(wchar_t) - 1] != L'\0')
    return Status(ERROR_INVALID_DATA);
  text.assign(buffer, 0, bytes / sizeof(wchar_t) - 1);
  return Status();
}

std::wstring GuidText(const GUID& guid) {
  // "{" + 36 characters + "}" and the terminator.
  std::wstring text(39, L'\0');
  const int length = StringFromGUID2(guid, text.data(), static_cast<int>(text.size()));
  text.resize(length > 0 ? length - 1 : 0);
  return text;
}

} // namespace quillmark
