#include "UploadContent.h"

#include <gtest/gtest.h>

namespace {

constexpr char kMachine[] = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

TEST(ReadScanReportTest, ReadsTheMachineAndEveryItemWithItsAttributesDecoded) {
  const std::string document =
      std::string("<ROOT>\n    <Essentials DornCore.dll=\"1,0,2,15\" uuid=\"") + kMachine +
      "\"></Essentials>\n"
      "    <UserInfo uuid=\"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\"></UserInfo>\n"
      "    <Item Comp=\"Dorn Test Works\" Enable=\"1\" FileName=\"AllFields.dll\" "
      "KeyPath=\"HKLM\\Run\" ValueName=\"Tool\" Ver=\"1, 0, 2, 15\"></Item>\n"
      "    <Item Enable=\"0\" FileName=\"a &amp; b &lt;c&gt; &#233;&#x4E2D; &bogus; &\" "
      "ValueName='say &quot;hi&quot;'/>\n"
      "</ROOT>\n";
  const ScanContent content = ReadScanReport(document);
  EXPECT_EQ(content.machine, kMachine);
  ASSERT_EQ(content.items.size(), 2u);
  EXPECT_EQ(content.items[0], (ScanItem{{"Comp", "Dorn Test Works"},
                                        {"Enable", "1"},
                                        {"FileName", "AllFields.dll"},
                                        {"KeyPath", "HKLM\\Run"},
                                        {"ValueName", "Tool"},
                                        {"Ver", "1, 0, 2, 15"}}));
  EXPECT_EQ(content.items[1], (ScanItem{{"Enable", "0"},
                                        {"FileName", "a & b <c> \xC3\xA9\xE4\xB8\xAD &bogus; &"},
                                        {"ValueName", "say \"hi\""}}));
}

TEST(ReadScanReportTest, GivesNothingForTextThatIsNoScanReport) {
  const std::string texts[] = {"",
                               "<",
                               "<Item",
                               "<Item FileName=\"unterminated>",
                               "<Item FileName=>",
                               "plain text",
                               "<ROOT><Item Enable=1></ROOT>",
                               std::string(100000, '<')};
  for (const std::string& text : texts) {
    const ScanContent content = ReadScanReport(text);
    EXPECT_TRUE(content.machine.empty()) << text.substr(0, 40);
    EXPECT_TRUE(content.items.empty()) << text.substr(0, 40);
  }
}

TEST(ReadProfileReportTest, ReadsThePROFILESectionInEitherEncoding) {
  const std::string ansi = std::string("[Other]\r\nIE_STARTPAGE=elsewhere\r\n"
                                       "[PROFILE]\r\nUUID=") +
                           kMachine +
                           "\r\nIE_STARTPAGE=http://start.example/?a=b\r\n"
                           "; a comment\r\nno equals sign\r\n  OS_VERSION = 5.1.2600 \n"
                           "[profile]\r\nTIME_SPENT_ON_BOOT=42.000";
  const ProfileContent fromAnsi = ReadProfileReport(ansi);
  EXPECT_EQ(fromAnsi.machine, kMachine);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"IE_STARTPAGE", "http://start.example/?a=b"},
      {"OS_VERSION", "5.1.2600"},
      {"TIME_SPENT_ON_BOOT", "42.000"}};
  EXPECT_EQ(fromAnsi.values, expected);

  // The same text in UTF-16 with its mark, and a value beyond 8-bit text.
  const std::string wide = ansi + "\r\nAV_SOFTWARE=\xE4\xB8\xAD";
  std::string utf16 = "\xFF\xFE";
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide.compare(i, 3, "\xE4\xB8\xAD") == 0) {
      utf16 += std::string("\x2D\x4E", 2);
      i += 2;
    } else {
      utf16 += wide[i];
      utf16 += '\0';
    }
  }
  const ProfileContent fromUtf16 = ReadProfileReport(utf16);
  EXPECT_EQ(fromUtf16.machine, kMachine);
  auto expectedWide = expected;
  expectedWide.emplace_back("AV_SOFTWARE", "\xE4\xB8\xAD");
  EXPECT_EQ(fromUtf16.values, expectedWide);
}

TEST(ReadProfileReportTest, GivesNothingWithoutAPROFILESection) {
  const std::string texts[] = {"", "UUID=X\r\n", "[PROFILE\r\nUUID=X",
                               std::string("\xFF\xFE\x41", 3)};
  for (const std::string& text : texts) {
    const ProfileContent content = ReadProfileReport(text);
    EXPECT_TRUE(content.machine.empty());
    EXPECT_TRUE(content.values.empty());
  }
}

} // namespace
