// The widget builders of the scenes' on-screen layers.
#include "scenes/widgets.h"

#include "platform/engine.h"
#include "platform/render.h"

namespace scenes {

// Builds the bare rectangle that text() and image() then put their component on. The object is
// created in the parent's own scene, as a child of that parent.
fl::Object& widget(fl::Object& parent, const WidgetDef& def) {
  fl::Object& o = parent.scene().create(def.name, &parent);
  auto& r = o.add<fl::UiRect>();
  // A stretch wider on either axis is enough, and then def.anchor is ignored: kFill (0,0 to 1,1)
  // pins the anchors to opposite corners of the parent. With no spread, both anchors fall on the
  // one point def.anchor.
  const bool stretched = def.stretch.max.x > def.stretch.min.x || def.stretch.max.y > def.stretch.min.y;
  r.anchorMin = stretched ? def.stretch.min : def.anchor;
  r.anchorMax = stretched ? def.stretch.max : def.anchor;
  r.pivot = def.pivot;
  r.anchoredPosition = def.at;
  r.sizeDelta = def.size;
  if (!def.active) o.setActive(false);
  return o;
}

namespace {
fl::Text& addText(fl::Object& o, const TextDef& look) {
  auto& t = o.add<fl::Text>();
  t.text = look.text;
  t.fontSize = look.fontSize;
  t.color = look.color;
  t.align = look.align;
  return t;
}
}  // namespace

fl::Text& text(fl::Object& parent, const WidgetDef& def, const TextDef& look) { return addText(widget(parent, def), look); }

fl::Image& image(fl::Object& parent, const WidgetDef& def, const ImageDef& look) {
  auto& im = widget(parent, def).add<fl::Image>();
  im.color = look.color;
  im.sprite = look.sprite;
  im.raycastTarget = look.raycast;
  im.preserveAspect = look.keepAspect;
  return im;
}

fl::Text& platedText(fl::Object& parent, const WidgetDef& def, const TextDef& look, fl::Color plate) {
  // The text is drawn over the object's own plate.
  return addText(image(parent, def, {.color = plate, .sprite = "rounded"}).object(), look);
}

std::optional<fl::Vec2> canvasPointOver(fl::Engine& engine, const fl::Object& widget, fl::Vec3 world) {
  const fl::Camera* cam = engine.hasSceneLoaded() ? engine.scene().mainCamera() : nullptr;
  if (!cam || !widget.parent()) return std::nullopt;
  const fl::Vec4 clip = cam->viewProjection(engine.screenSize()) * fl::Vec4(world, 1.f);
  // At or behind the camera's plane w is zero or negative, and the division below would blow up or
  // mirror the point.
  if (clip.w <= 1e-6f) return std::nullopt;
  const fl::Vec2 ndc(clip.x / clip.w, clip.y / clip.w);
  // The divided coordinates run from -1 to 1, so half of them times the parent's size is an offset
  // from its centre: (0.5, -1) in a 1000 by 800 parent gives (250, -400).
  return ndc * 0.5f * engine.ui().parentSize(widget);
}

}  // namespace scenes
