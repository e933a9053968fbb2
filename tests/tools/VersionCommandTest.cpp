/*
 * Tests `qmtool version` by calling RunVersionCommand directly and collecting each stream in a
 * wide string stream. The first test covers the full listing and field selection by mask, written
 * in decimal and in hex. The second covers fields that cannot be read and files that cannot be
 * opened, both of which give status 1. The third covers malformed command lines, which give status
 * 2 with nothing on standard output. The test libraries are looked up in the folder of the running
 * module.
 */
#include "tools/qmtool/VersionCommand.h"

#include "platform/ModulePaths.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillmark;

namespace {

// One run of the command: its exit status and everything it wrote to each stream.
struct CommandResult {
  int status;
  std::wstring out;
  std::wstring err;
};

CommandResult RunVersion(const std::vector<std::wstring>& args) {
  std::wostringstream out;
  std::wostringstream err;
  const int status = RunVersionCommand(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(VersionCommandTest, PrintsTheSelectedFieldsAndTheResult) {
  const std::wstring library = GetModuleDirectory() + L"AllFields.dll";
  // Without a mask every field is printed, in the fixed order below, and then a result line that
  // gives the code in decimal and in eight hex digits.
  const CommandResult all = RunVersion({library});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, L"file: " + library +
                         L"\n"
                         L"ProductVersion: \"1, 0, 2, 15\"\n"
                         L"CompanyName: \"Dorn Test Works\"\n"
                         L"OriginalFileName: \"AllFields.dll\"\n"
                         L"FileDescription: \"Versioned test library\"\n"
                         L"FileVersion: \"1.0.2.15\"\n"
                         L"InternalName: \"AllFields\"\n"
                         L"ProductName: \"Dorn Test Suite\"\n"
                         L"result: 0 (0x00000000)\n");

  // The same mask written three ways: 11 is binary 1011. Bits 0, 1 and 3 select the first, second
  // and fourth fields of the full listing, so OriginalFileName (bit 2) and the later fields are
  // left out.
  for (const wchar_t* mask : {L"11", L"0x0b", L"0XB"}) {
    const CommandResult some = RunVersion({library, mask});
    EXPECT_EQ(some.status, 0);
    EXPECT_EQ(some.out, L"file: " + library +
                            L"\n"
                            L"ProductVersion: \"1, 0, 2, 15\"\n"
                            L"CompanyName: \"Dorn Test Works\"\n"
                            L"FileDescription: \"Versioned test library\"\n"
                            L"result: 0 (0x00000000)\n")
        << mask;
  }
}

TEST(VersionCommandTest, FieldsNotReadAndFailuresShowTheCode) {
  const std::wstring folder = GetModuleDirectory();
  // Mask 3 asks for the first two fields, and this library lacks the second. That field prints as
  // "(not read)", the result line's code is not zero, and the status is 1.
  const CommandResult partial = RunVersion({folder + L"NoCompanyName.dll", L"3"});
  EXPECT_EQ(partial.status, 1);
  EXPECT_NE(partial.out.find(L"ProductVersion: \"2.5\"\nCompanyName: (not read)\nresult: "),
            std::wstring::npos)
      << partial.out;
  EXPECT_EQ(partial.out.find(L"result: 0 "), std::wstring::npos);

  // A file that does not exist is a failed check, not a usage error: the requested field still
  // prints as not read and the status is 1.
  const CommandResult missing = RunVersion({folder + L"missing.dll", L"1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find(L"ProductVersion: (not read)\n"), std::wstring::npos);
}

TEST(VersionCommandTest, BadCommandLine) {
  // Each of these must be rejected before anything runs: no file, an empty file, a mask that is
  // not a number, negative, 0x80000000, an extra argument, an empty mask, or a mask with trailing
  // text.
  for (const auto& args : std::vector<std::vector<std::wstring>>{{},
                                                                 {L""},
                                                                 {L"a.dll", L"x"},
                                                                 {L"a.dll", L"-1"},
                                                                 {L"a.dll", L"0x80000000"},
                                                                 {L"a.dll", L"1", L"2"},
                                                                 {L"a.dll", L""},
                                                                 {L"a.dll", L"12z"}}) {
    const CommandResult run = RunVersion(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(L"usage: qmtool version"), std::wstring::npos);
  }
}

} // namespace
