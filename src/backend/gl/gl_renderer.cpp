// Scene drawing: caches of meshes and textures on the GPU, the opaque, see-through and sprite
// passes, the camera's image passes and the frame's order.
#include "backend/gl/gl_renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "backend/gl/gl_mipmaps.h"
#include "backend/gl/gl_shaders.h"

namespace fistlane::gl {

namespace {
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The key light comes from above, behind the player's left shoulder: tops brightest, the faces
// toward the player lit, right-hand faces in shade - the cubes read as solid at a glance.
const fl::Vec3 kLightDir = glm::normalize(fl::Vec3(-0.45f, 0.8f, -0.55f));

constexpr float kFogNone = 1.f / 1024.f;

}  // namespace

void Target::ensure(int width, int height, bool withDepth) {
  if (fbo && w == width && h == height && (depth != 0) == withDepth) return;
  release();
  w = width;
  h = height;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (withDepth) {
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
}

void Target::release() {
  if (color) glDeleteTextures(1, &color);
  if (depth) glDeleteRenderbuffers(1, &depth);
  if (fbo) glDeleteFramebuffers(1, &fbo);
  fbo = color = depth = 0;
}

Renderer::Renderer() = default;

Renderer::~Renderer() { releaseGl(); }

void Renderer::releaseGl() {
  if (!live_) return;
  live_ = false;
  if (inFlight_) glDeleteSync(inFlight_);
  inFlight_ = nullptr;
  for (auto& [id, m] : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  for (auto& [p, t] : textures_) glDeleteTextures(1, &t.id);
  for (auto& p : programs_) glDeleteProgram(p.id);
  for (Program* p : {&copy_, &sprite_, &ui_, &uiText_})
    if (p->id) glDeleteProgram(p->id);
  GLuint vaos[] = {emptyVao_, spriteVao_, uiVao_};
  glDeleteVertexArrays(3, vaos);
  GLuint bufs[] = {spriteVbo_, uiVbo_};
  glDeleteBuffers(2, bufs);
  if (white_) glDeleteTextures(1, &white_);
  if (softDisc_) glDeleteTextures(1, &softDisc_);
  softDisc_ = 0;
  scene_.release();
  baseline_.release();
  temp_[0].release();
  temp_[1].release();
  meshes_.clear();
  textures_.clear();
  programs_.clear();
  font_.release();
  fontRegular_.release();
  spritesAtlas_.release();
}

namespace {
double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

bool Renderer::init(std::string& error) {
  live_ = true;
  auto t0 = std::chrono::steady_clock::now();
  // Material programs are built on first use: the menu's first frame needs one of them, and on a
  // fresh machine (no shader cache) every program built is compile time before that frame.
  for (const ShaderSource& s : materialShaders()) {
    programIndex_[s.name] = programs_.size();
    Program p;
    p.name = s.name;
    programs_.push_back(std::move(p));
  }
  lit_ = programIndex_.at("lit");
  litBeforeHaze_ = programIndex_.at("lit before haze");
  copy_ = buildProgram("copy", kCopyVertex, kCopyFragment, error);
  sprite_ = buildProgram("sprite", kSpriteVertex, kSpriteFragment, error);
  ui_ = buildProgram("ui", kUiVertex, kUiFragment, error);
  uiText_ = buildProgram("ui text", kUiVertex, kUiTextFragment, error);
  if (!copy_.id || !sprite_.id || !ui_.id || !uiText_.id) return false;
  initTimes_.programs = msSince(t0);
  t0 = std::chrono::steady_clock::now();

  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &spriteVao_);
  glGenBuffers(1, &spriteVbo_);
  glBindVertexArray(spriteVao_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, pos)));
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex), reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, pos)));
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uvMode)));
  glBindVertexArray(0);

  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenTextures(1, &softDisc_);
  glBindTexture(GL_TEXTURE_2D, softDisc_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::vector<uint8_t> disc = softDiscPixels();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, kSoftDisc, kSoftDisc, 0, GL_RG, GL_UNSIGNED_BYTE, disc.data());
  // Read without filtering: a bilinear read cost the sprites a fifth of their instructions, and at
  // 257 texels the nearest one is within 5 levels of 255 of the filtered 129 the glows had before.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  spritesAtlas_.init();
  initTimes_.textures = msSince(t0);
  t0 = std::chrono::steady_clock::now();
  std::string fontError;
  if (!font_.load(kFontPath, fontError)) {
    // Captions vanish but the game stays playable; the caller's log gets the reason.
    error = fontError;
  }
  initTimes_.font = msSince(t0);
  return true;
}

