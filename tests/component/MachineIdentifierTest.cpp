#include "component/MachineIdentifier.h"
#include "component/ProcessState.h"
#include "jobs/MachineUuid.h"
#include "platform/MachineGuid.h"
#include "platform/ScopedHandle.h"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

using namespace quillmark;

namespace {

// Works on the product's own key, as the installation provides it, and puts
// back afterwards whatever was there before.
class MachineIdentifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    HKEY key = nullptr;
    keyExisted_ =
        RegOpenKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
    if (!keyExisted_) {
      ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
                ERROR_SUCCESS);
    }
    key_.reset(key);
    DWORD size = 0;
    if (RegQueryValueExW(key_.get(), kMachineGuidValue, nullptr, &savedType_, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved_.emplace(size);
      RegQueryValueExW(key_.get(), kMachineGuidValue, nullptr, &savedType_, saved_->data(), &size);
    }
    RegDeleteValueW(key_.get(), kMachineGuidValue);
  }

  void TearDown() override {
    if (saved_)
      RegSetValueExW(key_.get(), kMachineGuidValue, 0, savedType_, saved_->data(),
                     static_cast<DWORD>(saved_->size()));
    else
      RegDeleteValueW(key_.get(), kMachineGuidValue);
    key_.reset();
    if (!keyExisted_)
      RegDeleteKeyW(HKEY_CLASSES_ROOT, kMachineGuidKey);
  }

  std::wstring StoredText() const {
    std::wstring text;
    EXPECT_TRUE(ReadRegistryString(key_.get(), kMachineGuidValue, text, kMachineGuidCapacity).ok());
    return text;
  }

  ScopedRegistryKey key_;
  bool keyExisted_ = false;
  DWORD savedType_ = REG_NONE;
  std::optional<std::vector<BYTE>> saved_;
};

TEST_F(MachineIdentifierTest, ReportersStartingTogetherAllUseTheOneStoredIdentifier) {
  std::vector<std::thread> starts;
  std::vector<std::wstring> seen(8);
  std::latch ready(static_cast<std::ptrdiff_t>(seen.size()));
  for (std::wstring& uuid : seen)
    starts.emplace_back([&uuid, &ready] {
      ready.arrive_and_wait();
      EstablishMachineIdentifier();
      uuid = MachineUuid();
    });
  for (std::thread& start : starts)
    start.join();

  const std::wstring stored = StoredText();
  std::wstring compact = stored;
  ASSERT_TRUE(MakeMachineUuid(compact).ok());
  for (const std::wstring& uuid : seen)
    EXPECT_EQ(uuid, compact);
  EXPECT_EQ(MachineUuid(), compact);
  EXPECT_EQ(compact.size(), 32u);
  EXPECT_EQ(compact.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);

  // A later start reads the same identifier back.
  EstablishMachineIdentifier();
  EXPECT_EQ(MachineUuid(), compact);
  EXPECT_EQ(StoredText(), stored);
}

TEST_F(MachineIdentifierTest, LowerCaseStoredIdentifierIsReportedInUpperCase) {
  const std::wstring lower = L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}";
  ASSERT_EQ(RegSetValueExW(key_.get(), kMachineGuidValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(lower.c_str()),
                           static_cast<DWORD>((lower.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EstablishMachineIdentifier();
  EXPECT_EQ(MachineUuid(), L"0A1B2C3D4E5F60718293A4B5C6D7E8F9");
  {
    std::lock_guard lock(Process().setupLock);
    EXPECT_EQ(Process().machineGuidText, L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  }
  EXPECT_EQ(StoredText(), lower);
}

} // namespace
