// On-screen widgets: a retained layer of rectangles under a canvas with a scaler, drawn over the scene.
//
// A widget is an object under a Canvas object with a UiRect; Text, Image, Slider, ... hang beside it.
// Rectangles are laid out in canvas units (the scaler maps them to pixels), relative to the parent's
// rectangle: anchors in 0..1 of the parent, pivot in 0..1 of itself, y up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/texture.h"

namespace fl {

struct Rect {
  Vec2 min{0.f}, max{0.f};  // pixels, y up
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// The root of a widget layer.
class Canvas final : public ComponentOf<Canvas> {
 public:
  int sortOrder = 0;
};

// Maps canvas units to pixels: scale = lerp(log2 of width ratio, of height ratio, match) as a power of 2.
class CanvasScaler final : public ComponentOf<CanvasScaler> {
 public:
  Vec2 referenceResolution{1080.f, 1920.f};
  float matchWidthOrHeight = 0.f;  // 0 = width, 1 = height
  float scaleFor(Vec2 screenSize) const;
};

class UiRect final : public ComponentOf<UiRect> {
 public:
  Vec2 anchorMin{0.5f}, anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 anchoredPosition{0.f};
  Vec2 sizeDelta{100.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};  // about the pivot; read and set as Euler angles
  Vec2 scale{1.f};

  // The rectangle's own size in canvas units, given its parent's size.
  Vec2 size(Vec2 parentSize) const { return (anchorMax - anchorMin) * parentSize + sizeDelta; }
  // Set width and height keeping the anchors (sizeDelta adjusted).
  void setSize(Vec2 size, Vec2 parentSize) { sizeDelta = size - (anchorMax - anchorMin) * parentSize; }

  Rect screenRect;  // laid out in pixels by the engine each frame (unrotated)
};

class Text final : public ComponentOf<Text> {
 public:
  enum class Align { Left, Center, Right };
  std::string text;
  int fontSize = 32;  // canvas units
  Color color{1.f};
  Align align = Align::Center;
  bool bold = true;
};

// A sprite or texture with a tint. `texture` empty draws a plain rectangle in `color`.
class Image final : public ComponentOf<Image> {
 public:
  TextureRef texture;
  std::string sprite;  // a named built-in picture ("heart", "sound_on", ...), when no texture
  Color color{1.f};
  bool raycastTarget = true;
  bool preserveAspect = false;
};

// Lays out the children's rectangles in rows from the top left.
class GridLayout final : public ComponentOf<GridLayout> {
 public:
  Vec2 cellSize{100.f};
  Vec2 spacing{0.f};
  float paddingLeft = 0.f, paddingRight = 0.f, paddingTop = 0.f, paddingBottom = 0.f;
  int columns = 0;  // 0: as many as fit the width
};

class Slider final : public ComponentOf<Slider> {
 public:
  float minValue = 0.f, maxValue = 1.f;
  float value() const { return value_; }
  // Clamps; the change notification runs when the value changes.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  std::function<void(float)> onValueChanged;

 private:
  float value_ = 0.f;
};

class Button final : public ComponentOf<Button> {
 public:
  std::function<void()> onClick;
  bool interactable = true;
};

// A viewport whose first child (the content) is dragged vertically by the pointer.
class ScrollView final : public ComponentOf<ScrollView> {
 public:
  float position = 0.f;  // canvas units scrolled from the top
  bool vertical = true;
};

// Widget layout and the event system: the engine lays out every canvas each frame and routes pointer
// presses and releases to buttons, sliders and scroll views.
class Ui {
 public:
  virtual ~Ui() = default;
  // Widgets under a screen point (pixels, y up), front to back, raycast targets only.
  virtual std::vector<Object*> cast(Vec2 screenPoint) = 0;
  // Whether the pointer pressed this frame went down on a widget (game input may ignore it).
  virtual bool pointerOverWidget() const = 0;
  virtual void layout(Scene& scene, Vec2 screenSize) = 0;
  // Size of the parent rectangle of a widget, canvas units.
  virtual Vec2 parentSize(const Object& widget) const = 0;
  // The active widgets (objects with a UiRect under a canvas) of the last layout in drawing order,
  // back to front: canvases by sortOrder (then creation order), each in tree order, parents before
  // their children, earlier siblings before later ones. For the renderer.
  virtual const std::vector<Object*>& drawOrder() const {
    static const std::vector<Object*> none;
    return none;
  }
};

}  // namespace fl
