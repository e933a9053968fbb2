/*
 * Tests ReadRegistryString and ObtainMachineGuid against a scratch registry key supplied by the
 * MachineGuidKeyTest fixture. ReadRegistryString takes only terminated REG_SZ or REG_EXPAND_SZ
 * values that fit the capacity, and it leaves the text empty whenever it fails. ObtainMachineGuid
 * returns a stored identifier it accepts, in upper case, without rewriting it. Anything else is
 * replaced with a new braced GUID stored as a terminated REG_SZ. When the key is missing, each
 * call makes a new identifier and the key is not created. A read-only key still yields the stored
 * value.
 */
#include "platform/MachineGuid.h"
#include "support/MachineGuidKey.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

using namespace quillmark;
using namespace testing_registry;

namespace {

// The braced upper-case form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in
// which the registry shows GUIDs.
bool IsBracedGuid(const std::wstring& text) {
  // 38 characters: two braces, 32 hex digits and 4 dashes.
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
    return false;
  for (size_t i = 1; i < 37; ++i) {
    // Indexes count from the opening brace, so dashes at 9, 14, 19 and 24 give groups of 8, 4, 4,
    // 4 and 12 digits. Only upper-case hex digits pass.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const wchar_t c = text[i];
    if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')))
      return false;
  }
  return true;
}

class MachineGuidTest : public MachineGuidKeyTest {};

TEST_F(MachineGuidTest, ReadRegistryStringAcceptsOnlyTerminatedStringsThatFit) {
  // With kMachineGuidCapacity, 63 characters plus the terminator fit. At 64, the call reports
  // ERROR_MORE_DATA.
  const std::wstring fits(63, L'x');
  const std::wstring tooLong(64, L'x');
  const DWORD number = 7;
  const struct {
    const char* name;
    StoredValue value;
    DWORD expected;
    std::wstring text;
  } cases[] = {
      {"REG_SZ", StringValue(kValidGuid), ERROR_SUCCESS, kValidGuid},
      {"REG_EXPAND_SZ", StringValue(L"%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS, L"%TEMP%"},
      {"empty", {REG_SZ, {}}, ERROR_SUCCESS, L""},
      {"only the terminator", StringValue(L""), ERROR_SUCCESS, L""},
      {"63 characters and the terminator", StringValue(fits), ERROR_SUCCESS, fits},
      {"64 characters and the terminator", StringValue(tooLong), ERROR_MORE_DATA, L""},
      {"no terminator", StringValue(kValidGuid, REG_SZ, false), ERROR_INVALID_DATA, L""},
      {"odd byte count", {REG_SZ, {'{', 0, 'x'}}, ERROR_INVALID_DATA, L""},
      {"REG_DWORD",
       {REG_DWORD,
        {reinterpret_cast<const BYTE*>(&number), reinterpret_cast<const BYTE*>(&number) + 4}},
       ERROR_INVALID_DATA,
       L""},
      {"REG_MULTI_SZ", StringValue(std::wstring(L"a\0", 2), REG_MULTI_SZ), ERROR_INVALID_DATA, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.value, L"probe");
    // Seeded with text, because every failing case expects it to come back empty rather than
    // unchanged.
    std::wstring text = L"left over";
    EXPECT_EQ(ReadRegistryString(key_.get(), L"probe", text, kMachineGuidCapacity).error(),
              c.expected);
    EXPECT_EQ(text, c.text);
  }

  std::wstring text;
  EXPECT_EQ(ReadRegistryString(key_.get(), L"missing", text, kMachineGuidCapacity).error(),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A null key handle is rejected as ERROR_INVALID_HANDLE before the value name matters.
  EXPECT_EQ(ReadRegistryString(nullptr, L"probe", text, kMachineGuidCapacity).error(),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(MachineGuidTest, NewIdentifierIsStoredAsTerminatedStringAndReadBackOnLaterStarts) {
  const std::wstring first = Obtain();
  EXPECT_TRUE(IsBracedGuid(first)) << first;
  const std::optional<StoredValue> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  // 78 bytes: 38 characters plus the terminator, at two bytes each.
  ASSERT_EQ(stored->data.size(), 78u);
  EXPECT_EQ(stored->data, StringValue(first).data);

  // Later calls return the stored identifier, and the stored bytes stay as first written.
  EXPECT_EQ(Obtain(), first);
  EXPECT_EQ(Obtain(), first);
  EXPECT_EQ(Stored()->data, StringValue(first).data);
}

TEST_F(MachineGuidTest, AcceptableStoredIdentifiersAreKeptAsTheyAre) {
  const struct {
    const char* name;
    StoredValue value;
  } cases[] = {
      {"upper case", StringValue(kValidGuid)},
      {"lower case", StringValue(Lower(kValidGuid))},
      {"REG_EXPAND_SZ", StringValue(kValidGuid, REG_EXPAND_SZ)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.value);
    // Even the lower-case and REG_EXPAND_SZ values come back as the upper-case kValidGuid, while
    // the stored type and bytes stay untouched.
    EXPECT_EQ(Obtain(), kValidGuid);
    const std::optional<StoredValue> stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, c.value.type);
    EXPECT_EQ(stored->data, c.value.data);
  }
}

TEST_F(MachineGuidTest, UnacceptableStoredValuesAreReplacedByANewIdentifier) {
  // The 36 characters between the braces. Removing the dashes then leaves the 32 bare digits.
  const std::wstring inner = std::wstring(kValidGuid).substr(1, 36);
  std::wstring compact = inner;
  std::erase(compact, L'-');
  const DWORD number = 7;
  const struct {
    const char* name;
    StoredValue value;
  } cases[] = {
      {"32 digits without braces", StringValue(compact)},
      {"36 characters without braces", StringValue(inner)},
      {"no terminator", StringValue(kValidGuid, REG_SZ, false)},
      {"over-long", StringValue(std::wstring(kValidGuid) + std::wstring(40, L' '))},
      {"brace but no GUID", StringValue(L"{not a guid}")},
      {"empty", {REG_SZ, {}}},
      {"REG_DWORD",
       {REG_DWORD,
        {reinterpret_cast<const BYTE*>(&number), reinterpret_cast<const BYTE*>(&number) + 4}}},
      {"REG_BINARY holding the text", {REG_BINARY, StringValue(kValidGuid).data}},
      {"REG_MULTI_SZ holding the text",
       StringValue(std::wstring(kValidGuid) + std::wstring(1, L'\0'), REG_MULTI_SZ)},
      {"REG_EXPAND_SZ that is no GUID", StringValue(L"%SystemRoot%", REG_EXPAND_SZ)},
      {"odd byte count", {REG_SZ, {'{', 0, '0'}}},
      {"very long", StringValue(std::wstring(kValidGuid) + std::wstring(100000, L'0'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.value);
    const std::wstring obtained = Obtain();
    EXPECT_TRUE(IsBracedGuid(obtained)) << obtained;
    // The result differs from the GUID text held in some of the stored values. This shows a new
    // identifier was made rather than one salvaged from the stored value.
    EXPECT_NE(obtained, kValidGuid);
    const std::optional<StoredValue> stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored->data, StringValue(obtained).data);
  }
}

TEST_F(MachineGuidTest, WithoutTheKeyEveryStartGetsANewIdentifierAndNothingIsCreated) {
  // Closes the fixture's handle before the key tree is deleted.
  key_.reset();
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str()), ERROR_SUCCESS);

  const std::wstring first = ObtainMachineGuid(HKEY_CURRENT_USER, keyPath_.c_str());
  const std::wstring second = ObtainMachineGuid(HKEY_CURRENT_USER, keyPath_.c_str());
  EXPECT_TRUE(IsBracedGuid(first));
  EXPECT_TRUE(IsBracedGuid(second));
  EXPECT_NE(first, second);
  HKEY key = nullptr;
  // ObtainMachineGuid must not have created the missing key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineGuidTest, UserWhoMayOnlyReadTheKeyStillGetsTheStoredIdentifier) {
  Store(StringValue(kValidGuid));
  ASSERT_NO_FATAL_FAILURE(MakeKeyReadOnly());
  // Stops here when the fixture skipped the test while making the key read-only.
  if (IsSkipped())
    return;

  EXPECT_EQ(Obtain(), kValidGuid);
}

} // namespace