void Renderer::setScreenSize(int w, int h) {
  w_ = std::max(1, w);
  h_ = std::max(1, h);
}

const Program& Renderer::builtProgram(size_t index) const {
  Program& p = programs_[index];
  if (p.id || p.failed) return p;
  const ShaderSource& s = materialShaders()[index];
  std::string error;
  Program built = buildProgram(s.name, s.vertex, s.fragment, error);
  if (!built.id) {
    p.failed = true;
    programErrors_ += (programErrors_.empty() ? "" : "\n") + error;
    // Built on first use, in the middle of a frame: said here, once, or it would go unseen.
    std::fprintf(stderr, "warning: drawing: %s\n", error.c_str());
    return p;
  }
  return p = std::move(built);
}

bool Renderer::buildAllPrograms(std::string& error) const {
  for (size_t i = 0; i < programs_.size(); ++i) builtProgram(i);
  error = programErrors_;
  return error.empty();
}

const Program* Renderer::programFor(const fl::ShaderRef& shader, bool textured) const {
  const std::string name = shader ? shader->name : std::string("lit");
  auto it = textured ? programIndex_.find(name + " textured") : programIndex_.end();
  if (it == programIndex_.end()) it = programIndex_.find(name);
  if (it != programIndex_.end()) {
    const Program& p = builtProgram(it->second);
    if (p.id) return &p;
  }
  // An unknown shader, or one that did not build (the reason is in programErrors()): drawn lit.
  return &builtProgram(programIndex_.at(textured ? "lit textured" : "lit"));
}

Renderer::GpuMesh* Renderer::meshFor(const fl::MeshRef& mesh) {
  if (!mesh || mesh->positions.empty()) return nullptr;
  auto it = meshes_.find(mesh->id);
  if (it != meshes_.end() && !it->second.source.expired()) return &it->second;
  GpuMesh g;
  if (it != meshes_.end()) g = it->second;  // the id came back with a new mesh: reuse the buffers
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  const size_t n = mesh->positions.size();
  std::vector<float> v;
  v.reserve(n * 8);
  for (size_t i = 0; i < n; ++i) {
    fl::Vec3 p = mesh->positions[i];
    fl::Vec3 nn = i < mesh->normals.size() ? mesh->normals[i] : fl::Vec3(0, 1, 0);
    fl::Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : fl::Vec2(0.5f);
    v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y});
  }
  std::vector<uint32_t> idx = mesh->indices;
  if (idx.empty())
    for (uint32_t i = 0; i < n; ++i) idx.push_back(i);
  g.count = GLsizei(idx.size());
  g.opaqueCount = GLsizei(mesh->opaqueIndices.size());
  idx.insert(idx.end(), mesh->opaqueIndices.begin(), mesh->opaqueIndices.end());
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
  glBindVertexArray(0);
  g.source = mesh;
  return &(meshes_[mesh->id] = g);
}

GLuint Renderer::textureFor(const fl::TextureRef& tex) {
  if (!tex) return white_;
  GpuTexture& g = textures_[tex.get()];
  bool same = !g.source.expired() && g.source.lock() == tex;
  if (!same || g.version != tex->version()) {
    // A new texture at a recycled address, or new pixels: upload (mip-mapped, photos are
    // seen small and at an angle on the cube faces).
    if (!g.id) glGenTextures(1, &g.id);
    glBindTexture(GL_TEXTURE_2D, g.id);
    uploadMipChain(mipChain(tex->rawData().data(), tex->width(), tex->height(), 3), GL_RGB8, GL_RGB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.version = tex->version();
    g.source = tex;
    g.wrap = tex->wrap == fl::WrapMode::Repeat ? fl::WrapMode::Clamp : fl::WrapMode::Repeat;  // force below
  } else {
    glBindTexture(GL_TEXTURE_2D, g.id);
  }
  if (g.wrap != tex->wrap) {
    GLint mode = tex->wrap == fl::WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    g.wrap = tex->wrap;
  }
  return g.id;
}

void Renderer::purgeCaches() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.source.expired()) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.source.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::setSceneScale(float scale) {
  adaptive_ = false;
  scale_ = std::clamp(scale, kMinSceneScale, 1.f);
}

