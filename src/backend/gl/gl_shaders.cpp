// Shader sources: one place for every line of GLSL, shared by window and headless runs.
#include "backend/gl/gl_shaders.h"

#include <string>

namespace fistlane::gl {

namespace {

// The mesh programs. On the CPU rasteriser a fragment shader reads a uniform lane by lane (a
// bounds-checked gather for every use), which cost the lit cubes and the road more than their
// arithmetic, so the vertex stage reads what is constant over a draw once per corner and hands it
// on as flat inputs, and works out what is linear over a face (the texture's offset and scale
// applied) for the rasteriser to interpolate. Eye depth is 1 / gl_FragCoord.w (the camera's clip w
// is the depth along its forward axis), which the rasteriser has at hand for its perspective
// interpolation anyway: no input of its own. Each material's kind is a define: LIT, EMISSION, HOLO
// or UNLIT (and TEXTURED).
const char* const kMeshVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec3 uCamPos;
uniform vec4 uColor;
uniform float uDepthOut;  // 1: opaque pass, alpha carries the eye depth for the image pass
flat out vec4 fColor;
flat out vec2 fDepth;  // see depthCode()
#if defined(LIT) || defined(UNLIT)
uniform vec4 uTexST;
out vec2 vUv;  // with the texture's scale and offset
#endif
#ifdef LIT
uniform vec3 uLightDir;
uniform vec3 uHazeColor;
uniform vec2 uHaze;  // start, 1 / (end - start), in eye depth
uniform float _BrightnessAmount;
uniform float _EdgeWidth;
flat out vec4 fHazeEdge;  // the sky colour, the bevel's width
flat out vec2 fHaze;  // the haze's start and 1 / (end - start), in eye depth
#ifdef TEXTURED
flat out float vLight;  // the hemisphere and key light: the lit meshes' faces are flat, one value a face
#else
// Without a texture the lit colour is the same all over a face, and so is the bevel's brighter one:
// both worked out here, the pixel only blends between them.
flat out vec3 fLit;
flat out vec3 fBevel;  // the bevel's colour less the face's
#endif
#endif
#if defined(EMISSION) || defined(HOLO)
out vec3 vWorld;
out vec3 vNormal;
flat out vec3 fCamPos;
#endif
#ifdef EMISSION
uniform vec3 uLightDir;
flat out vec3 fLightDir;
#endif
#ifdef HOLO
uniform float uTime;
uniform float _DotProduct;
flat out vec2 fTimeLevel;
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  fColor = uColor;
  fDepth = uDepthOut > 0.5 ? vec2(1.0, 40.0) : vec2(1.0 / max(uColor.a, 1e-6), 0.0);
#if defined(LIT) || defined(UNLIT)
  vUv = aUv * uTexST.xy + uTexST.zw;
#endif
#ifdef LIT
  vec3 n = normalize(uNormalMat * aNormal);
  float light = (0.42 + 0.13 * n.y + 0.55 * max(dot(n, uLightDir), 0.0)) * (1.0 + 0.35 * (_BrightnessAmount - 1.0));
#ifdef TEXTURED
  vLight = light;
#else
  fLit = uColor.rgb * light;
  fBevel = (min(fLit * 1.25 + 0.06, vec3(1.0)) - fLit) * 0.8;
#endif
  fHaze = uHaze;
  fHazeEdge = vec4(uHazeColor, _EdgeWidth);
#endif
#if defined(EMISSION) || defined(HOLO)
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  fCamPos = uCamPos;
#endif
#ifdef EMISSION
  fLightDir = uLightDir;
#endif
#ifdef HOLO
  fTimeLevel = vec2(uTime, clamp(_DotProduct, 0.0, 1.0));
#endif
  gl_Position = uViewProj * w;
}
)";

// What every mesh shader's fragment stage starts with: the inputs of kMeshVertex and the depth
// code that the opaque pass writes into alpha for the image pass.
const char* const kMeshFragmentPrelude = R"(precision highp float;
flat in vec4 fColor;
flat in vec2 fDepth;
// Alpha as 1 / (x + y gl_FragCoord.w), where gl_FragCoord.w is 1 / eye depth: in the opaque pass
// (1, 40), the depth code z / (z + 40); see-through, (1 / alpha, 0), the colour's own alpha. One
// division and no choice per pixel; with a texture its alpha takes the place of the colour's.
float depthCode() { return 1.0 / (fDepth.x + fDepth.y * gl_FragCoord.w); }
#ifdef TEXTURED
float depthCode(float alpha) { return fDepth.y > 0.0 ? depthCode() : alpha; }
#endif
#if defined(LIT) || defined(UNLIT)
in vec2 vUv;
#endif
#ifdef LIT
flat in vec4 fHazeEdge;
flat in vec2 fHaze;
#ifdef TEXTURED
flat in float vLight;
#else
flat in vec3 fLit;
flat in vec3 fBevel;
#endif
#endif
#if defined(EMISSION) || defined(HOLO)
in vec3 vWorld;
in vec3 vNormal;
flat in vec3 fCamPos;
#endif
#ifdef EMISSION
flat in vec3 fLightDir;
#endif
#ifdef HOLO
flat in vec2 fTimeLevel;
#endif
)";

