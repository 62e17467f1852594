// Engine-internal: widget layout and the pointer's routing to buttons, sliders and scroll views.
#pragma once

#include <vector>

#include "platform/input.h"
#include "platform/ui.h"

namespace fl {

class Engine;

class UiSystem : public Ui {
 public:
  explicit UiSystem(Engine& e) : engine_(e) {}
  std::vector<Object*> cast(Vec2 screenPoint) override;
  bool pointerOverWidget() const override { return overWidget_; }
  void layout(Scene& scene, Vec2 screenSize) override;
  Vec2 parentSize(const Object& widget) const override;
  const std::vector<Object*>& drawOrder() const override { return order_; }

  // Frame step 1: press, drag and release of the primary pointer, against a fresh layout.
  void handlePointer(Scene& scene, const PointerState& pointer, Vec2 screenSize);
  void reset();

  // How far (pixels) a press inside a scroll view may move before it scrolls instead of clicking.
  static constexpr float kDragThreshold = 10.f;

 private:
  struct Frame {
    Vec2 origin{0.f};  // screen position of the rectangle's min corner
    Vec2 scale{1.f};   // pixels per canvas unit
  };
  void layoutChildren(Object& parent, const Frame& frame, Vec2 parentSize);
  std::vector<Object*> hitsAt(Vec2 p) const;
  Vec2 sizeOf(const Object& o) const;
  float canvasScaleOf(const Object& o) const;
  void setSliderFrom(Slider& s, Vec2 p);

  Engine& engine_;
  Vec2 screen_{0.f};
  std::vector<Object*> order_;
  bool overWidget_ = false;
  // The press in progress (weak: the widgets may go away meanwhile).
  ObjectRef pressedButton_, slider_, scroll_;
  Vec2 pressPos_{0.f}, lastPos_{0.f};
  bool dragging_ = false;
};

}  // namespace fl
