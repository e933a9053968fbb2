/*
 * Makes scan result files by mutating a seed document and checks the reader on them. Two reads of
 * one file must agree, no item may carry ID -1, and the nesting estimate must not fall below the
 * depth TinyXML really builds. For one readable case in four, the items also go through
 * BuildScanReport, whose document must read back with the unreported items in order. Counter files
 * are assembled from short pieces and must read the same twice, come out ascending, and survive a
 * write and a read.
 */
#include "FuzzSupport.h"

#include "jobs/ReportedIds.h"
#include "jobs/ScanReport.h"
#include "jobs/ScanResult.h"
#include "jobs/XmlNesting.h"
#include "support/TestFiles.h"

#include <tinyxml.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <tuple>

using namespace quillmark;

using namespace testing_files;

namespace {

// Fragments that meet the reader's edges: markup, entity forms, comments, CDATA, declarations,
// stray non-ASCII bytes, a zero byte, line endings, and the scan result's own elements with odd
// IDs.
const std::vector<std::string> kTokens = {"<",
                                          ">",
                                          "/>",
                                          "\"",
                                          "'",
                                          "=",
                                          "&",
                                          "&amp;",
                                          "&#x41;",
                                          "&#65;",
                                          "&#x;",
                                          "&#xZZ;",
                                          "&bogus;",
                                          "<!--",
                                          "-->",
                                          "<![CDATA[",
                                          "]]>",
                                          "<!DOCTYPE x>",
                                          "<?pi x?>",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                          "<?xml version='1.0' encoding=\"ISO-8859-1\"?>",
                                          "\xEF\xBB\xBF",
                                          "\xEF\xBF\xBE",
                                          "\xC3",
                                          "\xC3\xA9",
                                          "\xE2\x82",
                                          "\xF0",
                                          "\xF0\x9F\x98\x80",
                                          "\xE9",
                                          std::string(1, '\0'),
                                          "\r",
                                          "\r\n",
                                          "\n",
                                          " ",
                                          "\t",
                                          "</Item>",
                                          "<Item ID=\"7\"/>",
                                          "<Src Location=\"L\">",
                                          "</Src>",
                                          "<Type>",
                                          "</Type>",
                                          "<Msg>",
                                          "</Msg>",
                                          "ID=\"",
                                          "ID=\"99999999999\"",
                                          "ID=\"-1\"",
                                          "ID=\"0x10\"",
                                          "ID=\"-2147483649\"",
                                          "Location=\"\xFF\"",
                                          "x=unquoted",
                                          "x=\"a\"b\"",
                                          "<a x=\"</a>\">"};

std::string Repeat(const std::string& unit, size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i)
    text += unit;
  return text;
}

