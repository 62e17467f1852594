// Scene drawing: caches of meshes and textures on the GPU, the opaque, see-through and sprite
// passes, the camera's image passes and the frame's order.
#include "backend/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "backend/gl/gl_shaders.h"
#include "platform/behaviour.h"
#include "platform/engine.h"

namespace fistlane::gl {

namespace {
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The key light comes from above, behind the player's left shoulder: tops brightest, the faces
// toward the player lit, right-hand faces in shade - the cubes read as solid at a glance.
const fl::Vec3 kLightDir = glm::normalize(fl::Vec3(-0.45f, 0.8f, -0.55f));

constexpr float kFogNone = 1.f / 1024.f;

fl::Vec4 row(const fl::Mat4& m, int k) { return fl::Vec4(m[0][k], m[1][k], m[2][k], m[3][k]); }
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
  for (Program* p : {&copy_, &sprite_, &ui_})
    if (p->id) glDeleteProgram(p->id);
  GLuint vaos[] = {emptyVao_, spriteVao_, uiVao_};
  glDeleteVertexArrays(3, vaos);
  GLuint bufs[] = {spriteVbo_, uiVbo_};
  glDeleteBuffers(2, bufs);
  if (white_) glDeleteTextures(1, &white_);
  scene_.release();
  temp_[0].release();
  temp_[1].release();
  meshes_.clear();
  textures_.clear();
  programs_.clear();
  font_.release();
  fontRegular_.release();
  spritesAtlas_.release();
}

bool Renderer::init(std::string& error) {
  live_ = true;
  for (const ShaderSource& s : materialShaders()) {
    Program p = buildProgram(s.name, s.vertex, s.fragment, error);
    if (!p.id) return false;
    p.blended = s.blended;
    p.emissive = s.emissive;
    programIndex_[s.name] = programs_.size();
    programs_.push_back(std::move(p));
  }
  copy_ = buildProgram("copy", kCopyVertex, kCopyFragment, error);
  sprite_ = buildProgram("sprite", kSpriteVertex, kSpriteFragment, error);
  ui_ = buildProgram("ui", kUiVertex, kUiFragment, error);
  if (!copy_.id || !sprite_.id || !ui_.id) return false;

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

  spritesAtlas_.init();
  std::string fontError;
  if (!font_.load(kFontPath, fontError)) {
    // Captions vanish but the game stays playable; the caller's log gets the reason.
    error = fontError;
  }
  return true;
}

void Renderer::setScreenSize(int w, int h) {
  w_ = std::max(1, w);
  h_ = std::max(1, h);
}

const Program* Renderer::programFor(const fl::ShaderRef& shader) const {
  if (shader) {
    auto it = programIndex_.find(shader->name);
    if (it != programIndex_.end()) return &programs_[it->second];
  }
  return &programs_[programIndex_.at("lit")];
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
  fl::Vec3 lo(1e30f), hi(-1e30f);
  for (size_t i = 0; i < n; ++i) {
    fl::Vec3 p = mesh->positions[i];
    fl::Vec3 nn = i < mesh->normals.size() ? mesh->normals[i] : fl::Vec3(0, 1, 0);
    fl::Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : fl::Vec2(0.5f);
    v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y});
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  g.center = (lo + hi) * 0.5f;
  g.radius = glm::length(hi - lo) * 0.5f;
  std::vector<uint32_t> idx = mesh->indices;
  if (idx.empty())
    for (uint32_t i = 0; i < n; ++i) idx.push_back(i);
  g.count = GLsizei(idx.size());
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
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, tex->width(), tex->height(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                 tex->rawData().data());
    glGenerateMipmap(GL_TEXTURE_2D);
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

void Renderer::drawFrame(fl::Scene& scene) {
  if (!live_) return;
  ++frame_;
  stats_ = {};
  time_ = float(scene.engine().time().now);
  screen_.w = w_;
  screen_.h = h_;
  fl::Camera* cam = scene.mainCamera();
  std::vector<fl::Behaviour*> passes;
  if (cam && !cam->object().isDestroyed() && cam->object().activeInHierarchy())
    for (auto& c : cam->object().components())
      if (auto* b = dynamic_cast<fl::Behaviour*>(c.get()); b && b->enabled && b->isCreated()) passes.push_back(b);
  // Only a camera with an image pass pays for the offscreen picture and the full-screen pass, and
  // only while that pass changes the picture: when the last frame's pass was a plain copy (fog at
  // strength 0 during play), the scene goes straight to the screen and a pass that turns real again
  // has the picture drawn for it (see blit).
  const bool direct = passes.empty() || (passes.size() == 1 && lastPassCopied_);
  if (!direct) scene_.ensure(w_, h_, true);
  glBindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : scene_.fbo);
  glViewport(0, 0, w_, h_);
  fl::Color bg = cam ? cam->background : fl::Color(0.f, 0.f, 0.f, 1.f);
  glClearColor(bg.x, bg.y, bg.z, 1.f);  // alpha 1: the sky is infinitely far for the fog
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (cam) drawScene(scene, *cam);

