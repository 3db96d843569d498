// Multi-producer, single-consumer channel that workers use to report to their owner.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable readable;  // a value arrived or the last sender left
  std::condition_variable writable;  // room was made or the receiver left
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace detail

enum class RecvStatus { Value, Empty, Disconnected };

// What a non-blocking receive found: a value, nothing yet, or nothing ever again.
template <class T>
struct TryRecv {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> value;

  bool has_value() const { return status == RecvStatus::Value; }
  bool empty() const { return status == RecvStatus::Empty; }
  bool disconnected() const { return status == RecvStatus::Disconnected; }
};

enum class TrySendStatus { Sent, Full, Disconnected };

// The sending end. Copies share the channel; the receiver sees the channel close when the
// last copy is gone. Any thread may send.
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {
    if (m_state) {
      std::lock_guard lock(m_state->mutex);
      ++m_state->senders;
    }
  }
  Sender(const Sender& other) : Sender(other.m_state) {}
  Sender(Sender&& other) noexcept : m_state(std::move(other.m_state)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
  }
  ~Sender() { release(); }

  // Sends a value, waiting for room on a full bounded channel. Returns false, dropping the
  // value, when the receiver is gone: a worker whose owner lost interest simply carries on.
  bool send(T value) const {
    if (!m_state) return false;
    std::unique_lock lock(m_state->mutex);
    m_state->writable.wait(lock, [&] {
      return !m_state->receiver_alive || m_state->capacity == 0 ||
             m_state->queue.size() < m_state->capacity;
    });
    if (!m_state->receiver_alive) return false;
    m_state->queue.push_back(std::move(value));
    lock.unlock();
    m_state->readable.notify_one();
    return true;
  }

  // Sends without waiting. On Full or Disconnected the value is left in `value`.
  TrySendStatus try_send(T& value) const {
    if (!m_state) return TrySendStatus::Disconnected;
    std::unique_lock lock(m_state->mutex);
    if (!m_state->receiver_alive) return TrySendStatus::Disconnected;
    if (m_state->capacity != 0 && m_state->queue.size() >= m_state->capacity) {
      return TrySendStatus::Full;
    }
    m_state->queue.push_back(std::move(value));
    lock.unlock();
    m_state->readable.notify_one();
    return TrySendStatus::Sent;
  }

  bool valid() const { return m_state != nullptr; }

 private:
  void release() {
    if (!m_state) return;
    bool last = false;
    {
      std::lock_guard lock(m_state->mutex);
      last = --m_state->senders == 0;
    }
    if (last) m_state->readable.notify_all();
    m_state.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

// The receiving end: one owner, move-only. Dropping it makes every later send fail quietly.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : m_state(std::move(other.m_state)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      m_state = std::move(other.m_state);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Takes one value without waiting. Values sent before the last sender left are still
  // delivered; Disconnected comes only once the queue is empty.
  TryRecv<T> try_recv() {
    TryRecv<T> out;
    if (!m_state) {
      out.status = RecvStatus::Disconnected;
      return out;
    }
    std::unique_lock lock(m_state->mutex);
    if (!m_state->queue.empty()) {
      out.value.emplace(std::move(m_state->queue.front()));
      m_state->queue.pop_front();
      out.status = RecvStatus::Value;
      lock.unlock();
      m_state->writable.notify_one();
      return out;
    }
    out.status = m_state->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
    return out;
  }

  // Waits for a value; nothing once the channel is closed and drained.
  std::optional<T> recv() {
    if (!m_state) return std::nullopt;
    std::unique_lock lock(m_state->mutex);
    m_state->readable.wait(lock, [&] { return !m_state->queue.empty() || m_state->senders == 0; });
    if (m_state->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(m_state->queue.front()));
    m_state->queue.pop_front();
    lock.unlock();
    m_state->writable.notify_one();
    return value;
  }

  // Waits at most `timeout` for a value. Status Empty means the time ran out.
  TryRecv<T> recv_timeout(std::chrono::milliseconds timeout) {
    TryRecv<T> out;
    if (!m_state) {
      out.status = RecvStatus::Disconnected;
      return out;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_state->mutex);
    m_state->readable.wait_until(lock, deadline, [&] {
      return !m_state->queue.empty() || m_state->senders == 0;
    });
    if (!m_state->queue.empty()) {
      out.value.emplace(std::move(m_state->queue.front()));
      m_state->queue.pop_front();
      out.status = RecvStatus::Value;
      lock.unlock();
      m_state->writable.notify_one();
      return out;
    }
    out.status = m_state->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
    return out;
  }

  bool valid() const { return m_state != nullptr; }

 private:
  void release() {
    if (!m_state) return;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->receiver_alive = false;
      m_state->queue.clear();
    }
    m_state->writable.notify_all();
    m_state.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

// A new channel. `capacity` 0 makes it unbounded; otherwise a send waits while `capacity`
// values are queued.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = 0) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}
