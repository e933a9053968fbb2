// Reading the report files that arrive as uploads: the scan report's items
// and the profile report's values, each with the machine they came from.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The kind codes uploads are named with.
inline constexpr int kScanUploadKind = 8;
inline constexpr int kProfileUploadKind = 15;

// "scan report", "profile report" or "upload kind N".
std::string UploadKind(int kind);

// One scan item: its attributes by name, entities decoded.
using ScanItem = std::map<std::string, std::string>;

struct ScanContent {
  std::string machine; // the first "uuid" attribute of the document
  std::vector<ScanItem> items;
};

// Reads the <Item> elements of a scan report. Text that is not one gives no
// items and no machine.
ScanContent ReadScanReport(const std::string& document);

struct ProfileContent {
  std::string machine;                                     // the section's UUID value
  std::vector<std::pair<std::string, std::string>> values; // in file order, UUID left out
};

// Reads the "PROFILE" section of an ini file, in 8-bit text or in UTF-16
// with its byte-order mark (given out as UTF-8).
ProfileContent ReadProfileReport(const std::string& file);
