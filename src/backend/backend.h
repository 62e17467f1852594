// What the main loop needs of a backend: events in, a drawn frame out. The SDL backend serves the
// window and headless runs (SDL's offscreen video driver); a build without one (the web's replayer)
// runs --no-draw only.
#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"

namespace fistlane {

struct BackendOptions {
  bool headless = false;    // SDL offscreen video driver + dummy audio driver, no X server
  bool draw = true;         // false: --no-draw, the engine keeps its null graphics
  bool fullscreen = false;
  int width = 540, height = 960;  // window size (headless: the picture size)
  float sceneScale = 0.f;  // of the size the 3D scene is drawn at, 0.5..1; 0: adaptive in a window, 1 headless
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Installs graphics and audio into the engine (audio that cannot open is a warning, never fatal).
  virtual bool attach(fl::Engine& engine, std::string& error) = 0;
  // Pumps window and input events into the engine; false when the player closed the window.
  virtual bool pollEvents(fl::Engine& engine) = 0;
  // Shows the frame just drawn (window) or does nothing (headless).
  virtual void present() = 0;
  // Seconds between two pictures of the display while swaps wait for it (vsync); 0 when unknown.
  virtual double frameInterval() const { return 0.0; }
  // Writes the frame just drawn as a PNG; false with the reason on failure.
  virtual bool screenshot(const std::string& path, std::string& error) = 0;
};

// Defined by the SDL backend.
std::unique_ptr<Backend> makeSdlBackend(const BackendOptions& options);

}  // namespace fistlane
