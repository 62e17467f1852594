// The GLSL ES 3.00 sources of every shader the renderer knows, by name.
#pragma once

#include <vector>

namespace fistlane::gl {

struct ShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
  bool blended;   // see-through: drawn after the opaque pass
  bool emissive;  // glows: a halo sprite is drawn behind it
};

// Material shaders ("lit", "emission", "holo", "unlit") and image-pass shaders ("fog").
const std::vector<ShaderSource>& materialShaders();

// Internal programs.
extern const char* const kCopyVertex;    // full-screen triangle from gl_VertexID
extern const char* const kCopyFragment;
extern const char* const kSpriteVertex;  // world-space quads: particles and halos
extern const char* const kSpriteFragment;
extern const char* const kUiVertex;      // widgets in pixels
extern const char* const kUiFragment;

}  // namespace fistlane::gl
