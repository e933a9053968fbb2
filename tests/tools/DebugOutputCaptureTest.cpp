/*
 * Tests DebugOutputCapture, which hands every text written with OutputDebugStringW or
 * OutputDebugStringA to a receiver function for as long as the capture lives. ReceivedTexts
 * collects those texts under a mutex, since writes from other threads reach the receiver too, and
 * Take empties the list so a later look shows only what came since. The tests check that narrow
 * output arrives as wide text, that only one capture may live at a time, that nothing reaches a
 * receiver once its capture has ended, that a receiver which writes or throws leaves the writer
 * undisturbed, and that FailureTrace's output is seen.
 */
#include "tools/qmhost/DebugOutputCapture.h"

#include "platform/FailureTrace.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace quillmark;

namespace {

// Keeps every text a capture hands over; safe to share between threads.
class ReceivedTexts {
public:
  DebugOutputCapture::Receiver Receiver() {
    return [this](const std::wstring& text) {
      std::lock_guard lock(lock_);
      texts_.push_back(text);
    };
  }
  std::vector<std::wstring> Take() {
    std::lock_guard lock(lock_);
    // Swaps in an empty list, so each Take returns only the texts that arrived since the last one.
    return std::exchange(texts_, {});
  }

private:
  std::mutex lock_;
  std::vector<std::wstring> texts_;
};

TEST(DebugOutputCaptureTest, HandsOverWideAndNarrowDebugOutputOnceFromEveryThread) {
  ReceivedTexts received;
  const DebugOutputCapture capture(received.Receiver());
  OutputDebugStringW(L"wide caf\u00e9\n");
  OutputDebugStringA("narrow\n");
  std::thread([] { OutputDebugStringW(L"from another thread\n"); }).join();
  EXPECT_EQ(received.Take(), (std::vector<std::wstring>{L"wide caf\u00e9\n", L"narrow\n",
                                                        L"from another thread\n"}));
}

TEST(DebugOutputCaptureTest, OneCaptureAtATimeAndNothingArrivesAfterItEnds) {
  ReceivedTexts first;
  {
    const DebugOutputCapture capture(first.Receiver());
    // The second capture throws while the first lives, and its failed construction must leave the
    // first in place, or the next line would not arrive.
    EXPECT_THROW(DebugOutputCapture([](const std::wstring&) {}), std::logic_error);
    OutputDebugStringW(L"while active\n");
  }
  // Written after the first capture has ended, so the expected list holds only the text written
  // inside the block.
  OutputDebugStringW(L"after the end\n");
  EXPECT_EQ(first.Take(), std::vector<std::wstring>{L"while active\n"});

  ReceivedTexts second;
  const DebugOutputCapture capture(second.Receiver());
  OutputDebugStringW(L"to the next one\n");
  EXPECT_EQ(second.Take(), std::vector<std::wstring>{L"to the next one\n"});
  // The ended capture's receiver gets nothing more, even while a new capture is active.
  EXPECT_TRUE(first.Take().empty());
}

TEST(DebugOutputCaptureTest, AReceiverThatWritesDebugOutputOrThrowsDoesNotDisturbTheWriter) {
  int calls = 0;
  const DebugOutputCapture capture([&calls](const std::wstring&) {
    ++calls;
    OutputDebugStringW(L"written by the receiver\n");
    throw std::runtime_error("receiver");
  });
  EXPECT_NO_THROW(OutputDebugStringW(L"one\n"));
  EXPECT_NO_THROW(OutputDebugStringA("two\n"));
  // Two calls and no more: the receiver's own debug output does not come back to it, and its
  // exception never reaches the writer.
  EXPECT_EQ(calls, 2);
}

TEST(DebugOutputCaptureTest, SeesTheFailureTraceWrittenThroughTheDefaultSink) {
  ReceivedTexts received;
  const DebugOutputCapture capture(received.Receiver());
  quillmark::FailureTrace trace;
  // Two failures in a row and then a recovery give two texts, so the repeated failure writes
  // nothing.
  trace.Failed(L"job directory", ERROR_ACCESS_DENIED);
  trace.Failed(L"job directory", ERROR_ACCESS_DENIED);
  trace.Succeeded(L"job directory");

  const std::vector<std::wstring> texts = received.Take();
  ASSERT_EQ(texts.size(), 2u);
  // Only the start of the line is fixed; whatever follows it before the final line break is not
  // checked.
  EXPECT_TRUE(
      texts[0].starts_with(L"Quillmark: job directory failing: error 5 (ERROR_ACCESS_DENIED)"))
      << texts[0].c_str();
  EXPECT_TRUE(texts[0].ends_with(L"\n"));
  EXPECT_EQ(texts[1], L"Quillmark: job directory recovered\n");
}

} // namespace
