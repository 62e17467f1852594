// The window's adaptive scene scale: which share of the screen's size (1, 7/8, ... 1/2) the 3D
// scene is drawn at, chosen from the frames' periods. No GL: the renderer feeds it and reads it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fistlane::gl {

class SceneScaleController {
 public:
  static constexpr int kLevels = 5;           // 1, 0.875, 0.75, 0.625, 0.5
  static constexpr float kStep = 0.125f;
  static constexpr float kMinScale = 1.f - kStep * float(kLevels - 1);
  static constexpr int kWindow = 20;          // frames per verdict (a third of a second at 60 Hz)
  static constexpr double kLate = 1.2;        // a window's median past this many intervals: late
  static constexpr double kOnTime = 1.08;     // under this many: on time
  static constexpr double kSameCost = 0.05;   // costs this close count as equal: the sharper wins
  static constexpr int kRiseAfter = 9;        // on-time windows (three seconds) before a sharper try

  explicit SceneScaleController(double targetSeconds = 1.0 / 60.0) { reset(targetSeconds); }
  void reset(double targetSeconds);  // forgets every cost, back to scale 1
  // One frame's period (the time since the frame before); a pause (over half a second) is no
  // verdict either way and starts the window afresh.
  void note(double seconds);
  float scale() const { return 1.f - kStep * float(level_); }
  int level() const { return level_; }
  // The median period last measured at a level, seconds; 0 while never measured.
  double cost(int level) const { return cost_[std::size_t(level)]; }

 private:
  void moveTo(int level);
  int cheapest() const;  // of the measured levels; within kSameCost of the cheapest, the sharpest

  double target_ = 1.0 / 60.0;
  int level_ = 0;
  std::array<double, kLevels> cost_{};
  // The cost at the level below when a try one step sharper came out late: tried again only once
  // the frame has become clearly cheaper than that (the scene lighter), so a steady scene never
  // swings between the two.
  std::array<double, kLevels> failedFrom_{};
  bool trying_ = false;  // the current level is a try one step sharper than the last one
  int onTimeWindows_ = 0;
  int skip_ = 0;  // frames after a change of scale that pay for the new pictures: not counted
  std::vector<double> window_;
};

}  // namespace fistlane::gl
