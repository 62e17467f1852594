// Widget drawing: every canvas subtree in child order, images and distance-field text in batched
// quads, each widget turned and scaled about its pivot (and with its parents').
#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "backend/gl/gl_renderer.h"

namespace fistlane::gl {

namespace {
// A widget's own placement on screen: scale and rotation about its pivot.
glm::mat3 localTransform(const fl::UiRect& r) {
  fl::Vec2 p = r.screenRect.min + r.pivot * r.screenRect.size();
  fl::Vec3 ax = r.rotation * fl::Vec3(1, 0, 0), ay = r.rotation * fl::Vec3(0, 1, 0);
  glm::mat3 rs(fl::Vec3(fl::Vec2(ax) * r.scale.x, 0.f), fl::Vec3(fl::Vec2(ay) * r.scale.y, 0.f), fl::Vec3(0, 0, 1));
  glm::mat3 to(1.f), from(1.f);
  to[2] = fl::Vec3(p, 1.f);
  from[2] = fl::Vec3(-p, 1.f);
  return to * rs * from;
}
fl::Vec2 apply(const glm::mat3& m, fl::Vec2 p) { return fl::Vec2(m * fl::Vec3(p, 1.f)); }
}  // namespace

void Renderer::drawWidgets(fl::Scene& scene) {
  std::vector<fl::Object*> canvases;
  // Active canvases only; a canvas nested in another is drawn as part of its parent's tree.
  std::vector<fl::Object*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    fl::Object* o = stack.back();
    stack.pop_back();
    if (!o->activeSelf()) continue;
    if (o->get<fl::Canvas>()) {
      canvases.push_back(o);
      continue;
    }
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  if (canvases.empty()) return;
  std::stable_sort(canvases.begin(), canvases.end(), [](fl::Object* a, fl::Object* b) {
    return a->get<fl::Canvas>()->sortOrder < b->get<fl::Canvas>()->sortOrder;
  });
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  uiVerts_.clear();
  uiTex_ = 0;
  clipStack_.clear();
  for (fl::Object* c : canvases) {
    const fl::CanvasScaler* sc = c->get<fl::CanvasScaler>();
    float scale = sc ? sc->scaleFor(screenSize()) : 1.f;
    widgetTree(*c, glm::mat3(1.f), scale);
  }
  flushUi();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

void Renderer::widgetTree(fl::Object& o, const glm::mat3& parent, float scale) {
  if (!o.activeSelf()) return;
  const fl::UiRect* r = o.get<fl::UiRect>();
  glm::mat3 m = r ? parent * localTransform(*r) : parent;
  if (r) {
    const fl::Rect& rc = r->screenRect;
    if (const fl::Image* img = o.get<fl::Image>(); img && img->color.w > 0.f) {
      fl::Rect box = rc;
      fl::Vec4 uv(0, 1, 1, 0);  // u0, v at the bottom, u1, v at the top (textures are bottom-up)
      GLuint tex = white_;
      if (img->texture) {
        tex = textureFor(img->texture);
        if (img->preserveAspect && img->texture->height() > 0) {
          float aspect = float(img->texture->width()) / float(img->texture->height());
          fl::Vec2 s = rc.size(), c = rc.center();
          fl::Vec2 fit = s.x / std::max(s.y, 1e-6f) > aspect ? fl::Vec2(s.y * aspect, s.y) : fl::Vec2(s.x, s.x / aspect);
          box.min = c - fit * 0.5f;
          box.max = c + fit * 0.5f;
        }
        uv = fl::Vec4(0, 0, 1, 1);
      } else if (!img->sprite.empty()) {
        fl::Vec4 s;
        if (spritesAtlas_.find(img->sprite, s)) {
          tex = spritesAtlas_.texture();
          uv = fl::Vec4(s.x, s.w, s.z, s.y);  // atlas rows run top-down
          if (img->preserveAspect) {
            fl::Vec2 sz = rc.size(), c = rc.center();
            float side = std::min(sz.x, sz.y);
            box.min = c - side * 0.5f;
            box.max = c + side * 0.5f;
          }
        }
      }
      fl::Vec2 q[4] = {apply(m, box.min), apply(m, {box.max.x, box.min.y}), apply(m, box.max),
                       apply(m, {box.min.x, box.max.y})};
      quad(q, uv, img->color, 0.f, tex);
    }
    if (const fl::Text* t = o.get<fl::Text>(); t && !t->text.empty() && t->color.w > 0.f) drawText(*t, rc, m, scale);
  }
  const bool clips = r && o.get<fl::ScrollView>();
  if (clips) {
    flushUi();
    fl::Rect c = r->screenRect;
    if (!clipStack_.empty()) {
      c.min = glm::max(c.min, clipStack_.back().min);
      c.max = glm::min(c.max, clipStack_.back().max);
    }
    clipStack_.push_back(c);
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(std::floor(c.min.x)), GLint(std::floor(c.min.y)), GLsizei(std::max(0.f, std::ceil(c.max.x - c.min.x))),
              GLsizei(std::max(0.f, std::ceil(c.max.y - c.min.y))));
  }
  for (fl::Object* ch : o.children()) widgetTree(*ch, m, scale);
  if (clips) {
    flushUi();
    clipStack_.pop_back();
    if (clipStack_.empty()) {
      glDisable(GL_SCISSOR_TEST);
    } else {
      const fl::Rect& c = clipStack_.back();
      glScissor(GLint(std::floor(c.min.x)), GLint(std::floor(c.min.y)), GLsizei(std::ceil(c.max.x - c.min.x)),
                GLsizei(std::ceil(c.max.y - c.min.y)));
    }
  }
}

void Renderer::quad(const fl::Vec2 c[4], const fl::Vec4& uv, const fl::Vec4& color, float mode, GLuint tex) {
  if (tex != uiTex_) {
    flushUi();
    uiTex_ = tex;
  }
  UiVertex v[4] = {{c[0], color, {uv.x, uv.y, mode}},
                   {c[1], color, {uv.z, uv.y, mode}},
                   {c[2], color, {uv.z, uv.w, mode}},
                   {c[3], color, {uv.x, uv.w, mode}}};
  for (int i : {0, 1, 2, 0, 2, 3}) uiVerts_.push_back(v[i]);
}

void Renderer::drawText(const fl::Text& t, const fl::Rect& rc, const glm::mat3& m, float scale) {
  if (!t.bold && !regularTried_) {
    regularTried_ = true;
    std::string ignored;  // without it, plain text falls back to the bold face
    fontRegular_.load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ignored);
  }
  Font& font = !t.bold && fontRegular_.loaded() ? fontRegular_ : font_;
  if (!font.loaded()) return;
  const float px = float(t.fontSize) * scale;
  if (px <= 0.5f) return;
  const float k = px / Font::kBasePixels;
  const std::vector<int> cps = decodeUtf8(t.text);
  auto advanceOf = [&](int a, int b) {
    float adv = font.glyph(a).advance;
    if (b >= 0) adv += font.kerning(a, b);
    return adv * k;
  };
  // Lines: hard breaks at '\n', soft breaks at spaces when a line outgrows the rectangle.
  std::vector<std::vector<int>> lines(1);
  const float maxW = rc.size().x;
  std::vector<int> word;
  auto width = [&](const std::vector<int>& l) {
    float w = 0.f;
    for (size_t i = 0; i < l.size(); ++i) w += advanceOf(l[i], i + 1 < l.size() ? l[i + 1] : -1);
    return w;
  };
  auto placeWord = [&]() {
    if (word.empty()) return;
    std::vector<int>& cur = lines.back();
    std::vector<int> tryLine = cur;
    if (!tryLine.empty()) tryLine.push_back(' ');
    tryLine.insert(tryLine.end(), word.begin(), word.end());
    if (!cur.empty() && maxW > 0.f && width(tryLine) > maxW + 0.5f) {
      lines.push_back(word);
    } else {
      cur = std::move(tryLine);
    }
    word.clear();
  };
  for (int cp : cps) {
    if (cp == '\n') {
      placeWord();
      lines.emplace_back();
    } else if (cp == ' ') {
      placeWord();
    } else if (cp != '\r') {
      word.push_back(cp);
    }
  }
  placeWord();

