/*
 * Tests ReadScanResult and ParseItemId. ReadScanResult takes only the first Msg element of a scan
 * result and collects each Item with a usable ID from each Src of each Type, keeping the Src's
 * Location as the key path. ParseItemId reads IDs the way atoi does, with out-of-range values held
 * at the 32-bit limits. Read writes the given XML to a fresh file and flattens the result into key
 * path and ID pairs, so whole cases compare in order. A missing or malformed file gives an error
 * result, not an empty list.
 */
#include "jobs/ScanResult.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace quillmark;

using namespace testing_files;

namespace {

// Key path and ID of each item found, in order.
using Found = std::vector<std::pair<std::string, int32_t>>;

// When the read fails it records a test failure and still returns an empty list, so the case's own
// comparison runs too.
Found Read(const std::string& xml) {
  const std::wstring path = FreshFolder(L"scan") + L"ScanResult.xml";
  EXPECT_TRUE(WriteTextFile(path, xml));
  const Result<std::vector<ScanItem>> items = ReadScanResult(path);
  EXPECT_TRUE(items) << xml;
  Found found;
  // When the read failed, the loop runs over an empty vector instead of dereferencing the error
  // result.
  for (const ScanItem& item : items ? *items : std::vector<ScanItem>{})
    found.emplace_back(item.keyPath, item.id);
  return found;
}

TEST(ScanResultTest, VisitsEveryItemOfEverySrcOfEveryTypeOfTheFirstMsg) {
  const struct {
    const char* xml;
    Found expected;
  } cases[] = {
      {"<Msg><Type><Src Location=\"A\"><Item ID=\"1\"/><Item ID=\"2\"/></Src>"
       "<Src Location=\"B\"><Item ID=\"3\"/></Src></Type>"
       "<Type><Src Location=\"C\"><Item ID=\"4\"/></Src></Type></Msg>",
       {{"A", 1}, {"A", 2}, {"B", 3}, {"C", 4}}},
      // Other elements, text and comments between them are passed over.
      {"<?xml version=\"1.0\"?><!-- x --><Msg>text<Other/><Type><Other><Item ID=\"9\"/></Other>"
       "<Src><!-- y --><Item ID=\"5\"/>text<Thing ID=\"9\"/><Item ID=\"6\"/></Src></Type></Msg>",
       {{"", 5}, {"", 6}}},
      // A "Type" whose first child named "Src" is text, not an element, has
      // no items, even with "Src" elements after it; the next "Type" has.
      {"<Msg><Type>Src<Src Location=\"A\"><Item ID=\"1\"/></Src></Type>"
       "<Type><Src Location=\"B\"><Item ID=\"2\"/></Src></Type></Msg>",
       {{"B", 2}}},
      {"<Msg><Type><Src Location=\"A\"><!--Item--><Item ID=\"1\"/></Src></Type></Msg>", {}},
      // Only the first "Msg" counts.
      {"<Msg><Type><Src><Item ID=\"1\"/></Src></Type></Msg>"
       "<Msg><Type><Src><Item ID=\"2\"/></Src></Type></Msg>",
       {{"", 1}}},
      {"<Report><Type><Src><Item ID=\"1\"/></Src></Type></Report>", {}},
      // Names are compared with case.
      {"<Msg><type><Src><Item ID=\"1\"/></Src></type><Type><src><Item ID=\"2\"/></src></Type>"
       "<Type><Src><item ID=\"3\"/><Item id=\"4\"/></Src></Type></Msg>",
       {}},
      // Without "ID", or with ID -1, an item is left out; duplicates stay.
      {"<Msg><Type><Src><Item/><Item ID=\"-1\"/><Item ID=\"-1x\"/><Item ID=\"7\"/>"
       "<Item ID=\"7\"/><Item ID=\"\"/></Src></Type></Msg>",
       {{"", 7}, {"", 7}, {"", 0}}},
  };
  // In the last case, "-1x" reads as -1 and is left out just like "-1", while an empty ID reads as
  // 0 and is kept.
  for (const auto& c : cases)
    EXPECT_EQ(Read(c.xml), c.expected) << c.xml;
}

TEST(ScanResultTest, CopiesTheItemTextsAsTheParserReturnsThem) {
  const std::wstring path = FreshFolder(L"scan") + L"ScanResult.xml";
  // The attribute values hold entities, quotes and a single byte above 0x7F, to show what the
  // parser hands back.
  ASSERT_TRUE(WriteTextFile(path, "<Msg><Type><Src Location=\"HK&amp;LM\">"
                                  "<Item ID=\"3\" RegValue=\"v &quot;1&quot;\" Name=\"n\xE9\" "
                                  "File=\"C:\\f.exe\" Md5=\"ab\" Enable=\"1\"/>"
                                  "<Item ID=\"4\"/></Src></Type></Msg>"));
  const Result<std::vector<ScanItem>> items = ReadScanResult(path);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  const ScanItem& full = (*items)[0];
  // Entities come back decoded: "&amp;" becomes "&" and "&quot;" becomes a double quote.
  EXPECT_EQ(full.keyPath, "HK&LM");
  EXPECT_EQ(full.regValue, "v \"1\"");
  // The lone byte \xE9 is returned unchanged, with no conversion.
  EXPECT_EQ(full.name, "n\xE9");
  EXPECT_EQ(full.file, "C:\\f.exe");
  EXPECT_EQ(full.md5, "ab");
  EXPECT_EQ(full.enable, "1");
  const ScanItem& bare = (*items)[1];
  EXPECT_EQ(bare.id, 4);
  // An item without these attributes gets empty strings for each of them.
  for (const std::string* text : {&bare.regValue, &bare.name, &bare.file, &bare.md5, &bare.enable})
    EXPECT_EQ(*text, "");
}

TEST(ScanResultTest, ItemIdsAreReadLikeAtoi) {
  const struct {
    const char* text;
    int32_t id;
  } cases[] = {
      {"12", 12},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  \t+5", 5},
      {"-12", -12},
      {"0x1F", 0},
      {"010", 10},
      {"2147483647", 2147483647},
      {"99999999999", 2147483647},
      {"-99999999999", INT32_MIN},
  };
  // Leading blanks and a sign are accepted, and reading stops at the first non-digit. "0x1F" gives
  // 0 and "010" gives ten, since only decimal is read. Values past the int32 range are held at the
  // nearest limit.
  for (const auto& c : cases)
    EXPECT_EQ(ParseItemId(c.text), c.id) << c.text;
}

TEST(ScanResultTest, MissingOrMalformedFileGivesNothing) {
  const std::wstring folder = FreshFolder(L"scan");
  // A file that does not exist also gives an error result, not an empty list.
  EXPECT_FALSE(ReadScanResult(folder + L"ScanResult.xml"));
  // Empty, blank-only, unclosed, mismatched and unterminated-attribute documents all fail to
  // parse.
  for (const char* xml : {"", "   ", "<Msg>", "<Msg></Type>", "<Msg a=\"1></Msg>", "plain"}) {
    ASSERT_TRUE(WriteTextFile(folder + L"ScanResult.xml", xml));
    EXPECT_FALSE(ReadScanResult(folder + L"ScanResult.xml")) << xml;
  }
}

} // namespace
