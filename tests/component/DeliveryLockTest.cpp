#include "component/DeliveryLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace quillmark;

namespace {

using namespace std::chrono_literals;

// Long enough for a waiter that should have the lock to have taken it: the
// lock looks again every 25 ms.
constexpr auto kStillWaiting = 300ms;
constexpr auto kGetsItSoon = 10s;

// Each wait runs on a thread of its own, so that a fault fails the test
// rather than hanging it; the test frees whatever the thread waits for
// before it reads the result.
template <typename Wait> auto Elsewhere(Wait wait) {
  return std::async(std::launch::async, std::move(wait));
}

template <typename T> bool ReadySoon(std::future<T>& waiter) {
  return waiter.wait_for(kGetsItSoon) == std::future_status::ready;
}

template <typename T> bool StillWaiting(std::future<T>& waiter) {
  return waiter.wait_for(kStillWaiting) == std::future_status::timeout;
}

// A worker abandoned by Stop takes the lock back when its stuck call returns;
// that must not free it under the worker that took it over, or two workers
// would run their jobs at once.
TEST(DeliveryLockTest, AnAbandonedHolderReleasingLeavesItsSuccessorHoldingTheLock) {
  DeliveryLock lock;
  CancellationToken abandoned;
  CancellationToken successor;
  CancellationToken next;
  ASSERT_TRUE(lock.Acquire(abandoned));
  abandoned.Cancel();
  auto successorTakes = Elsewhere([&] { return lock.Acquire(successor); });
  EXPECT_TRUE(ReadySoon(successorTakes)) << "a cancelled holder kept the lock";
  lock.Release(abandoned);
  ASSERT_TRUE(successorTakes.get());

  auto nextTakes = Elsewhere([&] { return lock.Acquire(next); });
  EXPECT_TRUE(StillWaiting(nextTakes)) << "the abandoned worker freed its successor's lock";
  lock.Release(successor);
  EXPECT_TRUE(ReadySoon(nextTakes));
  EXPECT_TRUE(nextTakes.get());
  lock.Release(next);
}

TEST(DeliveryLockTest, AnAbandonedScopeEndingLeavesItsSuccessorHoldingTheLock) {
  DeliveryLock lock;
  CancellationToken abandoned;
  CancellationToken successor;
  CancellationToken next;
  auto abandonedScope = std::make_unique<DeliveryScope>(lock, abandoned);
  ASSERT_TRUE(abandonedScope->held());
  abandoned.Cancel();
  auto successorTakes = Elsewhere([&] { return std::make_unique<DeliveryScope>(lock, successor); });
  EXPECT_TRUE(ReadySoon(successorTakes)) << "a cancelled holder kept the lock";
  abandonedScope.reset();
  auto successorScope = successorTakes.get();
  ASSERT_TRUE(successorScope->held());

  auto nextTakes = Elsewhere([&] { return std::make_unique<DeliveryScope>(lock, next); });
  EXPECT_TRUE(StillWaiting(nextTakes)) << "the abandoned scope freed its successor's lock";
  successorScope.reset();
  EXPECT_TRUE(ReadySoon(nextTakes));
  EXPECT_TRUE(nextTakes.get()->held());
}

// Stop cancels a worker that waits for the lock: it gives up at once, without
// the lock, instead of waiting for the holder.
TEST(DeliveryLockTest, AWaiterCancelledWhileWaitingGivesUpWithoutTheLock) {
  DeliveryLock lock;
  CancellationToken holder;
  CancellationToken cancelled;
  CancellationToken next;
  ASSERT_TRUE(lock.Acquire(holder));
  auto cancelledTakes = Elsewhere([&] { return lock.Acquire(cancelled); });
  EXPECT_TRUE(StillWaiting(cancelledTakes));
  cancelled.Cancel();
  EXPECT_TRUE(ReadySoon(cancelledTakes)) << "a cancelled waiter waited for the holder";
  lock.Release(holder);
  EXPECT_FALSE(cancelledTakes.get());

  EXPECT_TRUE(lock.Acquire(next));
  lock.Release(next);
}

} // namespace
