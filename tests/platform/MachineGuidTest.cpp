#include "platform/MachineGuid.h"
#include "platform/ScopedHandle.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

using namespace quillmark;

namespace {

constexpr wchar_t kValidGuid[] = L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// What a registry value holds, type and bytes as stored.
struct StoredValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

StoredValue StringValue(const std::wstring& text, DWORD type = REG_SZ, bool terminated = true) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  const size_t size = (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t);
  return {type, std::vector<BYTE>(bytes, bytes + size)};
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(towlower(c));
  return text;
}

// The braced upper-case form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in
// which the registry shows GUIDs.
bool IsBracedGuid(const std::wstring& text) {
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
    return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const wchar_t c = text[i];
    if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')))
      return false;
  }
  return true;
}

// The identifier's value lives in a key of its own per test program, so the
// tests never touch what the product's installation provides.
class MachineGuidTest : public ::testing::Test {
protected:
  void SetUp() override {
    keyPath_ = L"Software\\Quillmark tests\\MachineGuid" + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    key_.reset(key);
  }

  void TearDown() override {
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
    // Stays while another test program still has its key in it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quillmark tests");
  }

  void Store(const StoredValue& value, const wchar_t* name = kMachineGuidValue) {
    // The registry adds the terminator to a string whose count leaves it out
    // when one follows in memory; a character there keeps the data as given.
    std::vector<BYTE> data = value.data;
    data.insert(data.end(), {'x', 0});
    ASSERT_EQ(RegSetValueExW(key_.get(), name, 0, value.type, data.data(),
                             static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
  }

  std::optional<StoredValue> Stored() const {
    StoredValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key_.get(), kMachineGuidValue, nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    value.data.resize(size);
    if (RegQueryValueExW(key_.get(), kMachineGuidValue, nullptr, &value.type, value.data.data(),
                         &size) != ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }

  std::wstring Obtain() const { return ObtainMachineGuid(HKEY_CURRENT_USER, keyPath_.c_str()); }

  // Everyone may read the key, nobody may change it. Skips the test where
  // this registry does not enforce key permissions.
  void MakeKeyReadOnly() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    const LSTATUS set = RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    ASSERT_EQ(set, ERROR_SUCCESS);
    HKEY writable = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ | KEY_WRITE, &writable) ==
        ERROR_SUCCESS) {
      RegCloseKey(writable);
      GTEST_SKIP() << "this registry does not enforce key permissions";
    }
  }

  std::wstring keyPath_;
  ScopedRegistryKey key_;
};

TEST_F(MachineGuidTest, ReadRegistryStringAcceptsOnlyTerminatedStringsThatFit) {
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
    std::wstring text = L"left over";
    EXPECT_EQ(ReadRegistryString(key_.get(), L"probe", text, kMachineGuidCapacity).error(),
              c.expected);
    EXPECT_EQ(text, c.text);
  }

  std::wstring text;
  EXPECT_EQ(ReadRegistryString(key_.get(), L"missing", text, kMachineGuidCapacity).error(),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadRegistryString(nullptr, L"probe", text, kMachineGuidCapacity).error(),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(MachineGuidTest, NewIdentifierIsStoredAsTerminatedStringAndReadBackOnLaterStarts) {
  const std::wstring first = Obtain();
  EXPECT_TRUE(IsBracedGuid(first)) << first;
  const std::optional<StoredValue> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  ASSERT_EQ(stored->data.size(), 78u);
  EXPECT_EQ(stored->data, StringValue(first).data);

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
    EXPECT_EQ(Obtain(), kValidGuid);
    const std::optional<StoredValue> stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, c.value.type);
    EXPECT_EQ(stored->data, c.value.data);
  }
}

TEST_F(MachineGuidTest, UnacceptableStoredValuesAreReplacedByANewIdentifier) {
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
    EXPECT_NE(obtained, kValidGuid);
    const std::optional<StoredValue> stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored->data, StringValue(obtained).data);
  }
}

TEST_F(MachineGuidTest, WithoutTheKeyEveryStartGetsANewIdentifierAndNothingIsCreated) {
  key_.reset();
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str()), ERROR_SUCCESS);

  const std::wstring first = ObtainMachineGuid(HKEY_CURRENT_USER, keyPath_.c_str());
  const std::wstring second = ObtainMachineGuid(HKEY_CURRENT_USER, keyPath_.c_str());
  EXPECT_TRUE(IsBracedGuid(first));
  EXPECT_TRUE(IsBracedGuid(second));
  EXPECT_NE(first, second);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineGuidTest, UserWhoMayOnlyReadTheKeyStillGetsTheStoredIdentifier) {
  Store(StringValue(kValidGuid));
  ASSERT_NO_FATAL_FAILURE(MakeKeyReadOnly());
  if (IsSkipped())
    return;

  EXPECT_EQ(Obtain(), kValidGuid);
}

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// The check says what the next start will do, and changes nothing itself.
TEST_F(MachineGuidTest, CheckTellsWhetherTheNextStartKeepsTheStoredIdentifier) {
  const DWORD number = 7;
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
    RegDeleteValueW(key_.get(), kMachineGuidValue);
    if (c.value)
      Store(*c.value);
    const std::optional<StoredValue> before = Stored();

    const CheckResult result = CheckMachineIdentifier(HKEY_CURRENT_USER, keyPath_.c_str());
    EXPECT_EQ(result.name, L"machine identifier");
    EXPECT_EQ(result.level, c.level);
    EXPECT_TRUE(Contains(result.found, c.found)) << testing::PrintToString(result.found);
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
    EXPECT_EQ(before && started->data == before->data, c.level == CheckLevel::Ok);
  }
}

TEST_F(MachineGuidTest, CheckFailsWhereEveryStartMakesANewIdentifier) {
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
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineGuidTest, CheckFailsWhereTheStartCannotStoreTheIdentifierItNeeds) {
  ASSERT_NO_FATAL_FAILURE(MakeKeyReadOnly());
  if (IsSkipped())
    return;

  const CheckResult result = CheckMachineIdentifier(HKEY_CURRENT_USER, keyPath_.c_str());
  EXPECT_EQ(result.level, CheckLevel::Fail);
  EXPECT_TRUE(Contains(result.found, L"not stored yet, and the key cannot be written"))
      << testing::PrintToString(result.found);
}

} // namespace