// Each byte is followed by a zero byte, after an optional two-byte prefix, so ASCII becomes two
// bytes per character.
std::string Utf16(const std::string& text, bool byteOrderMark) {
  std::string wide = byteOrderMark ? "\xFF\xFE" : "";
  for (const char c : text) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

void Mutate(FuzzRandom& random, std::string& text) {
  // `at` lies in [0, size]. That makes it a valid place to insert or cut for every mutation, and
  // it is also where the copied slice starts.
  const size_t at = random.Below(text.size() + 1);
  // Ten equally likely choices: flip one bit, insert a token (two choices, so twice as often), cut
  // at `at`, copy a slice elsewhere, nest elements, add a long attribute, re-encode the whole
  // text, add an Item with a long ID, or insert one random byte.
  switch (random.Below(10)) {
  case 0:
    if (!text.empty())
      text[random.Below(text.size())] ^= static_cast<char>(1 << random.Below(8));
    break;
  case 1:
  case 2:
    text.insert(at, random.Pick(kTokens));
    break;
  case 3:
    text.resize(at);
    break;
  case 4: {
    // The slice has at most size - at bytes, so it never runs past the end; size - at cannot
    // underflow because at <= size.
    const size_t length = random.Below(text.size() - at + 1);
    text.insert(random.Below(text.size() + 1), text.substr(at, length));
    break;
  }
  case 5: {
    // Deep nesting, now and then far beyond what a parser's stack holds.
    const size_t depth = random.OneIn(8) ? 200000 : random.Below(600);
    const std::string name = random.OneIn(2) ? "Type" : "a";
    // Closing tags follow half the time; otherwise the opened elements are left unclosed.
    text.insert(at, Repeat("<" + name + (random.OneIn(3) ? " x=\"1\"" : "") + ">", depth) +
                        (random.OneIn(2) ? Repeat("</" + name + ">", depth) : ""));
    break;
  }
  case 6:
    text.insert(at, " Name=\"" + std::string(random.Below(200000), 'n') + "\"");
    break;
  case 7:
    // One time in three a fixed three-byte prefix goes in front; otherwise Utf16 widens the whole
    // text.
    text = random.OneIn(3) ? "\xEF\xBB\xBF" + text : Utf16(text, random.OneIn(2));
    break;
  case 8:
    // IDs of 1 to 40 nines. From ten digits on, they exceed the int32_t range the tuples hold an
    // ID in.
    text.insert(at, "<Item ID=\"" + std::string(1 + random.Below(40), '9') + "\" Name=\"d\"/>");
    break;
  default:
    text.insert(at, std::string(1, static_cast<char>(random.Below(256))));
    break;
  }
}

using ItemTuple = std::tuple<int32_t, std::string, std::string, std::string, std::string,
                             std::string, std::string>;

std::vector<ItemTuple> Tuples(const std::vector<ScanItem>& items) {
  std::vector<ItemTuple> tuples;
  for (const ScanItem& i : items)
    tuples.emplace_back(i.id, i.keyPath, i.regValue, i.name, i.file, i.md5, i.enable);
  return tuples;
}

// The deepest element nesting of a parsed document, walked without recursion.
size_t TreeDepth(const TiXmlNode& root) {
  size_t deepest = 0;
  // An explicit stack of (node, depth) pairs. Only elements add a level, so text, comments and
  // declarations sit at their parent's depth; for example, "<a><b/></a>" gives 2.
  std::vector<std::pair<const TiXmlNode*, size_t>> pending = {{&root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
      const size_t childDepth = child->ToElement() ? depth + 1 : depth;
      deepest = std::max(deepest, childDepth);
      pending.emplace_back(child, childDepth);
    }
  }
  return deepest;
}

std::string Normalised(const std::string& bytes) {
  // The text ends at the first zero byte, matching what the c_str() parse below sees. Then each CR
  // LF pair and each lone CR become one LF, so "a\r\nb\rc" gives "a\nb\nc".
  std::string text = bytes.substr(0, std::char_traits<char>::length(bytes.c_str()));
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The nesting estimate never falls below the open elements the parser really
// builds.
void CheckNestingBound(const std::string& bytes, Findings& findings) {
  const std::string text = Normalised(bytes);
  const size_t estimate = XmlNestingDepth(text);
  if (estimate > 300)
    return; // the reader refuses it; parsing it here could exhaust the stack
  std::string padded = text;
  padded.append(8, '\0');
  TiXmlDocument document;
  document.Parse(padded.c_str());
  // An empty element is parsed without a level of its own below it.
  const size_t real = TreeDepth(document);
  // One level of slack: an estimate of 3 passes a parsed depth of 4 but not one of 5.
  if (real > estimate + 1)
    findings.Fail("nesting estimate " + std::to_string(estimate) + " below the parsed depth " +
                      std::to_string(real),
                  bytes);
}

// Builds a scan report from the items read, with some of their IDs marked as already reported. It
// checks that the returned IDs are exactly the unreported items, in read order, and that the
// document reads back.
void CheckReport(FuzzRandom& random, const std::wstring& path, const std::vector<ScanItem>& items,
                 const std::string& input, Findings& findings) {
  ScanReportSources sources{path,
                            L"C:\\windows\\system32\\",
                            GetModuleDirectory(),
                            L"0A1B2C3D4E5F60718293A4B5C6D7E8F9",
                            {}};
  for (const ScanItem& item : items) {
    if (random.OneIn(3))
      sources.reportedIds.push_back(item.id);
  }
  // Adds one more ID below 100, which may match an item, repeat one already listed, or match
  // nothing.
  sources.reportedIds.push_back(static_cast<int32_t>(random.Below(100)));
  // Sorted ascending because the binary_search that picks the expected items needs it.
  std::ranges::sort(sources.reportedIds);
  ReportWriter writer;
  const Result<std::vector<int32_t>> newIds = BuildScanReport(sources, writer);
  std::vector<const ScanItem*> expected;
  for (const ScanItem& item : items) {
    if (!std::ranges::binary_search(sources.reportedIds, item.id))
      expected.push_back(&item);
  }
  // A failed build, or a count different from the unreported items, ends the check, since the loop
  // below indexes both.
  if (!newIds || newIds->size() != expected.size()) {
    findings.Fail("the report's new items differ from the unreported ones", input);
    return;
  }
  // Every reported item reads back from the document with its texts.
  TiXmlDocument document;
  document.Parse(writer.Text().c_str());
  const TiXmlElement* root = document.RootElement();
  size_t index = 0;
  // Item elements are paired with the expected items by position. Surplus elements are not
  // examined, and too few elements leave `index` short.
  for (const TiXmlElement* element = root ? root->FirstChildElement("Item") : nullptr; element;
       element = element->NextSiblingElement("Item"), ++index) {
    if (index >= expected.size())
      break;
    const ScanItem& item = *expected[index];
    const char* name = element->Attribute("FileName");
    const char* key = element->Attribute("KeyPath");
    // Each element's returned ID, FileName and KeyPath must equal the item's id, name and keyPath;
    // a missing attribute counts as a mismatch.
    if ((*newIds)[index] != item.id || !name || item.name != name || !key || item.keyPath != key)
      findings.Fail("report item " + std::to_string(index) + " does not read back as written",
                    input);
  }
  if (document.Error() || index != expected.size())
    findings.Fail("the report document does not read back whole", input);
}

} // namespace

void FuzzScanResultCase(FuzzRandom& random, const std::string& seedDocument, Findings& findings) {
  std::string input = seedDocument;
  // One to four mutations of the seed document, each drawn independently.
  const size_t mutations = 1 + random.Below(4);
  for (size_t i = 0; i < mutations; ++i)
    Mutate(random, input);

  const std::wstring path = GetModuleDirectory() + L"fuzz-scan\\ScanResult.xml";
  // The return value is not checked: an existing folder makes it fail harmlessly, and a folder
  // that cannot be made shows up as a write failure below.
  CreateDirectoryW((GetModuleDirectory() + L"fuzz-scan").c_str(), nullptr);
  if (!WriteTextFile(path, input)) {
    findings.Fail("cannot write the case file", input);
    return;
  }
  const Result<std::vector<ScanItem>> first = ReadScanResult(path);
  const Result<std::vector<ScanItem>> second = ReadScanResult(path);
  // For the same bytes, the reader must give the same outcome both times and, on success, the same
  // items field by field.
  if (first.has_value() != second.has_value() || (first && Tuples(*first) != Tuples(*second))) {
    findings.Fail("two reads of one file differ", input);
    return;
  }
  CheckNestingBound(input, findings);
  if (!first)
    return;
  for (const ScanItem& item : *first) {
    if (item.id == -1)
      findings.Fail("an item with ID -1 was read", input);
  }
  // Only one readable case in four builds a report.
  if (random.OneIn(4))
    CheckReport(random, path, *first, input, findings);
}

void FuzzCounterFileCase(FuzzRandom& random, Findings& findings) {
  // Pieces include short prefixes, signed numbers, radix prefixes, leading zeros, values around
  // the int32_t limits, line endings, blanks, letters, non-ASCII bytes and zero bytes.
  static const std::vector<std::string> pieces = {"\xEF\xBB\xBF",
                                                  "\xFF\xFE",
                                                  "\xFE\xFF",
                                                  "1",
                                                  "42",
                                                  "-7",
                                                  "+3",
                                                  "0x1F",
                                                  "010",
                                                  "08",
                                                  "2147483647",
                                                  "2147483648",
                                                  "-2147483649",
                                                  "99999999999999999999",
                                                  "\r\n",
                                                  "\n",
                                                  " ",
                                                  "\t",
                                                  "abc",
                                                  "\xE9",
                                                  "\xC3\xA9",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xFF",
                                                  std::string(1, '\0'),
                                                  "3\0\r\0\n\0",
                                                  "-"};
  std::string content;
  // One case in twenty makes a file of 20000 pieces; the rest have fewer than 30 pieces, possibly
  // none, which gives an empty file.
  const size_t count = random.OneIn(20) ? 20000 : random.Below(30);
  for (size_t i = 0; i < count; ++i)
    content += random.Pick(pieces);

  const std::wstring folder = GetModuleDirectory() + L"fuzz-counter\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"itemsReportedYet";
  if (!WriteTextFile(path, content)) {
    findings.Fail("cannot write the case file", content);
    return;
  }
  // One read goes into a vector already holding {1, 2} and one into an empty vector. Equal results
  // show the reader's output does not depend on what the vector held.
  std::vector<int32_t> first = {1, 2};
  std::vector<int32_t> second;
  const CounterFileRead read = ReadReportedIds(path, first);
  if (ReadReportedIds(path, second) != read || first != second) {
    findings.Fail("two reads of one counter file differ", content);
    return;
  }
  if (!std::ranges::is_sorted(first))
    findings.Fail("counter IDs are not ascending", content);
  // Only a file that read fully is written back; any other status ends the case.
  if (read != CounterFileRead::Read)
    return;
  std::vector<int32_t> again;
  // Writing the IDs read and reading them again must succeed and give the same IDs.
  if (!WriteReportedIds(path, first).ok() ||
      ReadReportedIds(path, again) != CounterFileRead::Read || again != first)
    findings.Fail("counter IDs do not survive being written and read", content);
}
