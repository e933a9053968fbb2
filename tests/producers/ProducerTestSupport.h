// A fresh job directory and module folder, a fixed clock and the context a
// worker's producer pass hands the producers, for each producer test.
#pragma once

#include "producers/JobProducer.h"
#include "producers/ProducerContext.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ProducerTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing_files::FreshJobDirectory();
    DeleteFileW(RecordPath().c_str());
    DeleteFileW(ScanResultPath().c_str());
  }

  // A test may block the job directory; the next one expects it back.
  void TearDown() override { testing_files::FreshJobDirectory(); }

  // The producers' context over the test job directory and the test
  // program's folder; `cancel` guards what they do.
  quillmark::ProducerContext
  Context(const quillmark::CancellationToken& cancel = quillmark::NeverCancelled()) const {
    return {store_, module_, clock_, cancel, machineUuid_, retries_};
  }

  std::wstring RecordPath() const { return module_ + L"RecordConfig.ini"; }
  std::wstring ScanResultPath() const { return module_ + L"ScanResult.xml"; }

  std::vector<std::wstring> JobNames() const { return testing_files::DirectoryNames(jobs_); }

  // Writes `names` into the job directory as empty files.
  void Drop(const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names)
      ASSERT_TRUE(testing_files::WriteTextFile(jobs_ + name));
  }

  testing_files::FixedClock clock_{testing_files::LocalTime(2009, 11, 6, 10, 0, 0)};
  const std::wstring jobs_ = testing_files::TestJobDirectory();
  const std::wstring module_ = quillmark::GetModuleDirectory();
  const quillmark::JobStore store_{jobs_, clock_};
  const std::wstring machineUuid_ = L"0A1B2C3D4E5F60718293A4B5C6D7E8F9";
  // Mutable: a producer may hold back what it queues, even in a const test.
  mutable quillmark::RetrySchedule retries_{1};
};
