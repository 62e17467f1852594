// Widgets of the scenes' on-screen layers, each described by a small definition:
//
//   scenes::text(canvas, {.name = "Title", .anchor = {0.5f, 1.f}, .at = {0.f, -160.f}, .size = {900.f, 160.f}},
//                {.text = "Fistlane", .fontSize = 130});
#pragma once

#include <optional>
#include <string>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace fl {
class Engine;
}

namespace scenes {

// Where a rectangle goes in its parent (canvas units, y up). `anchor` places both anchors at one
// point; `stretch` (when its max is above its min) spreads them instead.
struct WidgetDef {
  std::string name{};
  fl::Vec2 anchor{0.5f};
  fl::Rect stretch{};
  fl::Vec2 pivot{0.5f};
  fl::Vec2 at{0.f};
  fl::Vec2 size{100.f};
  bool active = true;
};

struct TextDef {
  std::string text{};
  int fontSize = 60;
  fl::Color color{1.f};
  fl::Text::Align align = fl::Text::Align::Center;
};

struct ImageDef {
  fl::Color color{1.f};
  std::string sprite{};     // empty: a plain rectangle
  bool raycast = false;     // true: it takes the taps on it
  bool keepAspect = false;
};

inline constexpr fl::Rect kFill{{0.f, 0.f}, {1.f, 1.f}};

fl::Object& widget(fl::Object& parent, const WidgetDef& def);
fl::Text& text(fl::Object& parent, const WidgetDef& def, const TextDef& look);
fl::Image& image(fl::Object& parent, const WidgetDef& def, const ImageDef& look);

// The anchored position that puts a widget anchored at its parent's centre over a world point, as
// the scene's main camera shows it now; nothing when there is no camera or the point is behind it.
std::optional<fl::Vec2> canvasPointOver(fl::Engine& engine, const fl::Object& widget, fl::Vec3 world);

// Readable over anything: a dark rounded plate with the text on it, one object.
fl::Text& platedText(fl::Object& parent, const WidgetDef& def, const TextDef& look, fl::Color plate);

}  // namespace scenes
