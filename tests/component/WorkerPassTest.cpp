#include "component/ProcessState.h"
#include "component/QuillmarkImpl.h"
#include "component/Worker.h"
#include "jobs/Uninstall.h"
#include "platform/FailureTrace.h"
#include "policy/DeliveryPolicy.h"
#include "tests/component/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace quillmark;

namespace {

using namespace std::chrono_literals;

// A job that stays pending (any result but 0, its error) or is done at once
// (result 0), and counts what the worker does with it. It runs as `kind`.
class CountingJob : public Jobs::ReportJob {
public:
  CountingJob(DWORD result, std::atomic<int>& executed, std::atomic<int>& completed,
              std::string_view kind = kKind)
      : ReportJob(testing_files::NewPendingFile(), kind), result_(result), executed_(executed),
        completed_(completed) {}
  void Succeed() { result_ = ERROR_SUCCESS; }
  Status Execute(JobContext&) override {
    ++executed_;
    return Status(result_);
  }
  Status Complete() override {
    ++completed_;
    return Status();
  }

private:
  std::atomic<DWORD> result_;
  std::atomic<int>& executed_;
  std::atomic<int>& completed_;
};

class WorkerPassTest : public ::testing::Test {
protected:
  void SetUp() override {
    state.tickMs = 1000;
    env->clock = clock_;
  }

  // Runs passes 1..count without sleeping.
  void RunPasses(int count) {
    for (int i = 0; i < count; ++i) {
      ++pass;
      ASSERT_TRUE(RunPass(*process_, state));
    }
  }

  void QueueJob(DWORD result) {
    state.jobs.push_back(std::make_unique<CountingJob>(result, executed, completed));
  }

  int pass = 0;
  std::vector<int> producerPasses;
  std::vector<int> dispatches;
  const std::shared_ptr<testing_files::FixedClock> clock_ =
      std::make_shared<testing_files::FixedClock>(testing_files::LocalTime(2009, 3, 15, 12, 0, 0));
  const std::shared_ptr<Environment> env =
      testing_files::WithPassSteps([this] { producerPasses.push_back(pass); },
                                   [this](ReporterState&) { dispatches.push_back(pass); });
  ReporterState state{env};
  const std::shared_ptr<ProcessState> process_ = testing_files::FreshProcess();
  std::atomic<int> executed{0};
  std::atomic<int> completed{0};
};

TEST_F(WorkerPassTest, ProducersEvery61stPassAndTimedDispatchEvery181st) {
  QueueJob(1); // a pending job keeps producer passes from requesting dispatches
  RunPasses(400);
  EXPECT_EQ(producerPasses, (std::vector<int>{1, 62, 123, 184, 245, 306, 367}));
  EXPECT_EQ(dispatches, (std::vector<int>{182, 363}));
  EXPECT_EQ(process_->producerPassNumber, 7u);
}

TEST_F(WorkerPassTest, ProducerPassWithEmptyQueueRequestsDispatchInSamePass) {
  RunPasses(62);
  EXPECT_EQ(producerPasses, (std::vector<int>{1, 62}));
  EXPECT_EQ(dispatches, (std::vector<int>{1, 62}));
}

// Hurrying lasts while an Uninstall job is pending: its passes follow short
// pauses, and the timers move on by those pauses, not by whole ticks.
TEST_F(WorkerPassTest, HurryingLastsWhileTheUninstallJobIsPending) {
  auto uninstall = std::make_unique<CountingJob>(ERROR_INTERNET_CANNOT_CONNECT, executed, completed,
                                                 Jobs::Uninstall::kKind);
  CountingJob& job = *uninstall;
  state.jobs.push_back(std::move(uninstall));
  state.hurry = true;
  state.tickMs = 60000; // any real sleep would stall the test for minutes
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    SleepBeforePass(state);
    ++pass;
    ASSERT_TRUE(RunPass(*process_, state));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
  EXPECT_TRUE(state.hurry);
  // The failing uninstall report is tried on every hurried pass.
  EXPECT_EQ(executed, 3);
  EXPECT_EQ(producerPasses, std::vector<int>{1});
  EXPECT_EQ(process_->producerElapsedMs, 3 * kHurriedPauseMs);

  // Delivered, it ends the hurry.
  job.Succeed();
  SleepBeforePass(state);
  ++pass;
  ASSERT_TRUE(RunPass(*process_, state));
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(state.hurry);
}

TEST_F(WorkerPassTest, HurryDoesNotOutliveADispatchThatFindsNoUninstallJob) {
  QueueJob(ERROR_INTERNET_CANNOT_CONNECT);
  state.hurry = true;
  state.dispatchRequested = true;
  RunPasses(1);
  EXPECT_EQ(dispatches, std::vector<int>{1});
  EXPECT_FALSE(state.hurry);
}

TEST_F(WorkerPassTest, HurriedPassesStillPauseAMoment) {
  // A failing request retried once a pass must not become a tight loop.
  state.hurry = true;
  state.tickMs = 60000;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i)
    SleepBeforePass(state);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 450ms) << "more than ten passes a second";
}

