// Timed sequences: C++20 coroutines that wait in game time, real time, frames or on a condition.
//
//   Sequence Blink() {
//     co_await Wait(2.0f);          // scaled game time; stands still at time scale 0
//     co_await WaitRealtime(1.0f);  // real time
//     co_await NextFrame();
//     co_await WaitUntil([this] { return ready; });
//     co_await Fade();              // another sequence: runs at once, resumes us when it ends
//   }
//   startSequence(Blink());         // on a Script: runs at once up to the first wait
//
// A sequence started on a script belongs to it: it stops for good when the script's object is
// deactivated or destroyed (disabling the script does not stop it). The frame order resumes
// due sequences once per frame, after the every-frame steps.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace hc {

class Sequence;

namespace detail {

enum class WaitKind : uint8_t { None, Scaled, Realtime, Frame, Condition, Child };

struct SequencePromise {
  WaitKind wait = WaitKind::None;
  double resumeAt = 0;         // seconds on the clock of the wait
  uint64_t waitFrame = 0;      // frame in which the wait began; resumption is in a later frame
  std::function<bool()> condition;
  std::coroutine_handle<SequencePromise> child;    // the sequence we await, while it runs
  std::coroutine_handle<SequencePromise> parent;   // who awaits us
  bool finished = false;

  Sequence get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<SequencePromise> h) noexcept;
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { std::terminate(); }   // the game's flow has no exceptions
};

using SequenceHandle = std::coroutine_handle<SequencePromise>;

// The clock the awaiters read; set by the engine each frame.
double scaledClock();
double realClock();
uint64_t frameClock();

}  // namespace detail

// Owns a coroutine frame until it is started on a script or awaited by another sequence.
class Sequence {
public:
  using promise_type = detail::SequencePromise;

  Sequence() = default;
  explicit Sequence(detail::SequenceHandle h) : handle_(h) {}
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) { reset(); handle_ = std::exchange(o.handle_, {}); }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { reset(); }

  bool valid() const { return bool(handle_); }
  bool done() const { return !handle_ || handle_.promise().finished; }
  detail::SequenceHandle release() { return std::exchange(handle_, {}); }

  // Awaiting a sequence runs it at once; the awaiting one resumes when it has finished.
  bool await_ready() const noexcept { return !handle_; }
  std::coroutine_handle<> await_suspend(detail::SequenceHandle awaiting) noexcept {
    awaiting.promise().wait = detail::WaitKind::Child;
    awaiting.promise().child = handle_;
    handle_.promise().parent = awaiting;
    return handle_;
  }
  void await_resume() noexcept {}

private:
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  detail::SequenceHandle handle_;
};

inline Sequence detail::SequencePromise::get_return_object() {
  return Sequence(SequenceHandle::from_promise(*this));
}

inline std::coroutine_handle<> detail::SequencePromise::FinalAwaiter::await_suspend(
    std::coroutine_handle<SequencePromise> h) noexcept {
  SequencePromise& p = h.promise();
  p.finished = true;
  if (p.parent) {
    SequencePromise& awaiting = p.parent.promise();
    awaiting.child = {};
    awaiting.wait = WaitKind::None;
    return p.parent;   // the awaiting sequence goes on at once
  }
  return std::noop_coroutine();
}

namespace detail {
struct TimedAwaiter {
  WaitKind kind;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(SequenceHandle h) const noexcept {
    SequencePromise& p = h.promise();
    p.wait = kind;
    p.resumeAt = (kind == WaitKind::Realtime ? realClock() : scaledClock()) + seconds;
    p.waitFrame = frameClock();
  }
  void await_resume() const noexcept {}
};
struct ConditionAwaiter {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }   // checked from the next frame on, so loops always yield
  void await_suspend(SequenceHandle h) noexcept {
    SequencePromise& p = h.promise();
    p.wait = WaitKind::Condition;
    p.condition = std::move(condition);
    p.waitFrame = frameClock();
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Seconds of scaled game time; Wait(0) resumes in the next frame.
inline detail::TimedAwaiter Wait(float seconds) { return {detail::WaitKind::Scaled, seconds}; }
// Seconds of real time, unaffected by the time scale.
inline detail::TimedAwaiter WaitRealtime(float seconds) { return {detail::WaitKind::Realtime, seconds}; }
// The next frame.
inline detail::TimedAwaiter NextFrame() { return {detail::WaitKind::Frame, 0}; }
// Until the condition holds, checked once per frame from the next frame on.
inline detail::ConditionAwaiter WaitUntil(std::function<bool()> condition) { return {std::move(condition)}; }
inline detail::ConditionAwaiter WaitWhile(std::function<bool()> condition) {
  return {[c = std::move(condition)] { return !c(); }};
}

}  // namespace hc
