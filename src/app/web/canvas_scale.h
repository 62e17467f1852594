// The canvas's backing store follows the frame rate: in the browser every pixel of the canvas is paid
// for again after the game has drawn it (the page's compositing), so a slow frame is cheaper with a
// smaller canvas than with a smaller scene in a full-size one. The game keeps its screen (the canvas'
// CSS size times the pixel ratio) whatever the canvas holds: layout, taps and the journal never see
// the scale; only the drawing is made smaller.
#pragma once

#include <memory>

#include "backend/gl/gl_renderer.h"
#include "platform/draw_list.h"
#include "platform/render.h"

namespace fistlane::web {

// The share of the game's screen the canvas holds, 0.5..1. Fixed, or adaptive: a step down when three
// or more frames of a third of a second came late (a frame later than 1.25 intervals is one the
// display showed twice: three in twenty is a rate near 55 fps; one stall, a collection or a busy tab,
// is no reason), a step up after a stretch of windows with at most one late frame each and most
// frames within 1.1 intervals; a step up that was late at once makes the next try wait twice as long (no see-saw at the edge of what fits).
class CanvasScale {
 public:
  static constexpr float kMin = 0.5f, kStep = 0.125f;
  explicit CanvasScale(double targetSeconds = 1.0 / 60.0) : target_(targetSeconds) {}
  void fix(float scale);
  bool adaptive() const { return adaptive_; }
  float scale() const { return scale_; }
  // The time from the last frame to this one; true when the scale changed.
  bool note(double periodSeconds);

 private:
  static constexpr int kWindow = 20;         // frames counted together
  static constexpr int kLateFrames = 3;      // late frames in a window that make it late
  static constexpr double kLate = 1.25;      // a frame this many intervals long is late
  static constexpr double kOnTime = 1.1;     // and one shorter than this is on time
  static constexpr int kFirstWait = 120;     // frames on time before a step up
  static constexpr int kLongestWait = 1920;
  double target_;
  bool adaptive_ = true;
  float scale_ = 1.f;
  int late_ = 0, slow_ = 0;  // in the window so far: frames late, frames not on time
  int count_ = 0, onTime_ = 0, wait_ = kFirstWait;
  int sinceUp_ = -1;  // frames since the last step up (-1: none pending)
};

// The widgets and text of a list drawn at `scale` of their size: rectangles, corners, clips, glyph
// sizes and the turns about their pivots (the 3D scene needs nothing: its camera keeps its aspect).
void scaleWidgets(fl::DrawList& list, float scale);

// The engine's graphics on the web: the game's screen size, and the renderer drawing into a canvas
// of `scale` of it.
class CanvasGraphics : public fl::Graphics {
 public:
  explicit CanvasGraphics(std::shared_ptr<gl::Renderer> renderer) : renderer_(std::move(renderer)) {}
  void setScreen(fl::Vec2 screen, float scale) {
    screen_ = screen;
    scale_ = scale;
  }
  void drawFrame(const fl::DrawList& list) override;
  fl::Vec2 screenSize() const override { return screen_; }
  // The time spent in the renderer's calls so far, ms.
  double drawMs() const { return drawMs_; }

 private:
  std::shared_ptr<gl::Renderer> renderer_;
  fl::Vec2 screen_{540.f, 960.f};
  float scale_ = 1.f;
  double drawMs_ = 0.0;
  fl::DrawList scaled_;  // this frame's list at the canvas' size (kept: its vectors keep their room)
};

}  // namespace fistlane::web