TEST_F(WorkerPassTest, DispatchNowDuringTheSleepDispatchesInThatPass) {
  QuillmarkImpl reporter(env, process_);
  std::shared_ptr<ReporterState> shared = reporter.State();
  shared->tickMs = 500;
  QueueJob(1);
  shared->jobs = std::move(state.jobs);
  process_->producerElapsedMs = 1000; // no producer pass, no dispatch of its own

  auto notifier = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(100ms);
    return reporter.Notify(NotifyKind::DispatchNow, nullptr);
  });
  SleepBeforePass(*shared);
  EXPECT_EQ(notifier.get(), S_OK);
  pass = 1;
  ASSERT_TRUE(RunPass(*process_, *shared));
  EXPECT_EQ(dispatches, std::vector<int>{1});
  EXPECT_FALSE(shared->dispatchRequested);
}

// A job that failed for its own reasons waits before it runs again, each
// wait twice the last; a done job completes once.
TEST_F(WorkerPassTest, FailedJobsWaitTheirTurnAndDoneJobsCompleteOnce) {
  std::atomic<int> pendingRuns{0}, pendingCompletions{0};
  state.jobs.push_back(std::make_unique<CountingJob>(1, pendingRuns, pendingCompletions));
  QueueJob(0);
  state.jobs.push_back(std::make_unique<CountingJob>(7, pendingRuns, pendingCompletions));

  RunPasses(3);
  EXPECT_EQ(pendingRuns, 2);
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(state.jobs.size(), 2u);

  const std::wstring& first = state.jobs[0]->file().path();
  for (uint32_t failures = 1; failures <= 3; ++failures) {
    const uint32_t wait = process_->retries.JobWaitMs(first, clock_->ElapsedMs());
    EXPECT_LE(wait, RetryIntervalMs(failures));
    EXPECT_GE(wait + 200, RetryIntervalMs(failures) / 2);
    clock_->Skip(RetryIntervalMs(failures));
    RunPasses(2);
    EXPECT_EQ(pendingRuns, 2 + 2 * static_cast<int>(failures));
  }
  EXPECT_EQ(pendingCompletions, 0);
}

TEST_F(WorkerPassTest, JobThatThrowsStaysPendingAndDoesNotStopThePass) {
  class ThrowingJob : public Jobs::ReportJob {
  public:
    ThrowingJob() : ReportJob(testing_files::NewPendingFile()) {}
    Status Execute(JobContext&) override { throw std::bad_alloc(); }
  };
  state.jobs.push_back(std::make_unique<ThrowingJob>());
  QueueJob(0);
  RunPasses(2);
  EXPECT_EQ(completed, 1);
  ASSERT_EQ(state.jobs.size(), 1u);
}

TEST_F(WorkerPassTest, AFailingKindOfJobLeavesOneTraceLineWhenItStartsAndOneWhenItClears) {
  class ScriptedJob : public Jobs::ReportJob {
  public:
    explicit ScriptedJob(const DWORD& result)
        : ReportJob(testing_files::NewPendingFile(), "ScriptedJob"), result_(result) {}
    Status Execute(JobContext&) override { return Status(result_); }
    Status Complete() override { return Status(); }

  private:
    const DWORD& result_;
  };
  std::vector<std::wstring> lines;
  env->trace = std::make_shared<quillmark::FailureTrace>(
      [&](const std::wstring& line) { lines.push_back(line); });
  DWORD result = ERROR_INTERNET_CANNOT_CONNECT;
  state.jobs.push_back(std::make_unique<ScriptedJob>(result));
  state.jobs.push_back(std::make_unique<ScriptedJob>(result));
  QueueJob(0); // another kind, done at once: no line of its own

  RunPasses(3);
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind(L"Quillmark: ScriptedJob jobs failing: error 12029", 0), 0u)
      << testing::PrintToString(lines[0]);
  EXPECT_NE(lines[0].find(L"; next attempt in 1 s\n"), std::wstring::npos)
      << testing::PrintToString(lines[0]);

  result = ERROR_SUCCESS;
  clock_->Skip(RetryIntervalMs(1));
  RunPasses(2);
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[1], L"Quillmark: ScriptedJob jobs recovered\n");
  EXPECT_TRUE(state.jobs.empty());
}

