// The cropper's drag and the slider knob.
#include "menu/cropper_widgets.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/ui.h"

namespace {
// Climbs from `o` through its parents, so `area` itself counts and a null `o` gives false.
bool isUnder(const fl::Object* o, const fl::Object& area) {
  for (; o; o = o->parent())
    if (o == &area) return true;
  return false;
}

// The nearest scaler at or above `o` decides; without one, a pixel counts as one canvas unit.
float canvasScale(const fl::Object& o, fl::Vec2 screen) {
  for (const fl::Object* p = &o; p; p = p->parent())
    if (const auto* sc = p->get<fl::CanvasScaler>()) return sc->scaleFor(screen);
  return 1.f;
}
}  // namespace

void CropDrag::visitFields(fl::FieldVisitor& v) { v.field("content", content); }

void CropDrag::frameTick() {
  fl::Engine& e = engine();
  const fl::PointerState& ptr = e.input().pointer();
  if (ptr.wentDown) {
    const std::vector<fl::Object*> hits = e.ui().cast(ptr.position);
    // Only the front hit counts, so a widget covering the area keeps the press.
    dragging_ = !hits.empty() && isUnder(hits.front(), object());
    last_ = ptr.position;
  }
  // The release frame still moves the content, so its last stretch is not lost.
  if (dragging_ && (ptr.held || ptr.wentUp)) {
    // At scale 2, a 10 pixel move shifts the content 5 units.
    if (auto* r = content ? content->get<fl::UiRect>() : nullptr)
      r->anchoredPosition += (ptr.position - last_) / canvasScale(object(), e.screenSize());
    last_ = ptr.position;
  }
  if (!ptr.held) dragging_ = false;
}

void SliderKnob::frameTick() {
  const fl::Object* track = object().parent();
  const auto* s = track ? track->get<fl::Slider>() : nullptr;
  auto* r = object().get<fl::UiRect>();
  if (!s || !r) return;
  const float span = s->maxValue - s->minValue;
  // Value 3 in a range of 1 to 5 gives 0.5; an empty range gives 0 instead of dividing by zero.
  const float f = span != 0.f ? std::clamp((s->value() - s->minValue) / span, 0.f, 1.f) : 0.f;
  r->anchorMin.x = r->anchorMax.x = f;
}
