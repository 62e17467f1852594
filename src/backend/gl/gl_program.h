// Compiling GLSL ES 3.00 programs and binding material properties to uniforms of the same name.
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "platform/render.h"

namespace fistlane::gl {

// A linked program with the uniform locations the renderer sets on every draw.
struct Program {
  GLuint id = 0;
  bool failed = false;  // did not compile or link: not tried again
  std::string name;
  // Material properties by name ("_BrightnessAmount", "_FogColor", ...) with their defaults.
  struct FloatParam { std::string name; GLint loc; float def; };
  struct VectorParam { std::string name; GLint loc; fl::Vec4 def; };
  std::vector<FloatParam> floats;
  std::vector<VectorParam> vectors;
  GLint uViewProj = -1, uModel = -1, uNormalMat = -1, uColor = -1, uTex = -1, uTexST = -1,
        uCamPos = -1, uLightDir = -1, uHazeColor = -1, uHaze = -1, uTime = -1, uDepthOut = -1;

  // Sets every known material property (or its default) on the bound program.
  void applyProperties(const fl::Material* m) const;
};

// Compiles and links; on failure returns a program with id 0 and the log in `error`.
Program buildProgram(const std::string& name, const char* vertexSrc, const char* fragmentSrc,
                     std::string& error);

}  // namespace fistlane::gl