TEST_F(WorkerPassTest, CancelledStateRunsNoPass) {
  QueueJob(0);
  state.cancel.Cancel();
  EXPECT_FALSE(RunPass(*process_, state));
  EXPECT_TRUE(producerPasses.empty());
  EXPECT_EQ(executed, 0);
  EXPECT_EQ(process_->producerElapsedMs, 0u);
}

// Runs `call` on its own thread and reports whether it returned within `limit`;
// a call that waited for a blocked pass would never return.
template <typename Call> bool ReturnsWithin(std::chrono::milliseconds limit, Call call) {
  auto done = std::async(std::launch::async, call);
  return done.wait_for(limit) == std::future_status::ready;
}

class WorkerThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    SetEvent(release);
    CloseHandle(release);
    CloseHandle(entered);
  }

  HANDLE release = nullptr;
  HANDLE entered = nullptr;
  const std::shared_ptr<ProcessState> process_ = testing_files::FreshProcess();
};

TEST_F(WorkerThreadTest, StopDuringABlockedPassReturnsAtOnceAndNothingRunsAfterIt) {
  std::atomic<int> producerPasses{0}, dispatches{0}, executed{0}, completed{0};
  const auto hooked = testing_files::WithPassSteps(
      [&] { ++producerPasses; },
      [&](ReporterState& s) {
        ++dispatches;
        s.jobs.push_back(std::make_unique<CountingJob>(0, executed, completed));
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
      });
  QuillmarkImpl reporter(hooked, process_);
  ASSERT_EQ(reporter.Start(), S_OK);
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0) << "first pass never dispatched";
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, reporter.ThreadId());
  ASSERT_NE(thread, nullptr);

  HRESULT stopped = E_FAIL;
  EXPECT_TRUE(ReturnsWithin(5s, [&] { stopped = reporter.Stop(); }));
  EXPECT_EQ(stopped, S_OK);
  EXPECT_FALSE(reporter.IsStarted());
  EXPECT_EQ(reporter.State()->tickMs, 0u);
  EXPECT_TRUE(reporter.State()->busy);

  const int producersAtStop = producerPasses;
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "worker did not end";
  CloseHandle(thread);
  EXPECT_EQ(executed, 0) << "the abandoned pass ran a job";
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(dispatches, 1);
  EXPECT_EQ(producerPasses, producersAtStop);
}

TEST_F(WorkerThreadTest, StopThenStartGivesAWorkingReporterAgain) {
  std::atomic<int> dispatches{0};
  const auto hooked = testing_files::WithPassSteps([] {},
                                                   [&](ReporterState&) {
                                                     ++dispatches;
                                                     SetEvent(entered);
                                                   });
  QuillmarkImpl reporter(hooked, process_);
  EXPECT_EQ(reporter.Stop(), S_FALSE);
  ASSERT_EQ(reporter.Start(), S_OK);
  EXPECT_EQ(reporter.Start(), S_FALSE);
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(reporter.Stop(), S_OK);
  EXPECT_EQ(reporter.Stop(), S_FALSE);

  ResetEvent(entered);
  const int before = dispatches;
  ASSERT_EQ(reporter.Start(), S_OK);
  EXPECT_EQ(reporter.State()->tickMs, 1000u);
  EXPECT_FALSE(reporter.State()->hurry);
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0) << "no dispatch after restart";
  EXPECT_GT(dispatches, before);
  EXPECT_EQ(reporter.Stop(), S_OK);
}

