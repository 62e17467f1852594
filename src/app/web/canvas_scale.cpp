#include "app/web/canvas_scale.h"

#include <algorithm>
#include <chrono>

namespace fistlane::web {

void CanvasScale::fix(float scale) {
  adaptive_ = false;
  scale_ = std::clamp(scale, kMin, 1.f);
}

bool CanvasScale::note(double period) {
  if (!adaptive_) return false;
  if (period > 0.5) {  // a hidden tab or a long stall says nothing about the drawing
    count_ = late_ = slow_ = onTime_ = 0;
    return false;
  }
  if (sinceUp_ >= 0) ++sinceUp_;
  if (period > target_ * kLate) ++late_;
  if (period >= target_ * kOnTime) ++slow_;
  if (++count_ < kWindow) return false;
  const int late = late_, slow = slow_;
  count_ = late_ = slow_ = 0;
  if (late >= kLateFrames) {
    onTime_ = 0;
    if (scale_ <= kMin) return false;
    // Late right after a step up: that size does not fit; wait longer before trying it again.
    if (sinceUp_ >= 0 && sinceUp_ <= 3 * kWindow) wait_ = std::min(kLongestWait, wait_ * 2);
    sinceUp_ = -1;
    scale_ = std::max(kMin, scale_ - kStep);
    return true;
  }
  if (late <= 1 && slow < kWindow / 2) {
    onTime_ += kWindow;
    if (onTime_ >= wait_ && scale_ < 1.f) {
      onTime_ = 0;
      sinceUp_ = 0;
      scale_ = std::min(1.f, scale_ + kStep);
      return true;
    }
  } else {
    onTime_ = 0;
  }
  return false;
}

void scaleWidgets(fl::DrawList& list, float s) {
  for (fl::WidgetQuad& q : list.quads)
    for (fl::Vec2& c : q.corners) c *= s;
  // A turn about a pivot in the game's pixels, in the canvas' pixels: S * M * S^-1.
  const glm::mat3 to(s, 0.f, 0.f, 0.f, s, 0.f, 0.f, 0.f, 1.f);
  const glm::mat3 from(1.f / s, 0.f, 0.f, 0.f, 1.f / s, 0.f, 0.f, 0.f, 1.f);
  for (fl::TextDraw& t : list.texts) {
    t.rect.min *= s;
    t.rect.max *= s;
    t.pixelSize *= s;
    t.transform = to * t.transform * from;
  }
  for (fl::Rect& r : list.clips) {
    r.min *= s;
    r.max *= s;
  }
  list.screenSize *= s;
}

namespace {
double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void CanvasGraphics::drawFrame(const fl::DrawList& list) {
  const double begun = nowMs();
  if (scale_ >= 1.f) {
    renderer_->drawFrame(list);
    drawMs_ += nowMs() - begun;
    return;
  }
  scaled_.view = list.view;
  scaled_.screenSize = list.screenSize;
  scaled_.time = list.time;
  scaled_.items = list.items;
  scaled_.meshes = list.meshes;
  scaled_.sprites = list.sprites;
  scaled_.passes = list.passes;
  scaled_.quads = list.quads;
  scaled_.texts = list.texts;
  scaled_.clips = list.clips;
  scaled_.culled = list.culled;
  scaleWidgets(scaled_, scale_);
  renderer_->drawFrame(scaled_);
  drawMs_ += nowMs() - begun;
}

}  // namespace fistlane::web
