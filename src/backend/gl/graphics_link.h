// The engine's handle on a renderer that the backend owns: the engine owns its graphics, but the GL
// context and the renderer belong to the backend, so either may be destroyed first.
#pragma once

#include <memory>

#include "backend/gl/gl_renderer.h"

namespace fistlane::gl {

class GraphicsLink : public fl::Graphics {
 public:
  explicit GraphicsLink(std::shared_ptr<Renderer> r) : r_(std::move(r)) {}
  void drawFrame(const fl::DrawList& l) override { r_->drawFrame(l); }
  fl::Vec2 screenSize() const override { return r_->screenSize(); }

 private:
  std::shared_ptr<Renderer> r_;
};

}  // namespace fistlane::gl
