// Program compile and link with readable errors, and the material-to-uniform binding.
#include "backend/gl/gl_program.h"

#include "backend/gl/gl_shaders.h"

#include <glm/gtc/type_ptr.hpp>

namespace fistlane::gl {

namespace {
// Returns a shader the caller must delete, or 0 after appending the stage and its log to the error
// text.
GLuint compile(GLenum type, const char* src, std::string& error) {
  GLuint s = glCreateShader(type);
  // The version string goes first because GLSL accepts nothing but comments and blanks ahead of
  // #version.
  const char* parts[2] = {kShaderVersion, src};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    error += (type == GL_VERTEX_SHADER ? "vertex: " : "fragment: ");
    error += log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

// Walks the lists buildProgram filled rather than the material's maps, so properties the program
// lacks are passed over. Defaults are sent too, since a uniform keeps its last value and would
// otherwise carry over from the material drawn before. A null material gets defaults throughout.
void Program::applyProperties(const fl::Material* m) const {
  for (const auto& p : floats) {
    float v = p.def;
    if (m) {
      auto it = m->floats.find(p.name);
      if (it != m->floats.end()) v = it->second;
    }
    glUniform1f(p.loc, v);
  }
  for (const auto& p : vectors) {
    fl::Vec4 v = p.def;
    if (m) {
      auto it = m->vectors.find(p.name);
      if (it != m->vectors.end()) v = it->second;
    }
    glUniform4fv(p.loc, 1, glm::value_ptr(v));
  }
}

Program buildProgram(const std::string& name, const char* vs, const char* fs, std::string& error) {
  Program p;
  p.name = name;
  GLuint v = compile(GL_VERTEX_SHADER, vs, error);
  // A failed vertex stage skips this one, so in the branch below only the vertex shader can be
  // left to delete.
  GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs, error) : 0;
  if (!v || !f) {
    if (v) glDeleteShader(v);
    error = name + ": " + error;
    return p;
  }
  GLuint id = glCreateProgram();
  glAttachShader(id, v);
  glAttachShader(id, f);
  // Bindings take effect only at the next link, so they come before it. The numbers must match the
  // attribute pointers set up for the vertex arrays.
  glBindAttribLocation(id, 0, "aPos");
  glBindAttribLocation(id, 1, "aNormal");
  glBindAttribLocation(id, 2, "aUv");
  glLinkProgram(id);
  // While attached, the shaders are only marked for deletion; they go when the program does.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(id, sizeof log - 1, nullptr, log);
    error = name + ": link: " + log;
    glDeleteProgram(id);
    return p;
  }
  // Set only after a successful link, so an id of 0 tells callers that the build failed.
  p.id = id;
  // A uniform the program does not use gives -1, which the glUniform calls ignore, so callers can
  // set the same ones on any program.
  auto loc = [&](const char* u) { return glGetUniformLocation(id, u); };
  p.uViewProj = loc("uViewProj");
  p.uModel = loc("uModel");
  p.uNormalMat = loc("uNormalMat");
  p.uColor = loc("uColor");
  p.uTex = loc("uTex");
  p.uTexST = loc("uTexST");
  p.uCamPos = loc("uCamPos");
  p.uLightDir = loc("uLightDir");
  p.uHazeColor = loc("uHazeColor");
  p.uHaze = loc("uHaze");
  p.uTime = loc("uTime");
  p.uDepthOut = loc("uDepthOut");
  // Material properties are plain uniforms named like the property; the defaults are what a
  // material that never set the property gets.
  struct F { const char* n; float d; };
  struct V { const char* n; fl::Vec4 d; };
  for (F f2 : {F{"_BrightnessAmount", 1.f}, F{"_DotProduct", 1.f}, F{"_FogMinDistance", 1.f},
               F{"_FogMaxDistance", 1.f}, F{"_EdgeWidth", 0.045f}}) {
    GLint l = loc(f2.n);
    // Keeps only the properties this program uses; without _FogColor, for example, the vector list
    // stays empty.
    if (l >= 0) p.floats.push_back({f2.n, l, f2.d});
  }
  for (V v2 : {V{"_FogColor", fl::Vec4(0.f)}}) {
    GLint l = loc(v2.n);
    if (l >= 0) p.vectors.push_back({v2.n, l, v2.d});
  }
  return p;
}

}  // namespace fistlane::gl
