// Builders for the local services' screens.
#include "services/local/overlay.h"

namespace fistlane::overlay {

namespace {
// Creates the child and gives it a UiRect filled from `at`; image(), text() and button() all start
// here and then add their own components to the object.
fl::Object& rect(fl::Object& parent, const std::string& name, const Place& at) {
  fl::Object& o = parent.scene().create(name, &parent);
  auto& r = o.add<fl::UiRect>();
  r.anchorMin = at.anchorMin;
  r.anchorMax = at.anchorMax;
  r.pivot = at.pivot;
  r.anchoredPosition = at.pos;
  // The size counts from the anchors: with both on one point, as in centred(), it is the full
  // size, while fill() spreads them over the parent and adds 0 to that.
  r.sizeDelta = at.size;
  return o;
}

// Icons keep their shape; the rounded box is a panel and stretches to its rectangle.
bool keepsAspect(const std::string& sprite) { return !sprite.empty() && sprite != "rounded"; }
}  // namespace

fl::Object& canvas(fl::Scene& scene, const std::string& name, int sortOrder) {
  fl::Object& o = scene.create(name);
  o.add<fl::Canvas>().sortOrder = sortOrder;
  auto& s = o.add<fl::CanvasScaler>();
  s.referenceResolution = {1080.f, 1920.f};
  s.matchWidthOrHeight = 0.5f;  // a desktop window of any shape keeps the whole screen in view
  return o;
}

fl::Object& image(fl::Object& parent, const std::string& name, const Place& at, fl::Color color,
                  const std::string& sprite, bool raycast) {
  fl::Object& o = rect(parent, name, at);
  auto& im = o.add<fl::Image>();
  im.color = color;
  im.sprite = sprite;
  im.raycastTarget = raycast;
  im.preserveAspect = keepsAspect(sprite);
  return o;
}

fl::Object& text(fl::Object& parent, const std::string& name, const Place& at, const std::string& str, int fontSize,
                 fl::Color color, fl::Text::Align align) {
  fl::Object& o = rect(parent, name, at);
  auto& t = o.add<fl::Text>();
  t.text = str;
  t.fontSize = fontSize;
  t.color = color;
  t.align = align;
  return o;
}

// The callback is moved into the Button and may run for as long as the widget lives, so whatever
// it captures has to last that long. Unlike image(), this leaves raycastTarget at its default.
fl::Object& button(fl::Object& parent, const std::string& name, const Place& at, fl::Color color,
                   const std::string& sprite, std::function<void()> onClick, const std::string& label, int fontSize) {
  fl::Object& o = rect(parent, name, at);
  auto& im = o.add<fl::Image>();
  im.color = color;
  im.sprite = sprite;
  im.preserveAspect = keepsAspect(sprite);
  o.add<fl::Button>().onClick = std::move(onClick);
  // The label is a child stretched over the whole button, white whatever `color` is; an empty
  // string creates no child.
  if (!label.empty()) text(o, "Label", fill(), label, fontSize, fl::whiteColor);
  return o;
}

// A widget without a UiRect gives (0, 0), which a caller cannot tell from a real corner position.
fl::Vec2 screenCentre(const fl::Object& widget) {
  const auto* r = widget.get<fl::UiRect>();
  return r ? r->screenRect.center() : fl::Vec2(0.f);
}

}  // namespace fistlane::overlay
