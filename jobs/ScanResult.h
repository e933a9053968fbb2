// The product scanner's findings, read from its "ScanResult.xml".
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// One finding, with its texts exactly as the file holds them (8-bit) and ""
// for an attribute that is absent.
struct ScanItem {
  int32_t id = 0;
  std::string keyPath; // "Location" of the enclosing "Src"
  std::string regValue;
  std::string name;
  std::string file;
  std::string md5;
  std::string enable;
};

// The largest scan result read. The file is held in memory whole, and parsed
// into more, which a 32-bit host cannot spare for a file of any size.
inline constexpr size_t kMaxScanResultBytes = 8 * 1024 * 1024;

// The findings of the scan result file at `path`, in document order: every
// "Item" of every "Src" of every "Type" of the first "Msg". At each level the
// first child of that name is taken, and when it is not an element that level
// is empty there. Items without "ID", or with ID -1, are left out. Fails when
// the file cannot be opened (ERROR_FILE_NOT_FOUND when there is none,
// ERROR_OPEN_FAILED otherwise) or read (ERROR_READ_FAULT), is larger than
// kMaxScanResultBytes when opened or while read (ERROR_FILE_TOO_LARGE), is not
// well-formed XML or nests elements deeper than a scan result ever does
// (ERROR_INVALID_DATA).
Result<std::vector<ScanItem>> ReadScanResult(const std::wstring& path);

// "ID" read by the rules of atoi: leading white space, an optional sign and
// the digits that follow; no leading number gives 0. Values beyond the 32-bit
// range are held at its ends.
int32_t ParseItemId(const char* text);

} // namespace quillmark