void Renderer::setAdaptiveSceneScale(double targetSeconds) {
  adaptive_ = true;
  scaleController_.reset(targetSeconds);
  scale_ = scaleController_.scale();
  lastFrameAt_ = -1.0;
}

void Renderer::adaptScale() {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const double period = lastFrameAt_ < 0.0 ? -1.0 : now - lastFrameAt_;
  lastFrameAt_ = now;
  if (period >= 0.0) noteFramePeriod(period);
}

void Renderer::noteFramePeriod(double period) {
  if (!adaptive_) return;
  scaleController_.note(period);
  scale_ = scaleController_.scale();
}

void Renderer::drawFrame(const fl::DrawList& list) {
  if (!live_) return;
  if (adaptive_) adaptScale();
  ++frame_;
  stats_ = {};
  stats_.culled = list.culled;
  stats_.sceneScale = scale_;
  time_ = list.time;
  screen_.w = w_;
  screen_.h = h_;
  const int sw = std::max(1, int(std::lround(float(w_) * scale_))), sh = std::max(1, int(std::lround(float(h_) * scale_)));
  const bool reduced = sw != w_ || sh != h_;
  // Only a reduced scene or an image pass that changes the picture pays for the offscreen picture
  // and a full-screen pass; while every pass is a plain copy (no fog during play) a full-size scene
  // goes straight to the screen.
  bool direct = !reduced;
  for (const fl::ImagePassDraw& p : list.passes) {
    const Program* prog = nullptr;
    if (!copiesPicture(p, prog)) direct = false;
  }
  if (!direct) scene_.ensure(sw, sh, true);
  glBindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : scene_.fbo);
  glViewport(0, 0, direct ? w_ : sw, direct ? h_ : sh);
  const fl::Color bg = list.view.hasCamera ? list.view.background : fl::Color(0.f, 0.f, 0.f, 1.f);
  glClearColor(bg.x, bg.y, bg.z, 1.f);  // alpha 1: the sky is infinitely far for the fog
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (list.view.hasCamera) drawScene(list);
  if (!direct) {
    bool toScreen = false;
    for (const fl::DrawList::Item& it : list.items)
      if (it.kind == fl::DrawList::Kind::ImagePass) {
        const fl::ImagePassDraw& pass = list.passes[it.index];
        runPass(pass);
        toScreen = toScreen || pass.destination < 0;
      }
    if (!toScreen) runPass(fl::ImagePassDraw{});  // no pass: the reduced scene is stretched onto the screen
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w_, h_);
  drawWidgets(list);
  if (frame_ % 128 == 0) purgeCaches();
}

bool Renderer::copiesPicture(const fl::ImagePassDraw& pass, const Program*& program) const {
  program = nullptr;
  if (pass.plainCopy || !pass.material.shader) return true;
  program = programFor(pass.material.shader);
  if (program->name != "fog") {  // only image-pass shaders read a picture
    program = nullptr;
    return true;
  }
  // The fades step the strength by 0.02 and land a hair above 0 (3.9e-7 after the intro): below
  // this the pass moves no pixel by half an 8-bit step (the shader mixes at most 2 w), so it is none.
  return pass.material.getVector("_FogColor").w < kFogNone;
}

Target& Renderer::picture(int id) {
  if (id < 0) return screen_;
  if (id == 0) return scene_;
  // Between passes the picture keeps the scene's size; only the last pass fills the screen.
  Target& t = temp_[(id - 1) % 2];
  t.ensure(scene_.w, scene_.h, false);
  return t;
}