  if (!passes.empty()) {
    passCamera_ = cam;
    passScene_ = &scene;
    lastPassCopied_ = true;  // until a blit finds real work
    direct_.w = w_;
    direct_.h = h_;
    direct_.onScreen = true;
    Target* src = direct ? &direct_ : &scene_;
    for (size_t i = 0; i < passes.size(); ++i) {
      Target* dst = i + 1 == passes.size() ? &screen_ : &temp_[i % 2];
      if (dst != &screen_) dst->ensure(w_, h_, false);
      dst->written = false;
      passes[i]->pictureRendered(*src, *dst);
      if (!dst->written) blit(*src, *dst, nullptr);  // a behaviour that drew nothing passes it on
      src = dst;
    }
    passCamera_ = nullptr;
    passScene_ = nullptr;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w_, h_);
  drawWidgets(scene);
  if (frame_ % 128 == 0) purgeCaches();
}

bool Renderer::copiesPicture(const fl::Material* m, const Program*& pass) const {
  pass = m && m->shader ? programFor(m->shader) : nullptr;
  if (pass && pass->name != "fog") pass = nullptr;  // only image-pass shaders read a picture
  if (!pass) return true;
  // The fades step the strength by 0.02 and land a hair above 0 (3.9e-7 after the intro): below
  // this the pass moves no pixel by half an 8-bit step (the shader mixes at most 2 w), so it is none.
  return m->getVector("_FogColor").w < kFogNone;
}

