// The GLSL ES 3.00 sources of every shader the renderer knows, by name.
#pragma once

#include <vector>

namespace fistlane::gl {

struct ShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};

// The first line of every stage; buildProgram() puts it before each source.
extern const char* const kShaderVersion;

// Material shaders ("lit", "emission", "holo", "unlit") and image-pass shaders ("fog"). Which of
// them are see-through is the engine layer's to say (fl::Shader::seeThrough): the draw list sorts by it.
const std::vector<ShaderSource>& materialShaders();

// Internal programs.
extern const char* const kCopyVertex;    // full-screen triangle from gl_VertexID
extern const char* const kCopyFragment;
extern const char* const kSpriteVertex;  // world-space quads: particles and halos
extern const char* const kSpriteFragment;
extern const char* const kUiVertex;      // widgets in pixels
extern const char* const kUiFragment;
extern const char* const kUiTextFragment;

}  // namespace fistlane::gl
