/*
 * Tests conversion between narrow and wide text, how system error codes map to HRESULTs, and the
 * choice of code page. A null pointer gives an absent result, while empty text gives an empty
 * string. A failed conversion throws ConversionError carrying the HRESULT. The conversion code
 * page is the thread's own on NT version 5 and later, and otherwise the thread locale's default
 * ANSI code page.
 */
#include "platform/TextConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillmark;

namespace {

constexpr UINT kWesternEuropean = 1252;
// A code page number the system rejects, so each conversion fails.
constexpr UINT kNoSuchCodePage = 12345;

TEST(TextConversionTest, AbsentTextGivesAbsentResult) {
  EXPECT_EQ(NarrowToWide(static_cast<const char*>(nullptr)), std::nullopt);
  EXPECT_EQ(WideToNarrow(static_cast<const wchar_t*>(nullptr)), std::nullopt);
  EXPECT_EQ(NarrowToWide(""), std::wstring());
  EXPECT_EQ(WideToNarrow(L""), std::string());
}

TEST(TextConversionTest, LongTextConvertsInFullBothWays) {
  std::string narrow;
  std::wstring wide;
  for (int i = 0; narrow.size() < 1000; ++i) {
    narrow += static_cast<char>('a' + i % 26);
    wide += static_cast<wchar_t>(L'a' + i % 26);
  }
  // Lengths on either side of 128 and one far beyond it must all convert without loss in both
  // directions.
  for (size_t length : {127u, 128u, 129u, 1000u}) {
    const std::string n = narrow.substr(0, length);
    const std::wstring w = wide.substr(0, length);
    EXPECT_EQ(NarrowToWide(n.c_str()), w) << length;
    EXPECT_EQ(WideToNarrow(w.c_str()), n) << length;
  }
}

TEST(TextConversionTest, UsesTheGivenCodePageForCharactersBeyondAscii) {
  const std::string narrow = "caf\xe9 \x80 " + std::string(200, 'x');
  const std::wstring wide = L"caf\u00e9 \u20ac " + std::wstring(200, L'x');
  EXPECT_EQ(NarrowToWide(narrow, kWesternEuropean), wide);
  EXPECT_EQ(WideToNarrow(wide, kWesternEuropean), narrow);
}

TEST(TextConversionTest, FailedConversionRaisesTheSystemErrorAsHresult) {
  try {
    NarrowToWide("text", kNoSuchCodePage);
    FAIL() << "no error raised";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.Result(), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
    // ERROR_INVALID_PARAMETER is 87, or 0x57, so with the failure and Win32 facility bits it reads
    // 0x80070057.
    EXPECT_EQ(static_cast<uint32_t>(error.Result()), 0x80070057u);
  }
  try {
    WideToNarrow(L"text", kNoSuchCodePage);
    FAIL() << "no error raised";
  } catch (const ConversionError& error) {
    EXPECT_EQ(static_cast<uint32_t>(error.Result()), 0x80070057u);
  }
}

TEST(TextConversionTest, ErrorCodesMapToHresults) {
  const struct {
    DWORD error;
    uint32_t expected;
  } cases[] = {
      {0, 0},
      {ERROR_INVALID_PARAMETER, 0x80070057u},
      {ERROR_NO_UNICODE_TRANSLATION, 0x80070459u},
      {0x12345, 0x80072345u},    // only the low 16 bits are kept
      {0x80004005, 0x80004005u}, // already an HRESULT: kept as it is
  };
  // Zero stays zero. Other codes keep their low 16 bits under 0x80070000, so 0x12345 becomes
  // 0x80072345. A value with the failure bit already set is kept unchanged.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(ConversionResultFor(c.error)), c.expected) << c.error;
}

TEST(TextConversionTest, CodePageIsTheThreadsOwnOnCurrentSystemsElseTheLocaleDefault) {
  EXPECT_EQ(ConversionCodePage(), static_cast<UINT>(CP_THREAD_ACP));
  EXPECT_EQ(ChooseConversionCodePage(VER_PLATFORM_WIN32_NT, 5), static_cast<UINT>(CP_THREAD_ACP));
  EXPECT_EQ(ChooseConversionCodePage(VER_PLATFORM_WIN32_NT, 6), static_cast<UINT>(CP_THREAD_ACP));

  char text[8] = {};
  // LOCALE_IDEFAULTANSICODEPAGE is returned as decimal text, parsed below as the expected code
  // page for the older platforms.
  ASSERT_GT(GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, text, sizeof(text)), 0);
  const UINT localeDefault = static_cast<UINT>(std::strtoul(text, nullptr, 10));
  EXPECT_EQ(ChooseConversionCodePage(VER_PLATFORM_WIN32_NT, 4), localeDefault);
  EXPECT_EQ(ChooseConversionCodePage(VER_PLATFORM_WIN32_WINDOWS, 4), localeDefault);
}

} // namespace
