#include "platform/MachineGuid.h"

#include "platform/FailureTrace.h"
#include "platform/NumberText.h"
#include "platform/ScopedHandle.h"

#include <objbase.h>

#include <utility>

namespace quillmark {

namespace {

ScopedRegistryKey OpenKey(HKEY root, const wchar_t* subKey, REGSAM access, LSTATUS& status) {
  HKEY key = nullptr;
  status = RegOpenKeyExW(root, subKey, 0, access | kMachineGuidView, &key);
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

constexpr wchar_t kCheckName[] = L"machine identifier";

// The root's name as the registry editor shows it.
std::wstring RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT)
    return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER)
    return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE)
    return L"HKEY_LOCAL_MACHINE";
  return L"the registry";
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

std::wstring MachineGuidProblem(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
    return L"no value \"" + std::wstring(kMachineGuidValue) + L"\"";
  case ERROR_MORE_DATA:
    return L"longer than " + DecimalText(kMachineGuidCapacity - 1) + L" characters";
  case ERROR_INVALID_DATA:
    return L"not a braced GUID in a terminated string value";
  }
  return L"cannot be read (" + DescribeError(error) + L")";
}

CheckResult CheckMachineIdentifier() {
  return CheckMachineIdentifier(HKEY_CLASSES_ROOT, kMachineGuidKey);
}

CheckResult CheckMachineIdentifier(HKEY root, const wchar_t* subKey) {
  const std::wstring keyPath = RootName(root) + L"\\" + subKey;
  LSTATUS opened = ERROR_SUCCESS;
  const ScopedRegistryKey key = OpenKey(root, subKey, KEY_QUERY_VALUE, opened);
  if (opened == ERROR_FILE_NOT_FOUND)
    return CheckFail(kCheckName,
                     L"the key is missing, so every Start makes a new identifier: " + keyPath,
                     L"Reinstall the product: its installer must create " + keyPath +
                         L" in the 32-bit registry view.");
  if (!key)
    return CheckFail(kCheckName,
                     L"the key cannot be read, so every Start makes a new identifier: " +
                         DescribeError(opened),
                     L"Let the users who run the host read and write " + keyPath +
                         L" in the 32-bit registry view.");

  std::wstring text;
  const bool readable =
      ReadRegistryString(key.get(), kMachineGuidValue, text, kMachineGuidCapacity).ok();
  GUID guid{};
  const Status read = ReadMachineGuid(key.get(), guid);
  if (read.ok())
    return CheckOk(kCheckName, L"stored: " + text);

  // The start stores a new identifier in place of a missing or unacceptable
  // one, which lasts only where it may write the key.
  LSTATUS writable = ERROR_SUCCESS;
  const bool canStore = static_cast<bool>(OpenKey(root, subKey, KEY_READ | KEY_WRITE, writable));
  std::wstring problem = L"not stored yet";
  if (read.error() != ERROR_FILE_NOT_FOUND)
    problem = L"not acceptable, " + (readable ? L"\"" + text + L"\" is " : std::wstring()) +
              MachineGuidProblem(read.error());
  if (!canStore)
    return CheckFail(kCheckName,
                     problem + L", and the key cannot be written (" + DescribeError(writable) +
                         L"): every Start makes a new identifier",
                     L"Let the users who run the host write " + keyPath +
                         L" in the 32-bit registry view.");
  if (read.error() == ERROR_FILE_NOT_FOUND)
    return CheckWarn(kCheckName, problem + L": the next Start makes one",
                     L"Nothing to repair: start the host once, then check again.");
  return CheckWarn(kCheckName, problem + L": the next Start replaces it",
                   L"Start the host once, then check again: reports from this machine carry "
                   L"the new identifier from then on.");
}

} // namespace quillmark
