// The SDL2 backend: window or offscreen surface, GLES 3.0 context, pointer and window events, sound.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "backend/backend.h"
#include "backend/gl/gl_renderer.h"
#include "backend/sdl/sdl_audio.h"

namespace fistlane::sdl {

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(const BackendOptions& options) : opt_(options) {}
  ~SdlBackend() override;
  bool attach(fl::Engine& engine, std::string& error) override;
  bool pollEvents(fl::Engine& engine) override;
  void present() override;
  bool screenshot(const std::string& path, std::string& error) override;
  double frameInterval() const override;

  // For tests and the benchmark.
  gl::Renderer* renderer() const { return renderer_.get(); }
  SDL_Window* window() const { return window_; }
  SdlAudio* audio() const { return audio_.get(); }
  // One SDL event as pollEvents() would take it; false when it asks to quit.
  bool handle(const SDL_Event& e, fl::Engine& engine);
  bool pausedByWindow() const { return focusLost_ || minimized_; }

 private:
  void syncSize();
  fl::Vec2 mousePixels(int x, int y) const;
  void updatePause(fl::Engine& engine);

  BackendOptions opt_;
  bool sdlInit_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::shared_ptr<gl::Renderer> renderer_;
  std::shared_ptr<SdlAudio> audio_;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
  SDL_TouchID touch_ = 0;
  bool mouseDown_ = false;
  bool focusLost_ = false, minimized_ = false, paused_ = false;
  bool vsync_ = false;  // swaps wait for the display
};

}  // namespace fistlane::sdl
