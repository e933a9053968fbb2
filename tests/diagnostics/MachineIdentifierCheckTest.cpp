/*
 * Checks that CheckMachineIdentifier reads the machine GUID value under a per-user test key and
 * reports on it without changing it. Each verdict is then confirmed by running Obtain, the start,
 * which must keep exactly the values the check passed and replace the rest. The key, its path and
 * the Store, Stored, Obtain and MakeKeyReadOnly helpers come from the MachineGuidKeyTest fixture.
 * Further tests cover a deleted key, a key that cannot be written, and the heartbeat moment the
 * stored identifier gives.
 */
#include "diagnostics/MachineIdentifierCheck.h"
#include "jobs/MachineUuid.h"
#include "platform/NumberText.h"
#include "policy/DeliveryPolicy.h"
#include "support/MachineGuidKey.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string>

using namespace quillmark;
using namespace testing_registry;

namespace {

// Adds nothing to MachineGuidKeyTest; key_ and keyPath_ refer to the test key under
// HKEY_CURRENT_USER.
class MachineIdentifierCheckTest : public MachineGuidKeyTest {};

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// The check says what the next start will do, and changes nothing itself.
TEST_F(MachineIdentifierCheckTest, CheckTellsWhetherTheNextStartKeepsTheStoredIdentifier) {
  // A REG_DWORD value; its four data bytes are read from this variable's address.
  const DWORD number = 7;
  // A missing value means the case only deletes; found is a part the finding must contain. In the
  // over-long case the 38-character braced GUID plus 40 spaces makes 78 characters.
  const struct {
    const char* name;
    std::optional<StoredValue> value; // none: no value
    CheckLevel level;
    std::wstring found;
  } cases[] = {
      {"stored", StringValue(kValidGuid), CheckLevel::Ok, L"stored: " + std::wstring(kValidGuid)},
      {"stored in lower case", StringValue(Lower(kValidGuid)), CheckLevel::Ok,
       L"stored: " + Lower(kValidGuid)},
      {"no value", std::nullopt, CheckLevel::Warn, L"not stored yet: the next Start makes one"},
      {"no GUID", StringValue(L"{not a guid}"), CheckLevel::Warn,
       L"not acceptable, \"{not a guid}\" is not a braced GUID in a terminated string value: the "
       L"next Start replaces it"},
      {"no braces", StringValue(std::wstring(kValidGuid).substr(1, 36)), CheckLevel::Warn,
       L"is not a braced GUID"},
      {"over-long", StringValue(std::wstring(kValidGuid) + std::wstring(40, L' ')),
       CheckLevel::Warn, L"not acceptable, longer than 63 characters: the next Start replaces it"},
      {"no terminator", StringValue(kValidGuid, REG_SZ, false), CheckLevel::Warn,
       L"not acceptable, not a braced GUID in a terminated string value"},
      {"REG_DWORD",
       StoredValue{
           REG_DWORD,
           {reinterpret_cast<const BYTE*>(&number), reinterpret_cast<const BYTE*>(&number) + 4}},
       CheckLevel::Warn, L"not acceptable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no value; the result is ignored because the value may already be
    // absent.
    RegDeleteValueW(key_.get(), kMachineGuidValue);
    if (c.value)
      Store(*c.value);
    // Taken before the check so the comparison below proves the check wrote nothing.
    const std::optional<StoredValue> before = Stored();

    const CheckResult result = CheckMachineIdentifier(HKEY_CURRENT_USER, keyPath_.c_str());
    EXPECT_EQ(result.name, L"machine identifier");
    EXPECT_EQ(result.level, c.level);
    EXPECT_TRUE(Contains(result.found, c.found)) << testing::PrintToString(result.found);
    // Advice is given exactly when the level is not Ok.
    EXPECT_EQ(result.advice.empty(), c.level == CheckLevel::Ok);
    const std::optional<StoredValue> after = Stored();
    ASSERT_EQ(after.has_value(), before.has_value());
    if (after) {
      EXPECT_EQ(after->data, before->data);
    }

    // The start agrees: what the check passed is kept, anything else replaced.
    static_cast<void>(Obtain());
    const std::optional<StoredValue> started = Stored();
    ASSERT_TRUE(started);
    // The data survives the start only in the Ok cases; in every Warn case, the missing value
    // included, a new value is stored.
    EXPECT_EQ(before && started->data == before->data, c.level == CheckLevel::Ok);
  }
}

// key_ is closed first so the test's own handle does not hold the key while its tree is deleted.
TEST_F(MachineIdentifierCheckTest, CheckFailsWhereEveryStartMakesANewIdentifier) {
  key_.reset();
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str()), ERROR_SUCCESS);
  const CheckResult result = CheckMachineIdentifier(HKEY_CURRENT_USER, keyPath_.c_str());
  EXPECT_EQ(result.level, CheckLevel::Fail);
  EXPECT_TRUE(Contains(result.found, L"the key is missing, so every Start makes a new identifier: "
                                     L"HKEY_CURRENT_USER\\" +
                                         keyPath_))
      << testing::PrintToString(result.found);
  EXPECT_TRUE(Contains(result.advice, L"HKEY_CURRENT_USER\\" + keyPath_ + L" in the 32-bit"))
      << testing::PrintToString(result.advice);
  // The check must not recreate the deleted key.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineIdentifierCheckTest, CheckFailsWhereTheStartCannotStoreTheIdentifierItNeeds) {
  // MakeKeyReadOnly may skip the test, and a skip inside a helper only leaves the helper, so the
  // test must return itself.
  ASSERT_NO_FATAL_FAILURE(MakeKeyReadOnly());
  if (IsSkipped())
    return;

  const CheckResult result = CheckMachineIdentifier(HKEY_CURRENT_USER, keyPath_.c_str());
  EXPECT_EQ(result.level, CheckLevel::Fail);
  EXPECT_TRUE(Contains(result.found, L"not stored yet, and the key cannot be written"))
      << testing::PrintToString(result.found);
}

// A running host sends a new day's heartbeat at the moment the identifier
// gives the machine; support sees when that is.
TEST_F(MachineIdentifierCheckTest, StoredIdentifierTellsWhenTheNewDaysHeartbeatGoes) {
  // MakeMachineUuid turns the stored GUID in place into the form HeartbeatDelaySeconds takes. The
  // moment is in seconds and is written as 00:MM:SS, so 125 becomes 00:02:05.
  Store(StringValue(kValidGuid));
  std::wstring uuid = kValidGuid;
  ASSERT_TRUE(MakeMachineUuid(uuid).ok());
  const uint32_t moment = HeartbeatDelaySeconds(uuid);
  const std::wstring expected = L"the new day's heartbeat at 00:" + ZeroPadded(moment / 60, 2) +
                                L":" + ZeroPadded(moment % 60, 2) + L" local time";
  const CheckResult result = CheckMachineIdentifier(HKEY_CURRENT_USER, keyPath_.c_str());
  EXPECT_TRUE(Contains(result.found, expected)) << testing::PrintToString(result.found);
}

} // namespace
