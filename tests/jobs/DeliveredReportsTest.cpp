#include "jobs/DeliveredReports.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace quillmark;

namespace {

// The jobs look up one report of one job file: another file's, or another
// report of the same file, must not pass for it.
TEST(DeliveredReportsTest, EachReportOfEachJobFileIsNotedApart) {
  const std::wstring first = L"C:\\jobs\\20091106153042#Install.report";
  const std::wstring second = L"C:\\jobs\\20091106153043#Install.report";
  DeliveredReports delivered;
  delivered.Add(first, L"Tal");
  delivered.Add(first, L"Pym");
  delivered.Add(second, DeliveredReports::kWholeJob);
  delivered.Remove(first, L"Pym");
  const struct {
    const std::wstring& file;
    std::wstring_view report;
    bool noted;
  } cases[] = {
      {first, L"Tal", true},
      {first, L"Pym", false},
      {first, DeliveredReports::kWholeJob, false},
      {second, L"Tal", false},
      {second, DeliveredReports::kWholeJob, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(delivered.Contains(c.file, c.report), c.noted)
        << testing::PrintToString(c.file) << " " << testing::PrintToString(std::wstring(c.report));
  }
}

} // namespace
