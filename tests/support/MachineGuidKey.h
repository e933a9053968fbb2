// A registry key of the test program's own that holds the machine identifier's
// value, and the values the tests store in it.
#pragma once

#include "platform/MachineGuid.h"
#include "platform/ScopedHandle.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <windows.h>

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

using namespace quillmark;

namespace testing_registry {

inline constexpr wchar_t kValidGuid[] = L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// What a registry value holds, type and bytes as stored.
struct StoredValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

inline StoredValue StringValue(const std::wstring& text, DWORD type = REG_SZ,
                               bool terminated = true) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  const size_t size = (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t);
  return {type, std::vector<BYTE>(bytes, bytes + size)};
}

inline std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(towlower(c));
  return text;
}

// The identifier's value lives in a key of its own per test program, so the
// tests never touch what the product's installation provides.
class MachineGuidKeyTest : public ::testing::Test {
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

} // namespace testing_registry
