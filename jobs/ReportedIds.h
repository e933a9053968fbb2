// The counter file: the IDs of the scan findings that were handed over, one
// decimal number per line, ascending, in UTF-8 with a byte-order mark.
#pragma once

#include "platform/CancellationToken.h"
#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillmark {

enum class CounterFileRead {
  Read,    // the file's numbers are in the list
  Missing, // there is no file yet: nothing was reported so far
  Failed,  // the file exists but could not be read whole
};

// Replaces `ids` with the numbers of the counter file at `path`, ascending.
// Reading stops at the first text that is not a number ("%i": 0x.. is read as
// hexadecimal, a leading 0 as octal).
CounterFileRead ReadReportedIds(const std::wstring& path, std::vector<int32_t>& ids);

// Replaces the counter file at `path` with `ids`, one per line in the order
// given. The old file stays whole until the new one is complete; only the
// replacing rename waits for `cancel`'s guard.
Status WriteReportedIds(const std::wstring& path, const std::vector<int32_t>& ids,
                        const CancellationToken& cancel = NeverCancelled());

} // namespace quillmark