void Renderer::blit(fl::Picture& srcPic, fl::Picture& dstPic, const fl::Material* material) {
  if (!live_) return;
  auto* src = dynamic_cast<Target*>(&srcPic);
  auto* dst = dynamic_cast<Target*>(&dstPic);
  if (!src || !dst || src == dst) return;
  dst->written = true;
  const Program* p = nullptr;
  if (copiesPicture(material, p)) {
    if (src->onScreen && dst == &screen_) return;  // the picture is on the screen already
    if (src->onScreen) {  // into another target: read the screen
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, src->fbo);
    }
    ++stats_.imagePasses;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst->fbo);
    glBlitFramebuffer(0, 0, src->w, src->h, 0, 0, dst->w, dst->h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, dst->fbo);
    return;
  }
  lastPassCopied_ = false;
  if (src->onScreen) {
    // The pass has real work after frames of plain copies: draw the picture, with its depth, once more.
    scene_.ensure(w_, h_, true);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    glViewport(0, 0, w_, h_);
    fl::Color bg = passCamera_ ? passCamera_->background : fl::Color(0.f, 0.f, 0.f, 1.f);
    glClearColor(bg.x, bg.y, bg.z, 1.f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (passScene_ && passCamera_) drawScene(*passScene_, *passCamera_);
    src = &scene_;
  }
  ++stats_.imagePasses;
  glBindFramebuffer(GL_FRAMEBUFFER, dst->fbo);
  glViewport(0, 0, dst->w, dst->h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p->id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, src->color);
  glUniform1i(p->uTex, 0);
  p->applyProperties(material);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

void Renderer::drawBaselinePass() {
  scene_.ensure(w_, h_, true);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w_, h_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glUseProgram(copy_.id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scene_.color);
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

void Renderer::collect(fl::Object& o, const fl::Vec4 planes[6], const fl::Vec3& camPos, const fl::Vec3& camFwd) {
  if (!o.activeSelf()) return;
  for (auto& c : o.components()) {
    if (auto* r = dynamic_cast<fl::MeshRenderer*>(c.get())) {
      if (!r->visible) continue;
      GpuMesh* m = meshFor(r->mesh);
      if (!m) continue;
      const fl::Mat4& model = o.worldMatrix();
      fl::Vec3 center = fl::Vec3(model * fl::Vec4(m->center, 1.f));
      float s = std::max({glm::length(fl::Vec3(model[0])), glm::length(fl::Vec3(model[1])),
                          glm::length(fl::Vec3(model[2]))});
      float radius = m->radius * s;
      bool inside = true;
      for (int k = 0; k < 6 && inside; ++k)
        if (glm::dot(fl::Vec3(planes[k]), center) + planes[k].w < -radius * glm::length(fl::Vec3(planes[k]))) inside = false;
      if (!inside) {
        ++stats_.culled;
        continue;
      }
      const Program* p = programFor(r->material.shader);
      DrawItem d{r, p, m, model, glm::dot(center - camPos, camFwd)};
      if (p->blended || r->material.color.w < 0.999f) {
        blended_.push_back(d);
      } else {
        opaque_.push_back(d);
        if (p->emissive) {
          // The glow: a soft disc behind the fist in its own colour.
          fl::Color col = r->material.color;
          float hs = radius * 1.45f;
          fl::Vec3 q = center + camFwd * radius * 0.7f;
          fl::Vec4 cc(col.x, col.y, col.z, 0.8f * col.w);
          fl::Vec3 a = camRight_ * hs, b = camUp_ * hs;
          SpriteVertex v[4] = {{q - a - b, cc, {0, 0}}, {q + a - b, cc, {1, 0}}, {q + a + b, cc, {1, 1}}, {q - a + b, cc, {0, 1}}};
          for (int i : {0, 1, 2, 0, 2, 3}) spriteVerts_.push_back(v[i]);
        }
      }
    } else if (auto* e = dynamic_cast<fl::ParticleEmitter*>(c.get())) {
      if (!e->particles.empty()) emitters_.push_back(e);
    }
  }
  for (fl::Object* ch : o.children()) collect(*ch, planes, camPos, camFwd);
}

void Renderer::drawScene(fl::Scene& scene, const fl::Camera& cam) {
  const fl::Vec2 size = screenSize();
  const fl::Mat4 vp = cam.viewProjection(size);
  const fl::Object& co = cam.object();
  const fl::Vec3 camPos = co.position();
  const fl::Quat rot = co.rotation();
  camFwd_ = glm::normalize(rot * fl::Vec3(0, 0, 1));
  camRight_ = glm::normalize(rot * fl::Vec3(1, 0, 0));
  camUp_ = glm::normalize(rot * fl::Vec3(0, 1, 0));
  fl::Vec4 planes[6];
  const fl::Vec4 r0 = row(vp, 0), r1 = row(vp, 1), r2 = row(vp, 2), r3 = row(vp, 3);
  planes[0] = r3 + r0;
  planes[1] = r3 - r0;
  planes[2] = r3 + r1;
  planes[3] = r3 - r1;
  planes[4] = r3 + r2;
  planes[5] = r3 - r2;

  opaque_.clear();
  blended_.clear();
  spriteVerts_.clear();
  emitters_.clear();
  for (fl::Object* o : scene.roots()) collect(*o, planes, camPos, camFwd_);

  // Which screen winding the camera's matrices give a face turned toward it (meshes are wound so
  // that the right-hand cross product of their edges points outward).
  GLenum front = GL_CW;
  {
    fl::Vec3 p0 = camPos + camFwd_ * 5.f;
    fl::Vec4 a = vp * fl::Vec4(p0, 1.f), b = vp * fl::Vec4(p0 + camUp_, 1.f), c = vp * fl::Vec4(p0 + camRight_, 1.f);
    fl::Vec2 A = fl::Vec2(a) / a.w, B = fl::Vec2(b) / b.w, C = fl::Vec2(c) / c.w;
    float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    front = area > 0.f ? GL_CCW : GL_CW;
  }

  std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.program != b.program) return a.program < b.program;
    return a.depth < b.depth;  // front to back: the rasteriser skips hidden pixels early
  });
  std::sort(blended_.begin(), blended_.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  const Program* bound = nullptr;
  auto setFrame = [&](const Program* p) {
    glUseProgram(p->id);
    glUniformMatrix4fv(p->uViewProj, 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(p->uCamPos, 1, glm::value_ptr(camPos));
    glUniform3fv(p->uCamFwd, 1, glm::value_ptr(camFwd_));
    glUniform1f(p->uDepthOut, 1.f);
    glUniform3fv(p->uLightDir, 1, glm::value_ptr(kLightDir));
    glUniform3f(p->uHazeColor, cam.background.x, cam.background.y, cam.background.z);
    float far = cam.farPlane;
    const float hs = std::min(hazeStart_, far * 0.6f), he = std::max(std::min(hazeEnd_, far), hs + 1e-3f);
    glUniform2f(p->uHaze, hs, 1.f / (he - hs));
    glUniform1f(p->uTime, time_);
    glUniform1i(p->uTex, 0);
  };
  for (const DrawItem& d : opaque_) {
    if (bound != d.program) setFrame(bound = d.program);
    float det = glm::determinant(glm::mat3(d.model));
    glFrontFace(det < 0.f ? (front == GL_CW ? GL_CCW : GL_CW) : front);
    drawItem(d, bound);
  }
  if (!blended_.empty()) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDepthMask(GL_FALSE);
    bound = nullptr;  // the programs switch to see-through output below
    for (const DrawItem& d : blended_) {
      if (bound != d.program) {
        setFrame(bound = d.program);
        glUniform1f(d.program->uDepthOut, 0.f);
      }
      float det = glm::determinant(glm::mat3(d.model));
      glFrontFace(det < 0.f ? (front == GL_CW ? GL_CCW : GL_CW) : front);
      drawItem(d, bound);
    }
  }
  glFrontFace(GL_CCW);
  drawSprites(vp);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
}

