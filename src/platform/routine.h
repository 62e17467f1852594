// Timed routines: C++20 coroutines that wait on game time, started and stopped by their owner behaviour.
//
//   fl::Routine MovingChar::AnimScore() {
//     for (int i = 0; i < 10; ++i) { ...; co_await fl::wait(0.02f); }
//   }
//   auto handle = startRoutine(AnimScore());   // the first step runs here, up to the first wait
//
// A Routine is an instance: made, not yet started. Starting it runs its first step inside the start
// call. A wait of t ends at the first frame tick at which at least t game seconds have passed since
// the wait began (frame step 4, after the frame ticks). Stopping freezes it at its wait; starting the
// same instance again resumes it at once, inside the start call, with the step after that wait.
// An ended instance started again does nothing. The owner's destruction ends its routines.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "platform/coroutine.h"

namespace fl {

class Behaviour;
class Routines;

class Routine {
 public:
  struct promise_type;
  using Handle = coro::coroutine_handle<promise_type>;

  struct promise_type {
    float pendingWait = 0.f;  // seconds the routine asked to wait at its last suspension
    Routine get_return_object();
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };

  // Shared by every copy of the instance and by the scheduler while it runs.
  struct State {
    Handle coro;
    uint64_t run = 0;        // bumped at every start and stop; a handle from an older run is stale
    bool scheduled = false;  // waiting in the scheduler
    bool resuming = false;   // its step is running now (a coroutine must never be resumed from inside)
    explicit State(Handle h) : coro(h) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
      if (coro) coro.destroy();
    }
  };

  Routine() = default;
  bool valid() const { return state_ != nullptr; }
  bool done() const { return !state_ || state_->coro.done(); }
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  explicit Routine(Handle h) : state_(std::make_shared<State>(h)) {}
  std::shared_ptr<State> state_;
};

inline Routine Routine::promise_type::get_return_object() { return Routine(Handle::from_promise(*this)); }

// co_await fl::wait(seconds)
struct Wait {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().pendingWait = seconds; }
  void await_resume() const noexcept {}
};
inline Wait wait(float seconds) { return Wait{seconds}; }

// The handle of one run of a routine. It "holds a routine" (true in a boolean context) from the start
// that made it until it is reset, also after the routine has ended; running() tells whether that run
// is still live.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit operator bool() const { return state_ != nullptr; }
  bool running() const { return state_ && state_->scheduled && state_->run == run_ && !state_->coro.done(); }
  void reset() { state_.reset(), run_ = 0; }

 private:
  friend class Routines;
  RoutineHandle(std::shared_ptr<Routine::State> s, uint64_t run) : state_(std::move(s)), run_(run) {}
  std::shared_ptr<Routine::State> state_;
  uint64_t run_ = 0;
};

}  // namespace fl
