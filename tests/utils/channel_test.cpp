/*
 * Tests a channel whose make_channel returns a sender and a receiver sharing one queue. The
 * receiver sees disconnected only once every sender copy is gone and the queue is drained. Senders
 * fail once the receiver is gone. A capacity bounds the queue: send waits for room, while try_send
 * reports Full and leaves its argument untouched.
 */
#include "utils/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Channel, TryRecvTellsValueEmptyAndDisconnectedApart) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(rx.try_recv().empty());
  tx.send(1);
  tx.send(2);
  {
    Sender<int> dropped = std::move(tx);
  }
  // Values sent before the last sender left are still delivered, in order.
  auto a = rx.try_recv();
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a.value, 1);
  // The queue is now drained and no sender is left, so the next try_recv reports disconnected
  // rather than empty.
  EXPECT_EQ(*rx.try_recv().value, 2);
  EXPECT_TRUE(rx.try_recv().disconnected());
}

TEST(Channel, ChannelStaysOpenWhileAnyCopyOfTheSenderLives) {
  auto [tx, rx] = make_channel<int>();
  Sender<int> copy = tx;
  { Sender<int> gone = std::move(tx); }
  EXPECT_TRUE(rx.try_recv().empty());
  { Sender<int> gone = std::move(copy); }
  EXPECT_TRUE(rx.try_recv().disconnected());
}

TEST(Channel, SendToDroppedReceiverFailsQuietly) {
  auto [tx, rx] = make_channel<std::string>(1);
  { Receiver<std::string> gone = std::move(rx); }
  EXPECT_FALSE(tx.send("late"));
  std::string v = "x";
  EXPECT_EQ(tx.try_send(v), TrySendStatus::Disconnected);
  EXPECT_EQ(v, "x");
}

TEST(Channel, BoundedTrySendReportsFullAndKeepsValue) {
  auto [tx, rx] = make_channel<int>(2);
  int v = 1;
  EXPECT_EQ(tx.try_send(v), TrySendStatus::Sent);
  v = 2;
  EXPECT_EQ(tx.try_send(v), TrySendStatus::Sent);
  v = 3;
  EXPECT_EQ(tx.try_send(v), TrySendStatus::Full);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(*rx.try_recv().value, 1);
  EXPECT_EQ(tx.try_send(v), TrySendStatus::Sent);
}

TEST(Channel, BoundedSendWaitsForRoomAndManyProducersDeliverEverything) {
  auto [tx, rx] = make_channel<int>(4);
  constexpr int PER_THREAD = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    // Each producer holds its own copy of tx, so the channel stays open until all four finish.
    producers.emplace_back([tx = tx, t] {
      for (int i = 0; i < PER_THREAD; ++i) tx.send(t * PER_THREAD + i);
    });
  }
  { Sender<int> gone = std::move(tx); }
  long long sum = 0;
  int count = 0;
  // recv returns nothing only after every sender is gone and the queue is empty. Capacity 4 makes
  // producers wait on this consumer.
  while (auto v = rx.recv()) {
    sum += *v;
    ++count;
  }
  for (auto& p : producers) p.join();
  EXPECT_EQ(count, 4 * PER_THREAD);
  long long n = 4LL * PER_THREAD;
  // Values 0 to 7999 each arrive once: 8000 * 7999 / 2 = 31,996,000.
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

TEST(Channel, DroppingReceiverReleasesBlockedSender) {
  auto [tx, rx] = make_channel<int>(1);
  tx.send(1);
  // The single slot is already full, so this send blocks until the receiver is dropped, then
  // returns false.
  std::thread blocked([tx = tx] { EXPECT_FALSE(tx.send(2)); });
  { Receiver<int> gone = std::move(rx); }
  blocked.join();
}

TEST(Channel, RecvTimeoutReturnsEmptyWhenNothingArrives) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(rx.recv_timeout(std::chrono::milliseconds(1)).empty());
  tx.send(5);
  EXPECT_EQ(*rx.recv_timeout(std::chrono::milliseconds(1)).value, 5);
}
