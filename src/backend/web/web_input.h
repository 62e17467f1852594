// Touch and mouse on the page's canvas, folded into the engine's one primary pointer.
#pragma once

#include <functional>

#include "platform/input.h"

namespace fistlane::web {

// The first finger down is the pointer until it lifts (other fingers are ignored); the mouse is the
// pointer when no finger is down. Positions are the game's screen pixels (the canvas' CSS size times
// the pixel ratio, whatever its backing store holds) with y growing upward.
class PointerRouter {
 public:
  // Registers the callbacks on "#canvas" (window-level touch listeners are passive in Chrome, so
  // their preventDefault - no scrolling, no zoom, no synthetic mouse events - would be ignored).
  // `sink` receives each event; `gesture` runs inside every press and release, while the browser
  // still counts it as a user gesture (the audio context may only resume there).
  void attach(std::function<void(const fl::PointerEvent&)> sink, std::function<void()> gesture);

  // A point of the page's viewport (clientX/Y, CSS pixels) to the game's screen pixels, y up.
  static fl::Vec2 toPixels(double clientX, double clientY);
  // The game's screen in pixels; until it is set, the canvas' backing store.
  static void setScreen(fl::Vec2 screen);
  // The canvas' top left corner in the viewport, CSS pixels (y down).
  static fl::Vec2 canvasOrigin();

  // Event entry points of the callbacks, with viewport positions (clientX/Y).
  void touch(int type, int id, double x, double y);  // type: 0 start, 1 move, 2 end, 3 cancel
  void mouse(int type, double x, double y);          // type: 0 down, 1 move, 2 up

  bool fingerDown() const { return fingerDown_; }

 private:
  void emit(fl::PointerEvent::Kind k, double x, double y);
  std::function<void(const fl::PointerEvent&)> sink_;
  std::function<void()> gesture_;
  bool fingerDown_ = false;
  int finger_ = -1;
  bool mouseDown_ = false;
};

}  // namespace fistlane::web
