// Small builders for the local services' own screens: a canvas over the whole scene, panels, texts
// and buttons, laid out in the canvas units of a 1080 x 1920 portrait screen.
#pragma once

#include <functional>
#include <string>

#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace fistlane::overlay {

// Above the game's own canvases (which use small sort orders).
inline constexpr int kScreenOrder = 800;   // leaderboard, gallery
inline constexpr int kPromptOrder = 850;   // permission prompt
inline constexpr int kBannerOrder = 900;
inline constexpr int kAdvertOrder = 1000;  // full-screen adverts cover everything

// Where a rectangle goes inside its parent (canvas units, y up).
struct Place {
  fl::Vec2 anchorMin{0.5f}, anchorMax{0.5f};
  fl::Vec2 pivot{0.5f};
  fl::Vec2 pos{0.f};
  fl::Vec2 size{100.f};
};
inline Place fill() { return Place{.anchorMin = {0.f, 0.f}, .anchorMax = {1.f, 1.f}, .size = {0.f, 0.f}}; }
inline Place centred(fl::Vec2 pos, fl::Vec2 size) { return Place{.pos = pos, .size = size}; }
inline Place topRight(fl::Vec2 inset, fl::Vec2 size) {
  return Place{.anchorMin = {1.f, 1.f}, .anchorMax = {1.f, 1.f}, .pivot = {1.f, 1.f}, .pos = -inset, .size = size};
}

// Colours of the local screens, from the game's palette.
inline constexpr fl::Color shadeColor{0.02f, 0.03f, 0.08f, 0.94f};
inline constexpr fl::Color panelColor{0.10f, 0.12f, 0.22f, 1.f};
inline constexpr fl::Color tileColor{0.18f, 0.20f, 0.32f, 1.f};
inline constexpr fl::Color dimColor{0.65f, 0.68f, 0.78f, 1.f};

// A top-level canvas in `scene` with its scaler; widgets go under it.
fl::Object& canvas(fl::Scene& scene, const std::string& name, int sortOrder);
// A rectangle with an image (plain colour when sprite is empty). raycast: it swallows taps.
fl::Object& image(fl::Object& parent, const std::string& name, const Place& at, fl::Color color,
                  const std::string& sprite = "", bool raycast = false);
fl::Object& text(fl::Object& parent, const std::string& name, const Place& at, const std::string& str, int fontSize,
                 fl::Color color, fl::Text::Align align = fl::Text::Align::Center);
// A tappable rectangle; its picture is a sprite (or a plain panel) and an optional label on top.
fl::Object& button(fl::Object& parent, const std::string& name, const Place& at, fl::Color color,
                   const std::string& sprite, std::function<void()> onClick, const std::string& label = "",
                   int fontSize = 48);

// The centre of a widget on the screen as last laid out (pixels, y up): where a tap would hit it.
fl::Vec2 screenCentre(const fl::Object& widget);

}  // namespace fistlane::overlay
