#include "jobs/ScanResult.h"
#include "jobs/XmlNesting.h"

#include "platform/ScopedHandle.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace quillmark;

using namespace testing_files;

namespace {

std::string Repeat(const std::string& unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i)
    text += unit;
  return text;
}

std::string Utf16(const std::string& text, bool byteOrderMark) {
  return (byteOrderMark ? "\xFF\xFE" : "") + Utf16Bytes(text);
}

const std::string kOneItem =
    "<Msg><Type><Src Location=\"L\"><Item ID=\"5\" Name=\"n\"/></Src></Type></Msg>";

// Each file reads as the one item, as none, or is refused as unreadable;
// none may end the process.
TEST(ScanResultInputTest, OddFilesReadAsTheirItemsOrAreRefused) {
  const struct {
    const char* name;
    std::string content;
    int items; // -1: refused
  } cases[] = {
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + kOneItem, 1},
      {"UTF-16 with byte-order mark", Utf16(kOneItem, true), -1},
      // Read up to the first null: a lone "<" holds no items.
      {"UTF-16 without byte-order mark", Utf16(kOneItem, false), 0},
      {"CR line ends",
       "<Msg>\r<Type>\r\n<Src Location=\"L\">\r<Item ID=\"5\" Name=\"n\"/></Src></Type></Msg>", 1},
      {"null byte after the document", kOneItem + std::string(1, '\0') + "<<<", 1},
      {"truncated", kOneItem.substr(0, 40), -1},
      {"nested 200 deep inside an item's source",
       "<Msg><Type><Src Location=\"L\"><Item ID=\"5\" Name=\"n\"/>" + Repeat("<a>", 200) +
           Repeat("</a>", 200) + "</Src></Type></Msg>",
       1},
      {"nested a million deep", Repeat("<Msg>", 1000000), -1},
      {"nested a million deep and closed", Repeat("<a>", 1000000) + Repeat("</a>", 1000000), -1},
      // A UTF-8 lead byte at the very end makes the parser step past the
      // terminator.
      {"UTF-8 lead byte at the end", "<?xml version=\"1.0\"?><Msg>\xF0", -1},
  };
  const std::wstring path = FreshFolder(L"scan-input") + L"ScanResult.xml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteTextFile(path, c.content));
    const Result<std::vector<ScanItem>> items = ReadScanResult(path);
    ASSERT_EQ(items ? static_cast<int>(items->size()) : -1, c.items);
    if (c.items == 1) {
      EXPECT_EQ((*items)[0].id, 5);
      EXPECT_EQ((*items)[0].keyPath, "L");
    }
  }
}

// The file is held in memory whole: one of the largest size read is read
// whole, one byte more is not read at all.
TEST(ScanResultInputTest, HugeFileIsReadWholeUpToTheSizeLimit) {
  const std::string head = "<Msg><Type><Src Location=\"L\">";
  const std::string tail = "</Src></Type></Msg>";
  const std::string item = "<Item ID=\"7\" Name=\"" + std::string(30, 'n') + "\"/>";
  const size_t count = (kMaxScanResultBytes - head.size() - tail.size()) / item.size();
  std::string xml = head + Repeat(item, count) + tail;
  xml.resize(kMaxScanResultBytes, ' ');
  const std::wstring path = FreshFolder(L"scan-input") + L"ScanResult.xml";
  ASSERT_TRUE(WriteTextFile(path, xml));
  const Result<std::vector<ScanItem>> items = ReadScanResult(path);
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), count);

  ASSERT_TRUE(WriteTextFile(path, xml + ' '));
  EXPECT_EQ(ReadScanResult(path).status().error(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

// A file that grows past the limit while it is read is refused as soon as it
// does. A pipe stands in for it: it has no length to refuse it by beforehand.
TEST(ScanResultInputTest, ReadingStopsAtTheSizeLimitWhenNoLengthRefusedTheFileFirst) {
  const std::wstring name =
      L"\\\\.\\pipe\\quillmark-scan-result-" + std::to_wstring(GetCurrentProcessId());
  const struct {
    size_t size;
    DWORD error;
  } cases[] = {{kMaxScanResultBytes, ERROR_SUCCESS},
               {kMaxScanResultBytes + 1, ERROR_FILE_TOO_LARGE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ScopedFileHandle pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 0, 0, nullptr));
    ASSERT_TRUE(pipe);
    // The reader's end of the pipe closing ends the writing early.
    std::thread writer([&] {
      ConnectNamedPipe(pipe.get(), nullptr);
      std::string content = kOneItem;
      content.resize(c.size, ' ');
      for (size_t at = 0; at < content.size();) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<size_t>(content.size() - at, 65536));
        if (!WriteFile(pipe.get(), content.data() + at, part, &written, nullptr))
          break;
        at += written;
      }
      pipe.reset();
    });
    const Result<std::vector<ScanItem>> items = ReadScanResult(name);
    // Connects the writer if the reader never did, and closes at once so that
    // its writing fails and it ends.
    ScopedFileHandle(
        CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    writer.join();
    EXPECT_EQ(items.status().error(), c.error);
    EXPECT_EQ(items ? items->size() : 0u, c.error == ERROR_SUCCESS ? 1u : 0u);
  }
}

// The estimate follows the parser: quoted values, comments and sections
// hide tags, and multi-byte characters in a UTF-8 document hide quotes.
TEST(ScanResultInputTest, NestingDepthCountsOpenElementsAsTheParserSeesThem) {
  const struct {
    const char* text;
    size_t depth;
  } cases[] = {
      {"<a><b/><c><d></d></c></a>", 3},
      {"<a x=\"<b><c>\"></a>", 1},
      {"<a><!-- <b><c> --><![CDATA[<b><c>]]></a>", 1},
      {"<a x='>'><b></b></a>", 2},
      {"<?xml version=\"1.0\"?><a x=\"\xC3\"><b><c>\"></a>", 1},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"\xC3\"><b><c>\"></a>", 3},
      {"<a x=b\"><b><c>", 0},
  };
  for (const auto& c : cases)
    EXPECT_GE(XmlNestingDepth(c.text), c.depth) << c.text;
  EXPECT_GE(XmlNestingDepth(Repeat("<a>", 1000)), 1000u);
}

} // namespace
