/*
 * Predicts what a start of the component would make of the stored machine identifier, opening and
 * reading the key through the same OpenMachineGuidKey and ReadMachineGuid the component uses. A
 * missing or unreadable key fails, and an accepted value is Ok and shows its heartbeat moment.
 * Otherwise the check opens the key for writing, without writing, to tell a value the next start
 * replaces (a warning) from one every start remakes (a failure).
 */
#include "diagnostics/MachineIdentifierCheck.h"

#include "jobs/MachineUuid.h"
#include "platform/FailureTrace.h"
#include "platform/MachineGuid.h"
#include "platform/NumberText.h"
#include "platform/ScopedHandle.h"
#include "policy/DeliveryPolicy.h"

namespace quillmark {

namespace {

constexpr wchar_t kCheckName[] = L"machine identifier";

// The root's name as the registry editor shows it.
std::wstring RootName(HKEY root) {
  // Only these three roots are named; any other, such as HKEY_USERS, reads as "the registry".
  if (root == HKEY_CLASSES_ROOT)
    return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_CURRENT_USER)
    return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE)
    return L"HKEY_LOCAL_MACHINE";
  return L"the registry";
}

} // namespace

std::wstring MachineGuidProblem(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
    return L"no value \"" + std::wstring(kMachineGuidValue) + L"\"";
  case ERROR_MORE_DATA:
    // The capacity counts the terminating null, so the longest accepted text is one character
    // shorter.
    return L"longer than " + DecimalText(kMachineGuidCapacity - 1) + L" characters";
  case ERROR_INVALID_DATA:
    return L"not a braced GUID in a terminated string value";
  }
  return L"cannot be read (" + DescribeError(error) + L")";
}

CheckResult CheckMachineIdentifier() {
  return CheckMachineIdentifier(HKEY_CLASSES_ROOT, kMachineGuidKey);
}

namespace {

// When this machine's host sends the heartbeat of a day that began while it
// ran: the moment the identifier gives it in the first hour.
std::wstring HeartbeatMomentText(std::wstring identifier) {
  // Gives empty text for an identifier that MakeMachineUuid rejects. The delay splits into minute
  // and second: 754 seconds shows as 00:12:34.
  if (!MakeMachineUuid(identifier).ok())
    return {};
  const uint32_t seconds = HeartbeatDelaySeconds(identifier);
  return L"a host running at midnight sends the new day's heartbeat at 00:" +
         ZeroPadded(seconds / 60, 2) + L":" + ZeroPadded(seconds % 60, 2) +
         L" local time, this machine's moment of the hour (a host started later sends it at once)";
}

} // namespace

CheckResult CheckMachineIdentifier(HKEY root, const wchar_t* subKey) {
  const std::wstring keyPath = RootName(root) + L"\\" + subKey;
  LSTATUS opened = ERROR_SUCCESS;
  const ScopedRegistryKey key = OpenMachineGuidKey(root, subKey, KEY_QUERY_VALUE, opened);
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
  // The raw text is read apart from ReadMachineGuid only to be shown; whether it is accepted rests
  // on ReadMachineGuid's result alone.
  const bool readable =
      ReadRegistryString(key.get(), kMachineGuidValue, text, kMachineGuidCapacity).ok();
  GUID guid{};
  const Status read = ReadMachineGuid(key.get(), guid);
  if (read.ok())
    return CheckOk(kCheckName, L"stored: " + text + L"; " + HeartbeatMomentText(text));

  // The start stores a new identifier in place of a missing or unacceptable
  // one, which lasts only where it may write the key.
  LSTATUS writable = ERROR_SUCCESS;
  // Opening for write is the whole test: the temporary key handle is closed at once and nothing is
  // written.
  const bool canStore =
      static_cast<bool>(OpenMachineGuidKey(root, subKey, KEY_READ | KEY_WRITE, writable));
  std::wstring problem = L"not stored yet";
  // A missing value is "not stored yet"; any other read error quotes the text, when it could be
  // read.
  if (read.error() != ERROR_FILE_NOT_FOUND)
    problem = L"not acceptable, " + (readable ? L"\"" + text + L"\" is " : std::wstring()) +
              MachineGuidProblem(read.error());
  if (!canStore)
    return CheckFail(kCheckName,
                     problem + L", and the key cannot be written (" + DescribeError(writable) +
                         L"): every Start makes a new identifier",
                     L"Let the users who run the host write " + keyPath +
                         L" in the 32-bit registry view.");
  // Both warnings follow a successful write-open, so the value the next start stores will last.
  if (read.error() == ERROR_FILE_NOT_FOUND)
    return CheckWarn(kCheckName, problem + L": the next Start makes one",
                     L"Nothing to repair: start the host once, then check again.");
  return CheckWarn(kCheckName, problem + L": the next Start replaces it",
                   L"Start the host once, then check again: reports from this machine carry "
                   L"the new identifier from then on.");
}

} // namespace quillmark
