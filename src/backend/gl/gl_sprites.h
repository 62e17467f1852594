// The built-in widget pictures ("heart", "sound_on", "hand", "frame", ...), drawn in code into one
// RGBA atlas at start-up.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/math.h"

namespace fistlane::gl {

// CPU side: the picture of every sprite, for the atlas and for tests.
struct SpriteSheet {
  static constexpr int kCell = 128;  // a power of two: the atlas's levels go down to a texel a cell
  static constexpr int kColumns = 8;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;            // rows top-down
  std::map<std::string, fl::Vec4> uv;   // u0, v0, u1, v1 in the atlas (v grows with the row)
};
SpriteSheet drawSprites();
std::vector<std::string> spriteNames();
// One sprite's cell, kCell x kCell RGBA rows top-down; empty for an unknown name.
std::vector<uint8_t> drawSprite(const std::string& name);

// The soft disc of the scene's sparks and glows, kSoftDisc texels square (odd: one texel sits on the
// centre), two bytes a texel: red the strength (1 - r)^2 at radius r (0 at the edge), green the share
// of white at the hot core, 0.6 of the strength squared.
constexpr int kSoftDisc = 257;
std::vector<uint8_t> softDiscPixels();
// The share of the disc's radius beyond which a sprite of strength `alpha` changes no pixel: there
// each texel's strength times alpha stays under half a level of 255, so even a white sprite adds
// nothing to the 8-bit picture. 0 when the whole disc adds nothing.
float softDiscReach(float alpha);

class Sprites {
 public:
  ~Sprites();
  void init();  // needs a current context
  void release();
  GLuint texture() const { return tex_; }
  // The atlas rectangle of a sprite, drawn into the atlas on first use (start-up pays only for
  // the sprites a scene shows); false when there is no sprite of that name.
  bool find(const std::string& name, fl::Vec4& uv);

 private:
  static constexpr int kCellLevels = 7;  // 128 >> 7 = 1
  GLuint tex_ = 0;
  int w_ = 0, h_ = 0;
  std::vector<std::string> names_;
  std::map<std::string, fl::Vec4> uv_;  // the sprites drawn so far
};

}  // namespace fistlane::gl
