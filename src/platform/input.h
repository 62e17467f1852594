// The primary pointer: mouse and first touch feed the same state; y grows upward.
#pragma once

#include <functional>
#include <vector>

#include "platform/math.h"

namespace fl {

struct PointerEvent {
  enum class Kind { Down, Up, Move };
  Kind kind = Kind::Move;
  Vec2 position{0.f};  // pixels, origin bottom-left, y up
};

struct PointerState {
  bool wentDown = false;  // pressed during this frame
  bool wentUp = false;    // released during this frame
  bool held = false;      // down at the end of this frame
  Vec2 position{0.f};     // last known position, pixels, y up
};

class Input {
 public:
  // Backends and scripted sources push events as they arrive; the engine folds them into this
  // frame's state at the start of the frame.
  void push(const PointerEvent& e) { queued_.push_back(e); }
  const PointerState& pointer() const { return state_; }
  // The back key (Escape on a desktop, the phone's back key, the browser's back gesture).
  void pushBack() { backQueued_ = true; }
  bool backWentDown() const { return back_; }
  // Called in the input step of a frame with a back press, paused or not; the scene sets it.
  std::function<void()> onBack;
  // The events waiting for the next frame (the journal records them just before the frame runs).
  const std::vector<PointerEvent>& queued() const { return queued_; }
  void dropQueued() { queued_.clear(); }  // a replay's window: its own pointer does not count
  // Engine use: begin a frame with the events queued since the last one.
  void beginFrame();

 private:
  std::vector<PointerEvent> queued_;
  PointerState state_;
  bool backQueued_ = false, back_ = false;
};

}  // namespace fl
