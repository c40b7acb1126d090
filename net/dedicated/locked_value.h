// The three values the dedicated server's main thread shares with the operator's thread: the
// handshake word, the queue of operator commands and the pending chat line. Each value has a
// lock of its own; a user locks it, uses it and unlocks it, and never holds two at once.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>

template <typename T>
class LockedValue {
 public:
  LockedValue() = default;
  explicit LockedValue(T initial) : value_(std::move(initial)) {}
  LockedValue(const LockedValue&) = delete;
  LockedValue& operator=(const LockedValue&) = delete;

  // Runs `use` on the value under its lock (waited for without a time limit) and returns
  // what it returns.
  template <typename Fn>
  auto With(Fn&& use) {
    std::unique_lock<std::recursive_timed_mutex> hold(mutex_);
    return use(value_);
  }

  T Get() {
    return With([](T& v) { return v; });
  }
  void Set(T v) {
    With([&v](T& value) { value = std::move(v); });
  }

 private:
  std::recursive_timed_mutex mutex_;
  T value_{};
};

// The operator thread's progress, as the main thread waits on it.
enum HandshakeState : int {
  kHandshakeStarting = 0,  // the main thread is about to start the operator's thread
  kHandshakePagesMade = 1,
  kHandshakePagesFilled = 2,
  kHandshakeClosing = 3,   // a page was destroyed or the operator pressed Exit
  kHandshakeLoopEnded = 4,
};

// Operator commands as they reach the main thread. The boot command carries the node id.
struct OperatorCommand {
  int code = 0;
  int node = -1;
  bool operator==(const OperatorCommand&) const = default;
};
constexpr int kCommandNextSession = 1;
constexpr int kCommandNextEvent = 2;
constexpr int kCommandFinish = 3;
constexpr int kCommandBoot = 4;

// Constructed on first use, torn down at exit.
LockedValue<int>& HandshakeWord();
LockedValue<std::deque<OperatorCommand>>& CommandQueue();
LockedValue<std::string>& PendingChatLine();
