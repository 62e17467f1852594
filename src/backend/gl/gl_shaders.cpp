// Shader sources: one place for every line of GLSL, shared by window and headless runs.
#include "backend/gl/gl_shaders.h"

#include <string>

namespace fistlane::gl {

namespace {

// What every mesh shader's fragment stage starts with: the varyings of kMeshVertex and the depth
// code that the opaque pass writes into alpha for the image pass.
const char* const kMeshFragmentPrelude = R"(precision highp float;
in float vEye;
uniform float uDepthOut;  // 1: opaque pass, alpha carries the eye depth for the image pass
float depthCode(float alpha) { return uDepthOut > 0.5 ? vEye / (vEye + 40.0) : alpha; }
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in float vLight;
)";

const char* const kMeshVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec3 uCamPos;
uniform vec3 uCamFwd;
uniform vec3 uLightDir;
out float vEye;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out float vLight;  // the hemisphere and key light of the lit cubes: per corner, their faces are flat
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vec3 n = normalize(vNormal);
  vLight = 0.42 + 0.13 * n.y + 0.55 * max(dot(n, uLightDir), 0.0);
  vUv = aUv;
  vEye = dot(w.xyz - uCamPos, uCamFwd);
  gl_Position = uViewProj * w;
}
)";

// Lit cubes: colour x main texture (offset/scale), a hemisphere + key light, a dark outline and a
// bright bevel along the mesh's own 0..1 UV borders (meshes without borders keep UVs at 0.5), and a
// haze toward the sky colour so rows emerge from the distance instead of popping in.
const char* const kLitBody = R"(uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec4 uTexST;
uniform vec3 uHazeColor;
uniform vec2 uHaze;  // start, 1 / (end - start), eye depth
uniform float _BrightnessAmount;
uniform float _EdgeWidth;
out vec4 oColor;
void main() {
  vec4 base = uColor;
#ifdef TEXTURED
  base *= texture(uTex, vUv * uTexST.xy + uTexST.zw);
#endif
  float light = vLight * (1.0 + 0.35 * (_BrightnessAmount - 1.0));
  vec3 c = base.rgb * light;
  // Outlined where the texture's own cells meet, so a photo face laid on part of texture space is
  // framed at its edges like a plain face.
  vec2 f = abs(fract(vUv * uTexST.xy + uTexST.zw) - 0.5);
  float d = 0.5 - max(f.x, f.y);  // distance to the nearest UV border
  float aa = max(fwidth(d), 1e-4);
  float bevel = clamp((_EdgeWidth - d) / aa + 0.5, 0.0, 1.0);
  float line = clamp((_EdgeWidth * 0.4 - d) / aa + 0.5, 0.0, 1.0);
  c = mix(c, min(c * 1.25 + 0.06, vec3(1.0)), bevel * 0.8);
  c *= 1.0 - 0.68 * line;
  float h = clamp((vEye - uHaze.x) * uHaze.y, 0.0, 1.0);
  c = mix(c, uHazeColor, h * h * (3.0 - 2.0 * h));
  oColor = vec4(c, depthCode(base.a));
}
)";

// Glowing fists: mostly self-lit colour, a light rim toward white and a hint of the key light so the
// knuckles still read. The glow around them is the material's (a sprite the draw list adds).
const char* const kEmissionBody = R"(uniform vec4 uColor;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uCamPos - vWorld);
  float facing = max(dot(n, v), 0.0);
  float rim = pow(1.0 - facing, 2.2);
  float diff = max(dot(n, uLightDir), 0.0);
  float hemi = 0.5 + 0.5 * n.y;
  vec3 c = uColor.rgb * (0.36 + 0.5 * diff + 0.24 * hemi);
  c += (uColor.rgb * 0.5 + 0.5) * rim * 0.9;
  float shine = pow(max(dot(reflect(-uLightDir, n), v), 0.0), 24.0);
  c += vec3(0.35) * shine;
  oColor = vec4(min(c, vec3(1.0)), depthCode(uColor.a));
}
)";

// See-through hologram of the one-armed mode: rim-heavy, scan lines rolling upward, overall
// visibility from "_DotProduct" (1: clearly there, 0.25: a faint ghost).
const char* const kHoloBody = R"(uniform vec4 uColor;
uniform vec3 uCamPos;
uniform float uTime;
uniform float _DotProduct;
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uCamPos - vWorld);
  float rim = pow(1.0 - abs(dot(n, v)), 1.6);
  float scan = 0.55 + 0.45 * step(0.5, fract(gl_FragCoord.y * 0.25 - uTime * 2.0));
  float level = clamp(_DotProduct, 0.0, 1.0);
  vec3 c = mix(uColor.rgb, vec3(0.55, 0.95, 1.0), 0.45) + rim * 0.5;
  float a = level * (0.22 + 0.78 * rim) * scan * uColor.a;
  oColor = vec4(min(c, vec3(1.0)), clamp(a, 0.0, 1.0));
}
)";

