// The current user's hive redirected to a fresh key of the test's own, so a
// test can set user values without touching those of the Wine prefix.
#pragma once

#include "platform/ScopedHandle.h"

#include <windows.h>

#include <string>

namespace testing_registry {

class RedirectedUserHive {
public:
  RedirectedUserHive() = default;
  RedirectedUserHive(const RedirectedUserHive&) = delete;
  RedirectedUserHive& operator=(const RedirectedUserHive&) = delete;
  ~RedirectedUserHive() { Restore(); }

  // Makes "Software\Quillmark tests\<name><process id>" afresh and redirects
  // HKEY_CURRENT_USER to it; false when either step fails.
  bool Redirect(const std::wstring& name) {
    path_ = L"Software\\Quillmark tests\\" + name + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
      return false;
    key_.reset(created);
    return RegOverridePredefKey(HKEY_CURRENT_USER, key_.get()) == ERROR_SUCCESS;
  }

  // Gives HKEY_CURRENT_USER back and deletes the test's key.
  void Restore() {
    if (!key_)
      return;
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quillmark tests");
  }

  // The key that stands in for the user's hive.
  HKEY key() const { return key_.get(); }

private:
  std::wstring path_;
  quillmark::ScopedRegistryKey key_;
};

} // namespace testing_registry
