/*
 * Tests the text that joins the OS major and minor versions with the last character of the
 * service-pack string, and checks that GetOsVersionText agrees with GetVersionExW on this machine.
 */
#include "jobs/OsVersionText.h"

#include <gtest/gtest.h>

using namespace quillmark;

namespace {

TEST(OsVersionTextTest, MajorMinorAndTheLastCharacterOfTheServicePack) {
  struct Case {
    DWORD major;
    DWORD minor;
    const wchar_t* servicePack;
    const wchar_t* expected;
  };
  // Only the last character of the service pack is used: "Service Pack 1, v.721" gives "1". An
  // empty string leaves a trailing dot, as in "6.0.".
  const Case cases[] = {
      {5, 1, L"Service Pack 2", L"5.1.2"},
      {5, 1, L"Service Pack 3", L"5.1.3"},
      {6, 0, L"", L"6.0."},
      {10, 0, L"Service Pack 1, v.721", L"10.0.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatOsVersion(c.major, c.minor, c.servicePack), c.expected) << c.expected;
}

TEST(OsVersionTextTest, ReadsThisSystemsVersion) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  ASSERT_TRUE(GetVersionExW(&version));
  const std::optional<std::wstring> text = GetOsVersionText();
  ASSERT_TRUE(text.has_value());
  // Only the "major.minor." prefix is compared, because the service-pack character depends on the
  // machine.
  EXPECT_EQ(text->rfind(std::to_wstring(version.dwMajorVersion) + L"." +
                            std::to_wstring(version.dwMinorVersion) + L".",
                        0),
            0u)
      << *text;
}

} // namespace