const char* const kUnlitBody = R"(uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec4 uTexST;
out vec4 oColor;
void main() {
  vec4 c = uColor;
#ifdef TEXTURED
  c *= texture(uTex, vUv * uTexST.xy + uTexST.zw);
#endif
  oColor = vec4(c.rgb, depthCode(c.a));
}
)";

// Depth fog of the camera's image pass. The picture's alpha carries eye depth as z / (z + 40) (the
// sky is 1: infinitely far), which costs one texture read instead of two; sampling a depth texture
// is slow on the CPU rasteriser. The fog amount follows eye depth from _FogMinDistance (none) to
// _FogMaxDistance (full); _FogColor.w is the strength: 0 leaves the picture as it is, 0.5 gives the
// plain depth fog, 1 fills the whole view with the fog colour (the scene fades).
const char* const kFogFragment = R"(precision highp float;
in vec2 vUv;
uniform sampler2D uTex;
uniform float _FogMinDistance;
uniform float _FogMaxDistance;
uniform vec4 _FogColor;
out vec4 oColor;
void main() {
  vec4 s = texture(uTex, vUv);
  float eye = s.a > 0.998 ? 1e9 : 40.0 * s.a / (1.0 - s.a);
  float span = max(_FogMaxDistance - _FogMinDistance, 1e-4);
  float fd = clamp((eye - _FogMinDistance) / span, 0.0, 1.0);
  float w = clamp(_FogColor.w, 0.0, 1.0);
  float a = min(2.0 * w, 1.0) * fd;
  a = mix(a, 1.0, max(2.0 * w - 1.0, 0.0));
  oColor = vec4(mix(s.rgb, _FogColor.rgb, a), s.a);
}
)";

}  // namespace

const char* const kCopyVertex = R"(out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kCopyFragment = R"(precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vec4(texture(uTex, vUv).rgb, 1.0); }
)";

const char* const kSpriteVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vUv;
void main() {
  vColor = aColor;
  vUv = aUv;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// A soft disc with a hot core; alpha-weighted additive so sparks read on light and dark ground. The
// falloff is read from a small picture (red: the disc's strength, green: how far toward white; see
// softDiscPixels) instead of being worked out per pixel: the sprites cover much of the screen.
const char* const kSpriteFragment = R"(precision mediump float;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
  vec2 f = texture(uTex, vUv).rg;
  oColor = vec4(mix(vColor.rgb, vec3(1.0), f.g), f.r * vColor.a);
}
)";

const char* const kUiVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aUvMode;
uniform vec2 uScreen;
out vec4 vColor;
out vec2 vUv;
void main() {
  vColor = aColor;
  vUv = aUvMode.xy;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Widget images: texture (RGBA sprite, RGB photo or the 1x1 white) x colour.
const char* const kUiFragment = R"(precision mediump float;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv) * vColor; }
)";

// Text: distance-field glyphs with a dark outline, so captions stay readable over any part of the
// scene. A program of its own: the images do not pay for its branch.
const char* const kUiTextFragment = R"(precision mediump float;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
  float d = texture(uTex, vUv).r;
  float w = clamp(fwidth(d) * 0.7, 0.004, 0.25);
  float fill = smoothstep(0.5 - w, 0.5 + w, d);
  float edge = smoothstep(0.22 - w, 0.22 + w, d);
  vec3 outline = vColor.rgb * 0.18;
  vec3 c = mix(outline, vColor.rgb, fill);
  oColor = vec4(c, vColor.a * max(fill, edge * 0.85));
}
)";

const char* const kShaderVersion = "#version 300 es\n";

const std::vector<ShaderSource>& materialShaders() {
  // Lit and unlit come twice: with a texture and without, where the rasteriser would otherwise
  // sample the white texel for every pixel of a plain cube.
  static const std::string lit = std::string(kMeshFragmentPrelude) + kLitBody;
  static const std::string litTextured = std::string("#define TEXTURED\n") + lit;
  static const std::string emission = std::string(kMeshFragmentPrelude) + kEmissionBody;
  static const std::string holo = std::string(kMeshFragmentPrelude) + kHoloBody;
  static const std::string unlit = std::string(kMeshFragmentPrelude) + kUnlitBody;
  static const std::string unlitTextured = std::string("#define TEXTURED\n") + unlit;
  static const std::vector<ShaderSource> s = {
      {"lit", kMeshVertex, lit.c_str()},
      {"emission", kMeshVertex, emission.c_str()},
      {"holo", kMeshVertex, holo.c_str()},
      {"unlit", kMeshVertex, unlit.c_str()},
      {"lit textured", kMeshVertex, litTextured.c_str()},
      {"unlit textured", kMeshVertex, unlitTextured.c_str()},
      {"fog", kCopyVertex, kFogFragment},
  };
  return s;
}

}  // namespace fistlane::gl
