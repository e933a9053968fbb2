/*
 * Tests the checks and conversion that turn a braced GUID text into a 32-digit machine id.
 * IsGuidShape is checked case by case for length, dash positions and characters. MakeMachineUuid
 * is shown to strip the first character, the dashes and a closing brace, and to leave input of the
 * wrong shape unchanged with ERROR_BAD_FORMAT. Freshly generated GUIDs are run through the
 * GuidText-then-MakeMachineUuid path.
 */
#include "jobs/MachineUuid.h"
#include "platform/MachineGuid.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

using namespace quillmark;

namespace {

constexpr wchar_t kValidGuid[] = L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(towlower(c));
  return text;
}

// True for an empty text too, but the caller checks the length separately first.
bool IsUpperHex(const std::wstring& text) {
  return text.find_first_not_of(L"0123456789ABCDEF") == std::wstring::npos;
}

TEST(MachineGuidShapeTest, AcceptsThirtyEightCharactersShapedLikeABracedGuid) {
  // These are the 36 characters between the braces, with dashes at positions 8, 13, 18 and 23.
  const std::wstring inner = std::wstring(kValidGuid).substr(1, 36);
  const struct {
    std::wstring text;
    bool expected;
  } cases[] = {
      {kValidGuid, true},
      {Lower(kValidGuid), true},
      {L"(" + inner + L")", true},
      {L"A" + inner + L"}", true}, // only a lower-case "a" is refused at the ends
      {L"a" + inner + L"}", false},
      {L"{" + inner + L"a", false},
      {L"{" + inner, false},                   // 37 characters
      {L"{" + inner + L"}}", false},           // 39 characters
      {L"{" + inner.substr(1) + L"-}", false}, // dash out of place
      {L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F_}", false},
      {L"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F\u00e9}", false},
      {std::wstring(kValidGuid).substr(0, 20) + std::wstring(1, L'\0') +
           std::wstring(kValidGuid).substr(21),
       false},
      {L"", false},
  };
  // Exactly 38 characters are needed, with dashes where a GUID has them and hex digits of either
  // case between them. An underscore, an accented letter or an embedded NUL in a digit position is
  // refused. At the ends, only a lower-case "a" is refused.
  for (const auto& c : cases)
    EXPECT_EQ(IsGuidShape(c.text), c.expected) << testing::PrintToString(c.text);
}

TEST(MachineGuidShapeTest, MakeMachineUuidKeepsTheThirtyTwoDigits) {
  std::wstring text = kValidGuid;
  EXPECT_TRUE(MakeMachineUuid(text).ok());
  EXPECT_EQ(text, L"0A1B2C3D4E5F60718293A4B5C6D7E8F9");

  std::wstring unshaped = L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
  // A text without braces has 36 characters and so fails the shape check. It is returned
  // unchanged.
  EXPECT_EQ(MakeMachineUuid(unshaped).error(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  EXPECT_EQ(unshaped, L"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

  // Without a closing brace only the first character goes.
  std::wstring parenthesised = L"(0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9)";
  EXPECT_TRUE(MakeMachineUuid(parenthesised).ok());
  EXPECT_EQ(parenthesised, L"0A1B2C3D4E5F60718293A4B5C6D7E8F9)");
}

TEST(MachineGuidShapeTest, NewIdentifiersGiveThirtyTwoUpperCaseDigits) {
  // Twenty random GUIDs are tried, so each conversion is checked on varied digits: 38 characters
  // in, 32 upper-case hex digits out.
  for (int i = 0; i < 20; ++i) {
    GUID guid;
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    std::wstring text = GuidText(guid);
    ASSERT_EQ(text.size(), 38u);
    ASSERT_TRUE(MakeMachineUuid(text).ok());
    EXPECT_EQ(text.size(), 32u);
    EXPECT_TRUE(IsUpperHex(text)) << testing::PrintToString(text);
  }
}

} // namespace