void Renderer::runPass(const fl::ImagePassDraw& pass) {
  Target& src = picture(pass.source);
  Target& dst = picture(pass.destination);
  if (&src == &dst) return;
  const Program* p = nullptr;
  ++stats_.imagePasses;
  if (copiesPicture(pass, p)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    const bool same = src.w == dst.w && src.h == dst.h;
    glBlitFramebuffer(0, 0, src.w, src.h, 0, 0, dst.w, dst.h, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
  glViewport(0, 0, dst.w, dst.h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p->id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, src.color);
  // Stretched onto a larger picture: smooth; at the same size: pixel for pixel.
  const GLint filter = src.w == dst.w && src.h == dst.h ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glUniform1i(p->uTex, 0);
  p->applyProperties(&pass.material);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

void Renderer::drawBaselinePass() {
  // Its own picture of the screen's size: the scene's may be smaller and must not be remade.
  baseline_.ensure(w_, h_, false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w_, h_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glUseProgram(copy_.id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, baseline_.color);
  glUniform1i(copy_.uTex, 0);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

void Renderer::endUnpacedFrame() {
  if (!live_) return;
  if (inFlight_) {
    glClientWaitSync(inFlight_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
    glDeleteSync(inFlight_);
  }
  inFlight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

std::vector<uint8_t> Renderer::readPixels() const {
  std::vector<uint8_t> rgba(size_t(w_) * h_ * 4), rgb(size_t(w_) * h_ * 3);
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (size_t i = 0, n = size_t(w_) * h_; i < n; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
  return rgb;
}

void Renderer::drawScene(const fl::DrawList& list) {
  const fl::DrawView& v = list.view;
  const fl::Mat4& vp = v.viewProjection;
  // Which screen winding the camera's matrices give a face turned toward it (meshes are wound so
  // that the right-hand cross product of their edges points outward).
  GLenum front = GL_CW;
  {
    fl::Vec3 p0 = v.position + v.forward * 5.f;
    fl::Vec4 a = vp * fl::Vec4(p0, 1.f), b = vp * fl::Vec4(p0 + v.up, 1.f), c = vp * fl::Vec4(p0 + v.right, 1.f);
    fl::Vec2 A = fl::Vec2(a) / a.w, B = fl::Vec2(b) / b.w, C = fl::Vec2(c) / c.w;
    float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    front = area > 0.f ? GL_CCW : GL_CW;
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  const Program* bound = nullptr;
  bool blending = false;
  const float hazeFrom = std::min(hazeStart_, v.farPlane * 0.6f);
  const float hazeTo = std::max(std::min(hazeEnd_, v.farPlane), hazeFrom + 1e-3f);
  auto setFrame = [&](const Program* p) {
    glUseProgram(p->id);
    glUniformMatrix4fv(p->uViewProj, 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(p->uCamPos, 1, glm::value_ptr(v.position));
    glUniform1f(p->uDepthOut, blending ? 0.f : 1.f);  // see-through output leaves the depth code
    glUniform3fv(p->uLightDir, 1, glm::value_ptr(kLightDir));
    glUniform3f(p->uHazeColor, v.background.x, v.background.y, v.background.z);
    glUniform2f(p->uHaze, hazeFrom, 1.f / (hazeTo - hazeFrom));
    glUniform1f(p->uTime, time_);
    glUniform1i(p->uTex, 0);
  };
  for (const fl::DrawList::Item& it : list.items) {
    if (it.layer == fl::DrawList::Layer::Sprites) {
      glFrontFace(GL_CCW);
      drawSprites(list);
      continue;
    }
    if (it.kind != fl::DrawList::Kind::Mesh) continue;
    const fl::MeshDraw& d = list.meshes[it.index];
    GpuMesh* m = meshFor(d.mesh);
    if (!m) continue;
    const bool blend = it.layer == fl::DrawList::Layer::Transparent;
    if (blend != blending) {
      blending = blend;
      bound = nullptr;  // the programs switch to see-through output
      if (blend) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDepthMask(GL_FALSE);
      } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
      }
    }
    const Program* p = programFor(d.material->shader, d.material->mainTexture != nullptr);
    if (p == &programs_[lit_] && !blend && d.depth + d.radius < hazeFrom) {
      // All of it (its bounds' centre plus their radius) nearer than the haze's start, where the haze
      // adds nothing: the program without it.
      const Program& clear = builtProgram(litBeforeHaze_);
      if (clear.id) {
        p = &clear;
        ++stats_.hazeFreeDraws;
      }
    }
    if (bound != p) setFrame(bound = p);
    const float det = glm::determinant(glm::mat3(d.model));
    glFrontFace(det < 0.f ? (front == GL_CW ? GL_CCW : GL_CW) : front);
    drawItem(d, *m, bound, !blend);
  }
  glFrontFace(GL_CCW);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

void Renderer::drawItem(const fl::MeshDraw& d, const GpuMesh& mesh, const Program* p, bool opaque) {
  const fl::Material& m = *d.material;
  glUniformMatrix4fv(p->uModel, 1, GL_FALSE, glm::value_ptr(d.model));
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(d.model)));
  glUniformMatrix3fv(p->uNormalMat, 1, GL_FALSE, glm::value_ptr(nm));
  glUniform4fv(p->uColor, 1, glm::value_ptr(m.color));
  glActiveTexture(GL_TEXTURE0);
  if (m.mainTexture)
    textureFor(m.mainTexture);
  else
    glBindTexture(GL_TEXTURE_2D, white_);
  glUniform4f(p->uTexST, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x, m.mainTextureOffset.y);
  p->applyProperties(&m);
  glBindVertexArray(mesh.vao);
  if (opaque && mesh.opaqueCount > 0)
    glDrawElements(GL_TRIANGLES, mesh.opaqueCount, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(sizeof(uint32_t) * size_t(mesh.count)));
  else
    glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
  ++stats_.meshDraws;
}

void Renderer::drawSprites(const fl::DrawList& list) {
  const fl::Vec3 right = list.view.right, up = list.view.up;
  spriteVerts_.clear();
  // Each disc on the octagon round it rather than the square: a sixth fewer pixels to blend, and
  // the glows of the fists near the camera are large. A disc of a few pixels (a spark) is drawn on
  // its square: there the octagon saves next to no pixels, and its six triangles instead of two cost
  // the rasteriser more to set up than the pixels it saves.
  static const std::array<fl::Vec2, 8> octagon = [] {
    std::array<fl::Vec2, 8> o{};
    const float r = 1.f / std::cos(glm::pi<float>() / 8.f);
    for (int k = 0; k < 8; ++k) {
      const float t = glm::pi<float>() / 8.f * float(2 * k + 1);
      o[size_t(k)] = r * fl::Vec2(std::cos(t), std::sin(t));
    }
    return o;
  }();
  static const std::array<fl::Vec2, 4> square = {fl::Vec2(-1.f, -1.f), fl::Vec2(1.f, -1.f), fl::Vec2(1.f, 1.f), fl::Vec2(-1.f, 1.f)};
  constexpr float kOctagonFromPixels = 8.f;  // radius on the screen
  const float pixelsPerClipUnit = 0.5f * float(h_) * scale_;
  const fl::Mat4& vp = list.view.viewProjection;
  for (const fl::SoftSprite& sp : list.sprites) {
    // Only as far out as the sprite's own strength still changes a pixel: a glow at 0.8 adds under
    // half a level beyond 0.96 of its radius, a fading spark sooner.
    const float reach = softDiscReach(sp.color.w);
    if (reach <= 0.f) continue;
    const fl::Vec3 a = right * (sp.halfSize.x * reach), b = up * (sp.halfSize.y * reach), q = sp.center;
    const fl::Vec4 mid = vp * fl::Vec4(q, 1.f), top = vp * fl::Vec4(q + b, 1.f), side = vp * fl::Vec4(q + a, 1.f);
    const bool small = mid.w > 0.f && top.w > 0.f && side.w > 0.f &&
                       std::max(glm::length(fl::Vec2(top) / top.w - fl::Vec2(mid) / mid.w),
                                glm::length(fl::Vec2(side) / side.w - fl::Vec2(mid) / mid.w)) * pixelsPerClipUnit < kOctagonFromPixels;
    const fl::Vec2* corners = small ? square.data() : octagon.data();
    const int n = small ? int(square.size()) : int(octagon.size());
    SpriteVertex v[8];
    for (int k = 0; k < n; ++k) v[k] = {q + a * corners[k].x + b * corners[k].y, sp.color, corners[k] * (0.5f * reach) + 0.5f};
    for (int t = 1; t + 1 < n; ++t)
      for (int i : {0, t, t + 1}) spriteVerts_.push_back(v[i]);
  }
  stats_.particles = int(list.sprites.size());
  if (spriteVerts_.empty()) return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);  // the shader weights its colour by the disc's strength
  glDepthMask(GL_FALSE);
  glUseProgram(sprite_.id);
  glUniformMatrix4fv(sprite_.uViewProj, 1, GL_FALSE, glm::value_ptr(list.view.viewProjection));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, softDisc_);
  glUniform1i(sprite_.uTex, 0);
  glBindVertexArray(spriteVao_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(spriteVerts_.size() * sizeof(SpriteVertex)), spriteVerts_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(spriteVerts_.size()));
  glBindVertexArray(0);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

}  // namespace fistlane::gl
