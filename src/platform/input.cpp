// Folds the pointer events of one frame into the state the game reads.
#include "platform/input.h"

namespace fl {

void Input::beginFrame() {
  state_.wentDown = false;
  state_.wentUp = false;
  for (const PointerEvent& e : queued_) {
    state_.position = e.position;
    if (e.kind == PointerEvent::Kind::Down) {
      state_.wentDown = true;
      state_.held = true;
    } else if (e.kind == PointerEvent::Kind::Up) {
      state_.wentUp = true;
      state_.held = false;
    }
  }
  queued_.clear();
  back_ = backQueued_;
  backQueued_ = false;
}

}  // namespace fl
