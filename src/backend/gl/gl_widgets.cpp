// Widget drawing from the draw list: images and distance-field text in quads batched by texture,
// clip rectangles through the scissor.
#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "backend/gl/gl_renderer.h"

namespace fistlane::gl {

namespace {
fl::Vec2 apply(const glm::mat3& m, fl::Vec2 p) { return fl::Vec2(m * fl::Vec3(p, 1.f)); }
}  // namespace

void Renderer::scissor(const fl::Rect* clip) {
  if (!clip) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  // Whole pixels that cover the rectangle; an empty or inverted one clips everything.
  const GLint x = GLint(std::floor(clip->min.x)), y = GLint(std::floor(clip->min.y));
  const GLsizei w = GLsizei(std::max(0.f, std::ceil(clip->max.x) - float(x)));
  const GLsizei h = GLsizei(std::max(0.f, std::ceil(clip->max.y) - float(y)));
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, w, h);
}

void Renderer::drawWidgets(const fl::DrawList& list) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  uiVerts_.clear();
  uiTex_ = 0;
  for (const fl::DrawList::Item& it : list.items) {
    switch (it.kind) {
      case fl::DrawList::Kind::Quad: {
        const fl::WidgetQuad& q = list.quads[it.index];
        fl::Vec4 uv(0, 1, 1, 0);  // u0, v at the bottom, u1, v at the top (textures are bottom-up)
        GLuint tex = white_;
        if (q.texture) {
          tex = textureFor(q.texture);
          uv = fl::Vec4(0, 0, 1, 1);
        } else if (!q.sprite.empty()) {
          fl::Vec4 s;
          if (spritesAtlas_.find(q.sprite, s)) {  // may draw the sprite: before texture()
            tex = spritesAtlas_.texture();
            uv = fl::Vec4(s.x, s.w, s.z, s.y);  // atlas rows run top-down
          }
        }
        quad(q.corners, uv, q.color, 0.f, tex);
        break;
      }
      case fl::DrawList::Kind::Text:
        drawText(list.texts[it.index]);
        break;
      case fl::DrawList::Kind::Clip:
        flushUi();
        scissor(it.index < list.clips.size() ? &list.clips[it.index] : nullptr);
        break;
      default:
        break;
    }
  }
  flushUi();
  scissor(nullptr);
  glDisable(GL_BLEND);
}

void Renderer::quad(const fl::Vec2 c[4], const fl::Vec4& uv, const fl::Vec4& color, float mode, GLuint tex) {
  if (tex != uiTex_ || mode != uiMode_) {
    flushUi();
    uiTex_ = tex;
    uiMode_ = mode;
  }
  UiVertex v[4] = {{c[0], color, {uv.x, uv.y, mode}},
                   {c[1], color, {uv.z, uv.y, mode}},
                   {c[2], color, {uv.z, uv.w, mode}},
                   {c[3], color, {uv.x, uv.w, mode}}};
  for (int i : {0, 1, 2, 0, 2, 3}) uiVerts_.push_back(v[i]);
}

void Renderer::drawText(const fl::TextDraw& t) {
  if (!t.bold && !regularTried_) {
    regularTried_ = true;
    std::string ignored;  // without it, plain text falls back to the bold face
    fontRegular_.load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ignored);
  }
  Font& font = !t.bold && fontRegular_.loaded() ? fontRegular_ : font_;
  if (!font.loaded()) return;
  const fl::Rect& rc = t.rect;
  const glm::mat3& m = t.transform;
  const float k = t.pixelSize / Font::kBasePixels;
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

  const float asc = font.ascent() * k;
  const float lineH = (font.ascent() - font.descent() + font.lineGap()) * k;
  const float blockH = lineH * float(lines.size()) - font.lineGap() * k;
  // Centre the block on the rectangle, ascender to descender.
  float baseline = rc.center().y + blockH * 0.5f - asc;
  struct G { int codepoint; fl::Vec2 topLeft; };  // of the glyph's bitmap, base pixels scaled by k
  std::vector<G> glyphs;
  for (const auto& l : lines) {
    float lw = width(l);
    float x = t.align == fl::Text::Align::Left ? rc.min.x : t.align == fl::Text::Align::Right ? rc.max.x - lw : rc.center().x - lw * 0.5f;
    for (size_t i = 0; i < l.size(); ++i) {
      const Font::Glyph& g = font.glyph(l[i]);
      if (g.visible) glyphs.push_back({l[i], {x + g.xoff * k, baseline - g.yoff * k}});
      x += advanceOf(l[i], i + 1 < l.size() ? l[i + 1] : -1);
    }
    baseline -= lineH;
  }
  // The outline fades out well inside the distance field's reach at caption sizes: each glyph's
  // quad covers only the rows and columns where its field rises above what the text shader shows as
  // nothing at this size, fewer pixels to blend. The shader's softness is 0.7 fwidth of the filtered
  // field; the widest it can be here: between two texels the field changes by at most kDistScale
  // levels (it is a distance), so the filtered field's gradient is at most sqrt(2) kDistScale a
  // texel, and |d/dx| + |d/dy| of it is at most that times the longer of the pixel's two diagonals in
  // texels; the bytes' rounding adds a level at each end of both differences.
  const glm::mat2 texelsPerPixel = glm::inverse(glm::mat2(fl::Vec2(m[0]), fl::Vec2(m[1])) * k);
  const float diagonal = std::max(glm::length(texelsPerPixel[0] + texelsPerPixel[1]), glm::length(texelsPerPixel[0] - texelsPerPixel[1]));
  const float widestFwidth = (Font::kDistScale * std::sqrt(2.f) * diagonal + 2.f) / 255.f;
  const float widest = std::isfinite(widestFwidth) ? std::clamp(widestFwidth * 0.7f, 0.004f, 0.25f) : 0.25f;
  const float level = (0.22f - widest) * 255.f;  // the outline's fade starts above this
  GLuint tex = font.texture();  // after layout: uploads the glyphs met for the first time
  for (const G& placed : glyphs) {
    const Font::Glyph& g = font.glyph(placed.codepoint);
    const fl::Vec2 uvPerTexel((g.u1 - g.u0) / g.w, (g.v1 - g.v0) / g.h);
    Font::Piece p;
    if (!font.inkBounds(placed.codepoint, level, p)) continue;
    const fl::Vec2 lo(placed.topLeft.x + p.x0 * k, placed.topLeft.y - p.y1 * k), hi(placed.topLeft.x + p.x1 * k, placed.topLeft.y - p.y0 * k);
    const fl::Vec4 uv(g.u0 + p.x0 * uvPerTexel.x, g.v0 + p.y1 * uvPerTexel.y, g.u0 + p.x1 * uvPerTexel.x, g.v0 + p.y0 * uvPerTexel.y);
    fl::Vec2 q[4] = {apply(m, lo), apply(m, {hi.x, lo.y}), apply(m, hi), apply(m, {lo.x, hi.y})};
    quad(q, uv, t.color, 1.f, tex);
    ++stats_.glyphs;
  }
}

void Renderer::flushUi() {
  if (uiVerts_.empty()) return;
  const Program& p = uiMode_ > 0.5f ? uiText_ : ui_;
  glUseProgram(p.id);
  glUniform2f(glGetUniformLocation(p.id, "uScreen"), float(w_), float(h_));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, uiTex_);
  glUniform1i(p.uTex, 0);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVerts_.size() * sizeof(UiVertex)), uiVerts_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(uiVerts_.size()));
  glBindVertexArray(0);
  uiVerts_.clear();
  ++stats_.widgetBatches;
}

}  // namespace fistlane::gl
