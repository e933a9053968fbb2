/*
 * Tests Status::FromHresult. Every non-failing HRESULT, including S_FALSE and any positive value,
 * becomes ok. A Win32-facility failure becomes its Win32 code. Any other failure keeps the whole
 * HRESULT as the error code. 0x80070000 carries code 0, so it is kept whole, since code 0 alone
 * would read as success.
 */
#include "platform/Status.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace quillmark;

namespace {

TEST(StatusTest, FailingHresultsNeverReadAsSuccess) {
  const struct {
    HRESULT result;
    Status expected;
  } cases[] = {
      {S_OK, Status()},
      {S_FALSE, Status()},
      {0x12345678, Status()},
      {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), Status(ERROR_ACCESS_DENIED)},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), Status(ERROR_FILE_NOT_FOUND)},
      // E_OUTOFMEMORY is itself a Win32-facility HRESULT.
      {E_OUTOFMEMORY, Status(ERROR_OUTOFMEMORY)},
      // Facility WIN32 with code 0 is still a failure.
      {static_cast<HRESULT>(0x80070000), Status(0x80070000)},
      {E_FAIL, Status(static_cast<DWORD>(E_FAIL))},
      {E_NOINTERFACE, Status(static_cast<DWORD>(E_NOINTERFACE))},
      {RPC_E_CALL_REJECTED, Status(static_cast<DWORD>(RPC_E_CALL_REJECTED))},
  };
  for (const auto& c : cases) {
    const Status status = Status::FromHresult(c.result);
    EXPECT_EQ(status.ok(), c.expected.ok()) << std::hex << "HRESULT 0x" << c.result;
    EXPECT_EQ(status.error(), c.expected.error()) << std::hex << "HRESULT 0x" << c.result;
  }
}

} // namespace