// Lit cubes: colour x main texture (offset/scale), a hemisphere + key light, a dark outline and a
// bright bevel along the mesh's own 0..1 UV borders (meshes without borders keep UVs at 0.5), and a
// haze toward the sky colour so rows emerge from the distance instead of popping in.
const char* const kLitBody = R"(uniform sampler2D uTex;
out vec4 oColor;
void main() {
#ifdef TEXTURED
  vec4 base = fColor * texture(uTex, vUv);
  vec3 c = base.rgb * vLight;
#else
  vec3 c = fLit;
#endif
  // Outlined where the texture's own cells meet, so a photo face laid on part of texture space is
  // framed at its edges like a plain face.
  vec2 f = abs(vUv - floor(vUv + 0.5));
  float d = min(f.x, f.y);  // distance to the nearest UV border
  float aa = 1.0 / max(fwidth(d), 1e-4);
  float bevel = clamp((fHazeEdge.w - d) * aa + 0.5, 0.0, 1.0);
  float line = clamp((fHazeEdge.w * 0.4 - d) * aa + 0.5, 0.0, 1.0);
#ifdef TEXTURED
  c = mix(c, min(c * 1.25 + 0.06, vec3(1.0)), bevel * 0.8);
#else
  c += fBevel * bevel;
#endif
  c *= 1.0 - 0.68 * line;
#ifndef BEFORE_HAZE
  float h = clamp((1.0 / gl_FragCoord.w - fHaze.x) * fHaze.y, 0.0, 1.0);
  c = mix(c, fHazeEdge.rgb, h * h * (3.0 - 2.0 * h));
#endif
#ifdef TEXTURED
  oColor = vec4(c, depthCode(base.a));
#else
  oColor = vec4(c, depthCode());
#endif
}
)";

// Glowing fists: mostly self-lit colour, a light rim toward white and a hint of the key light so the
// knuckles still read. The glow around them is the material's (a sprite the draw list adds).
const char* const kEmissionBody = R"(out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(fCamPos - vWorld);
  float facing = max(dot(n, v), 0.0);
  float rim = pow(1.0 - facing, 2.2);
  float diff = max(dot(n, fLightDir), 0.0);
  float hemi = 0.5 + 0.5 * n.y;
  vec3 c = fColor.rgb * (0.36 + 0.5 * diff + 0.24 * hemi);
  c += (fColor.rgb * 0.5 + 0.5) * rim * 0.9;
  float shine = pow(max(dot(reflect(-fLightDir, n), v), 0.0), 24.0);
  c += vec3(0.35) * shine;
  oColor = vec4(min(c, vec3(1.0)), depthCode());
}
)";

// See-through hologram of the one-armed mode: rim-heavy, scan lines rolling upward, overall
// visibility from "_DotProduct" (1: clearly there, 0.25: a faint ghost).
const char* const kHoloBody = R"(out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 v = normalize(fCamPos - vWorld);
  float rim = pow(1.0 - abs(dot(n, v)), 1.6);
  float scan = 0.55 + 0.45 * step(0.5, fract(gl_FragCoord.y * 0.25 - fTimeLevel.x * 2.0));
  vec3 c = mix(fColor.rgb, vec3(0.55, 0.95, 1.0), 0.45) + rim * 0.5;
  float a = fTimeLevel.y * (0.22 + 0.78 * rim) * scan * fColor.a;
  oColor = vec4(min(c, vec3(1.0)), clamp(a, 0.0, 1.0));
}
)";

const char* const kUnlitBody = R"(uniform sampler2D uTex;
out vec4 oColor;
void main() {
  vec4 c = fColor;
#ifdef TEXTURED
  c *= texture(uTex, vUv);
  oColor = vec4(c.rgb, depthCode(c.a));
#else
  oColor = vec4(c.rgb, depthCode());
#endif
}
)";

// Depth fog of the camera's image pass. The picture's alpha carries eye depth as z / (z + 40) (the
// sky is 1: infinitely far), which costs one texture read instead of two; sampling a depth texture
// is slow on the CPU rasteriser. The fog amount follows eye depth from _FogMinDistance (none) to
// _FogMaxDistance (full); _FogColor.w is the strength: 0 leaves the picture as it is, 0.5 gives the
// plain depth fog, 1 fills the whole view with the fog colour (the scene fades).
const char* const kFogFragment = R"(precision highp float;
in vec2 vUv;
flat in vec4 fFog;     // colour, strength
flat in vec4 fRamp;    // nearest distance, 1 / (farthest - nearest), amount at full distance, share of full fog
uniform sampler2D uTex;
out vec4 oColor;
void main() {
  vec4 s = texture(uTex, vUv);
  float eye = s.a > 0.998 ? 1e9 : 40.0 * s.a / (1.0 - s.a);
  float fd = clamp((eye - fRamp.x) * fRamp.y, 0.0, 1.0);
  float a = mix(fRamp.z * fd, 1.0, fRamp.w);
  oColor = vec4(mix(s.rgb, fFog.rgb, a), s.a);
}
)";