void Renderer::drawItem(const DrawItem& d, const Program* bound) {
  const Program* p = bound;
  const fl::Material& m = d.renderer->material;
  glUniformMatrix4fv(p->uModel, 1, GL_FALSE, glm::value_ptr(d.model));
  glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(d.model)));
  glUniformMatrix3fv(p->uNormalMat, 1, GL_FALSE, glm::value_ptr(nm));
  glUniform4fv(p->uColor, 1, glm::value_ptr(m.color));
  glActiveTexture(GL_TEXTURE0);
  if (m.mainTexture) {
    textureFor(m.mainTexture);
    glUniform1f(p->uHasTex, 1.f);
  } else {
    glBindTexture(GL_TEXTURE_2D, white_);
    glUniform1f(p->uHasTex, 0.f);
  }
  glUniform4f(p->uTexST, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x, m.mainTextureOffset.y);
  p->applyProperties(&m);
  glBindVertexArray(d.mesh->vao);
  glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
  ++stats_.meshDraws;
}

void Renderer::drawSprites(const fl::Mat4& vp) {
  for (const fl::ParticleEmitter* e : emitters_) {
    for (const auto& pt : e->particles) {
      float t = e->lifetime > 0.f ? glm::clamp(pt.age / e->lifetime, 0.f, 1.f) : 1.f;
      float s = e->size * (1.f - 0.6f * t) * 0.5f;
      fl::Vec4 c = pt.color;
      c.w *= (1.f - t) * (1.f - t * 0.3f);
      if (c.w <= 0.003f) continue;
      fl::Vec3 a = camRight_ * s, b = camUp_ * s, q = pt.position;
      SpriteVertex v[4] = {{q - a - b, c, {0, 0}}, {q + a - b, c, {1, 0}}, {q + a + b, c, {1, 1}}, {q - a + b, c, {0, 1}}};
      for (int i : {0, 1, 2, 0, 2, 3}) spriteVerts_.push_back(v[i]);
      ++stats_.particles;
    }
  }
  if (spriteVerts_.empty()) return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glUseProgram(sprite_.id);
  glUniformMatrix4fv(sprite_.uViewProj, 1, GL_FALSE, glm::value_ptr(vp));
  glBindVertexArray(spriteVao_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(spriteVerts_.size() * sizeof(SpriteVertex)), spriteVerts_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(spriteVerts_.size()));
  glBindVertexArray(0);
}

}  // namespace fistlane::gl