  const float asc = font.ascent() * k, desc = font.descent() * k;
  const float lineH = (font.ascent() - font.descent() + font.lineGap()) * k;
  const float blockH = lineH * float(lines.size()) - font.lineGap() * k;
  // Centre the block on the rectangle, ascender to descender.
  float baseline = rc.center().y + blockH * 0.5f - asc;
  struct G { fl::Vec2 lo, hi; fl::Vec4 uv; };
  std::vector<G> quads;
  for (const auto& l : lines) {
    float lw = width(l);
    float x = t.align == fl::Text::Align::Left ? rc.min.x : t.align == fl::Text::Align::Right ? rc.max.x - lw : rc.center().x - lw * 0.5f;
    for (size_t i = 0; i < l.size(); ++i) {
      const Font::Glyph& g = font.glyph(l[i]);
      if (g.visible) {
        float x0 = x + g.xoff * k, top = baseline - g.yoff * k;
        quads.push_back({{x0, top - g.h * k}, {x0 + g.w * k, top}, {g.u0, g.v1, g.u1, g.v0}});
      }
      x += advanceOf(l[i], i + 1 < l.size() ? l[i + 1] : -1);
    }
    baseline -= lineH;
  }
  (void)desc;
  GLuint tex = font.texture();  // after layout: uploads the glyphs met for the first time
  for (const G& g : quads) {
    fl::Vec2 q[4] = {apply(m, g.lo), apply(m, {g.hi.x, g.lo.y}), apply(m, g.hi), apply(m, {g.lo.x, g.hi.y})};
    quad(q, g.uv, t.color, 1.f, tex);
    ++stats_.glyphs;
  }
}

void Renderer::flushUi() {
  if (uiVerts_.empty()) return;
  glUseProgram(ui_.id);
  glUniform2f(glGetUniformLocation(ui_.id, "uScreen"), float(w_), float(h_));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, uiTex_);
  glUniform1i(ui_.uTex, 0);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVerts_.size() * sizeof(UiVertex)), uiVerts_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(uiVerts_.size()));
  glBindVertexArray(0);
  uiVerts_.clear();
  ++stats_.widgetBatches;
}

}  // namespace fistlane::gl
