// The hand-over between a writer's threads: first in first out, never more than its
// capacity held (a producer waits, asleep, until a consumer takes one or the queue ends),
// and an end that both sides see: after the queued items (Close) or at once (Abort).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ffmpeg/bounded_queue.h"

namespace {

// Set on a thread, every allocation of that thread fails as when memory has run out.
thread_local bool tMemoryRunOut = false;

}  // namespace

void* operator new(std::size_t size) {
  void* block = tMemoryRunOut ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using standin::BoundedQueue;

// Runs `body` on a thread of its own and tells, without timing anything, whether the
// thread is asleep inside it or has finished. A test that gives up early runs `unblock`
// before the thread is joined, so that a failure does not hang; a missing wake-up, in
// the explicit Join, does.
class Worker {
 public:
  Worker(std::function<void()> body, std::function<void()> unblock)
      : unblock_(std::move(unblock)), thread_([this, body = std::move(body)] {
          tid_ = ::gettid();
          body();
          done_ = true;
        }) {}
  ~Worker() {
    if (!thread_.joinable()) return;
    unblock_();
    thread_.join();
  }

  // Waits until the body has finished (false) or sleeps (true): the kernel's state of the
  // thread, 'S' in its stat line, once it has started.
  bool Asleep() const {
    while (!done_) {
      if (const pid_t tid = tid_; tid != 0 && StateOf(tid) == 'S') return !done_;
      std::this_thread::yield();
    }
    return false;
  }
  void Join() { thread_.join(); }

 private:
  static char StateOf(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');  // the thread's name may hold spaces and brackets
    return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
  }

  const std::function<void()> unblock_;
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct End {
  const char* name;
  void (BoundedQueue<std::unique_ptr<int>>::*end)();
  std::vector<int> drained;  // what a consumer still gets after the end
};
const End kEnds[] = {{"Close", &BoundedQueue<std::unique_ptr<int>>::Close, {0, 1, 2}},
                     {"Abort", &BoundedQueue<std::unique_ptr<int>>::Abort, {}}};

std::vector<int> Drain(BoundedQueue<std::unique_ptr<int>>& queue) {
  std::vector<int> items;
  while (auto item = queue.Pop()) items.push_back(**item);
  return items;
}

// A full queue holds its producer asleep in Push; one item taken lets exactly one more
// in, and the items come out in the order they went in.
TEST(BoundedQueue, AProducerWaitsWhileFullUntilAConsumerTakesOne) {
  BoundedQueue<std::unique_ptr<int>> queue(3);
  std::atomic<int> pushed{0};
  Worker producer(
      [&] {
        for (int k = 0; k < 5; ++k)
          if (queue.Push(std::make_unique<int>(k))) ++pushed;
      },
      [&] { queue.Abort(); });
  ASSERT_TRUE(producer.Asleep());
  EXPECT_EQ(pushed, 3);
  EXPECT_EQ(**queue.Pop(), 0);
  ASSERT_TRUE(producer.Asleep());
  EXPECT_EQ(pushed, 4);
  EXPECT_EQ(**queue.Pop(), 1);
  producer.Join();
  EXPECT_EQ(pushed, 5);
  queue.Close();
  EXPECT_EQ(Drain(queue), (std::vector<int>{2, 3, 4}));
}

// However the two threads are scheduled, the producer never gets further ahead of the
// consumer than the capacity, and every item arrives once, in order.
TEST(BoundedQueue, TheProducerIsNeverMoreThanTheCapacityAhead) {
  constexpr int kCapacity = 4;
  constexpr int kItems = 2000;
  BoundedQueue<int> queue(kCapacity);
  std::atomic<int> pushed{0};
  std::thread producer([&] {
    for (int k = 0; k < kItems; ++k)
      if (queue.Push(k)) ++pushed;
  });
  for (int taken = 0; taken < kItems; ++taken) {
    // The producer goes as far as it may before each take.
    while (pushed < std::min(taken + kCapacity, kItems)) std::this_thread::yield();
    EXPECT_LE(pushed, taken + kCapacity);
    const std::optional<int> item = queue.Pop();
    if (!item || *item != taken) {
      ADD_FAILURE() << "item " << taken << " came out as " << (item ? std::to_string(*item) : "nothing");
      break;
    }
  }
  queue.Abort();
  producer.join();
}

// Either end wakes a producer asleep on a full queue (its item is dropped, Push says
// false) and a consumer asleep on an empty one (Pop says there is nothing more); a
// consumer then gets what Close left queued, and nothing after Abort.
TEST(BoundedQueue, AnEndReleasesTheWaitingProducerAndConsumer) {
  for (const End& end : kEnds) {
    SCOPED_TRACE(end.name);
    BoundedQueue<std::unique_ptr<int>> full(3);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(full.Push(std::make_unique<int>(k)));
    std::atomic<int> pushResult{-1};
    Worker producer([&] { pushResult = full.Push(std::make_unique<int>(3)); }, [&] { full.Abort(); });
    BoundedQueue<std::unique_ptr<int>> empty(3);
    std::atomic<int> popResult{-1};
    Worker consumer([&] { popResult = empty.Pop().has_value(); }, [&] { empty.Abort(); });
    ASSERT_TRUE(producer.Asleep());
    ASSERT_TRUE(consumer.Asleep());
    (full.*end.end)();
    (empty.*end.end)();
    producer.Join();
    consumer.Join();
    EXPECT_EQ(pushResult, 0);
    EXPECT_EQ(popResult, 0);
    EXPECT_FALSE(full.Push(std::make_unique<int>(4)));
    EXPECT_EQ(Drain(full), end.drained);
  }
}

// A stream thread whose memory ran out aborts its queues in its last handler, and the
// queues' destructors abort them too: an Abort that needed memory would end the process.
TEST(BoundedQueue, AbortNeedsNoMemory) {
  BoundedQueue<std::unique_ptr<int>> queue(3);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(queue.Push(std::make_unique<int>(k)));
  tMemoryRunOut = true;
  bool threw = false;
  try {
    queue.Abort();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  tMemoryRunOut = false;
  ASSERT_FALSE(threw);
  EXPECT_FALSE(queue.Push(std::make_unique<int>(3)));
  EXPECT_EQ(Drain(queue), std::vector<int>{});
}

}  // namespace