TEST_F(WorkerThreadTest, StartAfterStopDoesNotWaitForTheAbandonedPass) {
  // The first worker's job sits in a call that does not return (a request
  // without answer, a hung sibling component) when the reporter is stopped.
  class StuckJob : public CountingJob {
  public:
    StuckJob(HANDLE entered, HANDLE release, std::atomic<int>& executed,
             std::atomic<int>& completed)
        : CountingJob(0, executed, completed), entered_(entered), release_(release) {}
    Status Execute(JobContext& context) override {
      SetEvent(entered_);
      WaitForSingleObject(release_, INFINITE);
      return CountingJob::Execute(context);
    }

  private:
    HANDLE entered_;
    HANDLE release_;
  };
  std::atomic<int> stuckRuns{0}, stuckCompletions{0}, executed{0}, completed{0};
  std::atomic<int> dispatches{0};
  const auto hooked = testing_files::WithPassSteps(
      [] {},
      [&](ReporterState& s) {
        if (dispatches++ == 0)
          s.jobs.push_back(
              std::make_unique<StuckJob>(entered, release, stuckRuns, stuckCompletions));
        else
          s.jobs.push_back(std::make_unique<CountingJob>(0, executed, completed));
      });
  QuillmarkImpl reporter(hooked, process_);
  ASSERT_EQ(reporter.Start(), S_OK);
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0) << "the first job never ran";
  HANDLE abandoned = OpenThread(SYNCHRONIZE, FALSE, reporter.ThreadId());
  ASSERT_NE(abandoned, nullptr);
  ASSERT_EQ(reporter.Stop(), S_OK);

  ASSERT_EQ(reporter.Start(), S_OK);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (completed == 0 && std::chrono::steady_clock::now() < deadline)
    Sleep(20);
  EXPECT_EQ(completed, 1) << "the new worker waited for the abandoned pass";
  EXPECT_EQ(reporter.Stop(), S_OK);

  // When the stuck call returns at last, the abandoned pass completes nothing.
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(abandoned, 10000), WAIT_OBJECT_0) << "worker did not end";
  CloseHandle(abandoned);
  EXPECT_EQ(stuckRuns, 1);
  EXPECT_EQ(stuckCompletions, 0);
}

TEST_F(WorkerThreadTest, PassesOfSeveralReportersNeverOverlap) {
  std::atomic<int> inside{0}, overlaps{0}, passes{0};
  auto step = [&] {
    if (++inside > 1)
      ++overlaps;
    Sleep(20);
    --inside;
    ++passes;
  };
  const auto hooked = testing_files::WithPassSteps(step, [&](ReporterState&) { step(); });
  QuillmarkImpl first(hooked, process_), second(hooked, process_), third(hooked, process_);
  ASSERT_EQ(first.Start(), S_OK);
  ASSERT_EQ(second.Start(), S_OK);
  ASSERT_EQ(third.Start(), S_OK);
  for (auto* reporter : {&first, &second, &third})
    reporter->Notify(NotifyKind::DispatchNow, nullptr);
  Sleep(2500);
  EXPECT_TRUE(ReturnsWithin(5s, [&] { first.Stop(); }));
  second.Stop();
  third.Stop();
  EXPECT_GE(passes, 3);
  EXPECT_EQ(overlaps, 0);
}

TEST_F(WorkerThreadTest, AHandInWhileTheWorkerStartsIsNeverTakenForAnAbandonedDraft) {
  // A starting worker removes abandoned drafts while the host may already be
  // handing a job in; every hand-in must still arrive whole.
  const auto hooked = testing_files::WithPassSteps([] {}, [](ReporterState&) {});
  const std::wstring jobs = testing_files::FreshJobDirectory();
  const std::wstring sources = testing_files::FreshFolder(L"hand-ins");
  constexpr int kRounds = 100;
  QuillmarkImpl reporter(hooked, process_);
  for (int i = 0; i < kRounds; ++i) {
    // A kind of its own each round, so names never collide within a second.
    const std::wstring source = sources + L"HandIn" + std::to_wstring(i) + L".report";
    ASSERT_TRUE(testing_files::WriteTextFile(source, "[Item]\r\nKey=Value\r\n"));
    ASSERT_EQ(reporter.Start(), S_OK);
    EXPECT_EQ(reporter.Notify(NotifyKind::JobFile, source.c_str()), S_OK) << "round " << i;
    EXPECT_EQ(reporter.Stop(), S_OK);
  }
  const std::vector<std::wstring> names = testing_files::DirectoryNames(jobs);
  EXPECT_EQ(names.size(), static_cast<size_t>(kRounds));
  for (const std::wstring& name : names) {
    EXPECT_TRUE(name.ends_with(L".report")) << name;
    EXPECT_EQ(testing_files::ReadTextFile(jobs + name), "[Item]\r\nKey=Value\r\n");
  }
}

} // namespace