// The fog pass's full-screen triangle; its numbers are read here, once per corner, not per pixel.
const char* const kFogVertex = R"(uniform float _FogMinDistance;
uniform float _FogMaxDistance;
uniform vec4 _FogColor;
out vec2 vUv;
flat out vec4 fFog;
flat out vec4 fRamp;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  float w = clamp(_FogColor.w, 0.0, 1.0);
  fFog = _FogColor;
  fRamp = vec4(_FogMinDistance, 1.0 / max(_FogMaxDistance - _FogMinDistance, 1e-4), min(2.0 * w, 1.0), max(2.0 * w - 1.0, 0.0));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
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

// The sprites', widget images' and text's fragment stages work in highp, as the mesh programs do.
// The CPU rasteriser takes mediump at its word: by what it costs, it works in 16-bit floats, which
// the CPUs here have no arithmetic for, so each value goes to 32 bits and back. In mediump these
// three cost the busiest frame an eighth of its instructions and a fifth to a quarter of its time
// (docs/rendering.md). A phone's GPU may run mediump faster, but these are a few operations a
// pixel, and the atlases' coordinates want highp anyway: a 16-bit float near 1 steps by half a
// texel of the 1024-texel sprite sheet. The copy does no arithmetic; it stays as it was, and with
// it the benchmarks' baseline pass.
const char* const kSpriteVertex = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
flat out vec4 vColor;  // one sprite's corners share it: not interpolated per pixel
out vec2 vUv;
void main() {
  vColor = aColor;
  vUv = aUv;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// A soft disc with a hot core; alpha-weighted additive so sparks read on light and dark ground. The
// falloff is read from a small picture (red: the disc's strength, green: how far toward white; see
// softDiscPixels) instead of being worked out per pixel: the sprites cover much of the screen. The
// colour leaves already weighted by its strength and is added as it is (blending one, one): the
// rasteriser's blend then has no multiply of its own to do.
const char* const kSpriteFragment = R"(precision highp float;
flat in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
  vec2 f = texture(uTex, vUv).rg;
  float a = f.r * vColor.a;
  oColor = vec4(mix(vColor.rgb, vec3(1.0), f.g) * a, a);
}
)";

const char* const kUiVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec3 aUvMode;
uniform vec2 uScreen;
flat out vec4 vColor;  // a quad's corners share their colour (Renderer::quad): not interpolated per pixel
out vec2 vUv;
void main() {
  vColor = aColor;
  vUv = aUvMode.xy;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Widget images: texture (RGBA sprite, RGB photo or the 1x1 white) x colour.
const char* const kUiFragment = R"(precision highp float;
flat in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv) * vColor; }
)";

// Text: distance-field glyphs with a dark outline, so captions stay readable over any part of the
// scene. A program of its own: the images do not pay for its branch.
const char* const kUiTextFragment = R"(precision highp float;
flat in vec4 vColor;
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
  auto kind = [](const char* defines, const char* body) { return std::string(defines) + kMeshFragmentPrelude + body; };
  static const std::string lit = kind("#define LIT\n", kLitBody);
  static const std::string litTextured = kind("#define LIT\n#define TEXTURED\n", kLitBody);
  static const std::string litBeforeHaze = kind("#define LIT\n#define BEFORE_HAZE\n", kLitBody);
  static const std::string emission = kind("#define EMISSION\n", kEmissionBody);
  static const std::string holo = kind("#define HOLO\n", kHoloBody);
  static const std::string unlit = kind("#define UNLIT\n", kUnlitBody);
  static const std::string unlitTextured = kind("#define UNLIT\n#define TEXTURED\n", kUnlitBody);
  static const std::string litVertex = std::string("#define LIT\n") + kMeshVertex;
  static const std::string litTexturedVertex = std::string("#define LIT\n#define TEXTURED\n") + kMeshVertex;
  static const std::string emissionVertex = std::string("#define EMISSION\n") + kMeshVertex;
  static const std::string holoVertex = std::string("#define HOLO\n") + kMeshVertex;
  static const std::string unlitVertex = std::string("#define UNLIT\n") + kMeshVertex;
  static const std::vector<ShaderSource> s = {
      {"lit", litVertex.c_str(), lit.c_str()},
      {"emission", emissionVertex.c_str(), emission.c_str()},
      {"holo", holoVertex.c_str(), holo.c_str()},
      {"unlit", unlitVertex.c_str(), unlit.c_str()},
      {"lit textured", litTexturedVertex.c_str(), litTextured.c_str()},
      {"unlit textured", unlitVertex.c_str(), unlitTextured.c_str()},
      {"lit before haze", litVertex.c_str(), litBeforeHaze.c_str()},
      {"fog", kFogVertex, kFogFragment},
  };
  return s;
}

}  // namespace fistlane::gl
