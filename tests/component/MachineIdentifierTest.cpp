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

// Works on the product's own key, as the installation provides it, in the
// 32-bit registry view where both builds keep the identifier, and puts back
// afterwards whatever was there before.
class MachineIdentifierTest : public ::testing::Test {
protected:
  static constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

  void SetUp() override {
    HKEY key = nullptr;
    keyExisted_ =
        RegOpenKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, kAccess, &key) == ERROR_SUCCESS;
    if (!keyExisted_) {
      ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, nullptr, 0, kAccess, nullptr,
                                &key, nullptr),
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
      RegDeleteKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, KEY_WOW64_32KEY, 0);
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
  ProcessState process_;
};

TEST_F(MachineIdentifierTest, ReportersStartingTogetherAllUseTheOneStoredIdentifier) {
  std::vector<std::thread> starts;
  std::vector<std::wstring> seen(8);
  std::latch ready(static_cast<std::ptrdiff_t>(seen.size()));
  for (std::wstring& uuid : seen)
    starts.emplace_back([&uuid, &ready, this] {
      ready.arrive_and_wait();
      EstablishMachineIdentifier(process_);
      uuid = MachineUuid(process_);
    });
  for (std::thread& start : starts)
    start.join();

  const std::wstring stored = StoredText();
  std::wstring compact = stored;
  ASSERT_TRUE(MakeMachineUuid(compact).ok());
  for (const std::wstring& uuid : seen)
    EXPECT_EQ(uuid, compact);
  EXPECT_EQ(MachineUuid(process_), compact);
  EXPECT_EQ(compact.size(), 32u);
  EXPECT_EQ(compact.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);

  // A later start reads the same identifier back.
  EstablishMachineIdentifier(process_);
  EXPECT_EQ(MachineUuid(process_), compact);
  EXPECT_EQ(StoredText(), stored);
}

TEST_F(MachineIdentifierTest, LowerCaseStoredIdentifierIsReportedInUpperCase) {
  const std::wstring lower = L"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}";
  ASSERT_EQ(RegSetValueExW(key_.get(), kMachineGuidValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(lower.c_str()),
                           static_cast<DWORD>((lower.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EstablishMachineIdentifier(process_);
  EXPECT_EQ(MachineUuid(process_), L"0A1B2C3D4E5F60718293A4B5C6D7E8F9");
  EXPECT_EQ(StoredText(), lower);
}

// Whether this process sees two registry views: a 64-bit process, or a 32-bit
// one under WoW64.
bool HasTwoRegistryViews() {
#ifdef _WIN64
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

TEST_F(MachineIdentifierTest, IdentifierIsTheOneOfThe32BitViewInEitherBuild) {
  if (!HasTwoRegistryViews())
    GTEST_SKIP() << "this process sees one registry view";
  // Another identifier under the same key in the 64-bit view, where a 64-bit
  // process looks when it names no view.
  HKEY opened = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &opened, &disposition),
            ERROR_SUCCESS);
  const ScopedRegistryKey other(opened);
  const std::wstring otherText = L"{11111111-2222-3333-4444-555555555555}";
  ASSERT_EQ(RegSetValueExW(other.get(), kMachineGuidValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(otherText.c_str()),
                           static_cast<DWORD>((otherText.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const std::wstring text = L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
  ASSERT_EQ(RegSetValueExW(key_.get(), kMachineGuidValue, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);

  EstablishMachineIdentifier(process_);
  EXPECT_EQ(MachineUuid(process_), L"0A1B2C3D4E5F60718293A4B5C6D7E8F9");

  RegDeleteValueW(other.get(), kMachineGuidValue);
  if (disposition == REG_CREATED_NEW_KEY)
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, kMachineGuidKey, KEY_WOW64_64KEY, 0);
}

} // namespace
