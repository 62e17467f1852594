// The adaptive scene scale. Fewer pixels are not always cheaper: on the CPU rasteriser a reduced
// scene pays for its stretch onto the screen, and at 1080 x 1920 on two cores scale 1 cost about
// what 0.5 did while 7/8 and 3/4 cost more. Stepping down while late and up while on time so ended
// at 0.5, a softer picture for no time gained. So each level's cost is measured (the median period
// of a window of frames drawn there) and a late frame rate moves to the cheapest level measured,
// the sharper of two that cost the same, after the levels below have been tried once.
#include "backend/gl/scene_scale.h"

#include <algorithm>

namespace fistlane::gl {

void SceneScaleController::reset(double targetSeconds) {
  target_ = targetSeconds > 0.0 ? targetSeconds : 1.0 / 60.0;
  level_ = 0;
  cost_.fill(0.0);
  failedFrom_.fill(0.0);
  trying_ = false;
  onTimeWindows_ = 0;
  skip_ = 0;
  window_.clear();
}

void SceneScaleController::moveTo(int level) {
  if (level == level_) return;
  level_ = level;
  onTimeWindows_ = 0;
  skip_ = 2;
  window_.clear();
}

int SceneScaleController::cheapest() const {
  double least = 0.0;
  for (double c : cost_)
    if (c > 0.0 && (least == 0.0 || c < least)) least = c;
  for (int l = 0; l < kLevels; ++l)
    if (cost_[std::size_t(l)] > 0.0 && cost_[std::size_t(l)] <= least * (1.0 + kSameCost)) return l;
  return level_;
}

void SceneScaleController::note(double period) {
  if (period > 0.5) {  // a dragged window, a hidden tab: says nothing about the drawing
    window_.clear();
    return;
  }
  if (skip_ > 0) {
    --skip_;
    return;
  }
  window_.push_back(period);
  if (int(window_.size()) < kWindow) return;
  std::nth_element(window_.begin(), window_.begin() + kWindow / 2, window_.end());
  const double m = window_[std::size_t(kWindow / 2)];
  window_.clear();
  const std::size_t here = std::size_t(level_);
  cost_[here] = m;

  if (m > target_ * kLate) {
    onTimeWindows_ = 0;
    if (trying_) {  // the sharper level does not hold: back, and remember from what cost it failed
      trying_ = false;
      failedFrom_[here] = cost_[here + 1];
      moveTo(level_ + 1);
      return;
    }
    // Downward while a level below has not been measured; then the cheapest. A blurrier level
    // has to be clearly cheaper than this one: costs within the spread do not swing the scale.
    for (int l = level_ + 1; l < kLevels; ++l)
      if (cost_[std::size_t(l)] == 0.0) {
        moveTo(level_ + 1);
        return;
      }
    const int best = cheapest();
    if (best < level_ || cost_[std::size_t(best)] < m * (1.0 - kSameCost)) moveTo(best);
    return;
  }
  trying_ = false;
  if (m >= target_ * kOnTime) {
    onTimeWindows_ = 0;
    return;
  }
  if (++onTimeWindows_ < kRiseAfter || level_ == 0) return;
  // On time for three seconds: one step sharper, unless that step failed from a cost like this one.
  const double failed = failedFrom_[here - 1];
  if (failed > 0.0 && m > failed * 0.9) return;
  failedFrom_[here - 1] = 0.0;
  trying_ = true;
  moveTo(level_ - 1);
}

}  // namespace fistlane::gl
