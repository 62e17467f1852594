// SDL2 window, context and events for desktop and headless runs; screenshots of the drawn frame.
#include "backend/sdl/sdl_backend.h"

#include "backend/gl/graphics_link.h"

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace fistlane {
namespace sdl {

namespace {
using gl::GraphicsLink;

// The audio device belongs to this backend too; the engine holds only this forwarder.
class AudioLink : public fl::AudioOut {
 public:
  explicit AudioLink(std::shared_ptr<SdlAudio> a) : a_(std::move(a)) {}
  void play(const fl::ClipRef& c, float v) override { a_->play(c, v); }
  void setMasterVolume(float v) override { a_->setMasterVolume(v); }
  float masterVolume() const override { return a_->masterVolume(); }
  void setPaused(bool p) override { a_->setPaused(p); }

 private:
  std::shared_ptr<SdlAudio> a_;
};

// Mesa's software driver is unloaded at exit and LeakSanitizer then loses the roots of its
// allocations; keeping the already-loaded driver resident avoids the false report.
void pinSoftwareDriver() {
  const char* paths[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                         "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"};
  for (const char* p : paths)
    if (dlopen(p, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) return;
}
}  // namespace

SdlBackend::~SdlBackend() {
  if (renderer_) renderer_->releaseGl();
  if (audio_) audio_->close();
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdlInit_) SDL_Quit();
}

bool SdlBackend::attach(fl::Engine& engine, std::string& error) {
  if (opt_.headless) {
    // No X server: SDL's offscreen driver gives an EGL context on Mesa; sound goes nowhere. A
    // driver chosen explicitly for audio (disk, for a test) is kept.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is a mouse; touches come as fingers
  Uint32 systems = SDL_INIT_EVENTS | (opt_.draw ? SDL_INIT_VIDEO : 0);
  if (SDL_Init(systems) != 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  sdlInit_ = true;

  if (opt_.draw) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);  // an opaque window; alpha is ours offscreen
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!opt_.headless) flags |= SDL_WINDOW_RESIZABLE;
    if (opt_.fullscreen && !opt_.headless) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Fistlane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt_.width, opt_.height, flags);
    if (!window_) {
      error = std::string("window: ") + SDL_GetError();
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      error = std::string("OpenGL ES 3.0 context: ") + SDL_GetError();
      return false;
    }
    pinSoftwareDriver();
    // Vsync in a window; a failure (GLX under Xvfb) is harmless because swaps do not block there.
    vsync_ = SDL_GL_SetSwapInterval(opt_.headless ? 0 : 1) == 0 && !opt_.headless;
    renderer_ = std::make_shared<gl::Renderer>();
    std::string glError;
    if (!renderer_->init(glError)) {
      renderer_.reset();
      error = "renderer: " + glError;
      return false;
    }
    if (!glError.empty()) engine.log().warn("renderer: " + glError);  // e.g. no font: no captions
    syncSize();
    // Headless runs at a fixed frame time draw the same pictures every time: a fixed scale there.
    if (opt_.sceneScale > 0.f || opt_.headless)
      renderer_->setSceneScale(opt_.sceneScale > 0.f ? opt_.sceneScale : 1.f);
    else
      renderer_->setAdaptiveSceneScale(frameInterval() > 0.0 ? frameInterval() : 1.0 / 60.0);
    engine.setGraphics(std::make_unique<GraphicsLink>(renderer_));
  }

  std::string audioError;
  audio_ = SdlAudio::open(audioError);
  if (audio_) {
    float v = engine.audio().masterVolume();  // whatever the game set before the device existed
    audio_->setMasterVolume(v);
    engine.setAudio(std::make_unique<AudioLink>(audio_));
  } else {
    engine.log().warn(audioError + " (playing without sound)");
    engine.setAudio(std::make_unique<fl::NullAudio>());
  }
  return true;
}

void SdlBackend::syncSize() {
  if (!window_ || !renderer_) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
  renderer_->setScreenSize(w, h);
}

fl::Vec2 SdlBackend::mousePixels(int x, int y) const {
  // Window points to drawable pixels (high-DPI), origin moved to the bottom left.
  int ww = opt_.width, wh = opt_.height, dw = ww, dh = wh;
  if (window_) {
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
  }
  float sx = ww > 0 ? float(dw) / float(ww) : 1.f, sy = wh > 0 ? float(dh) / float(wh) : 1.f;
  return fl::Vec2(float(x) * sx, float(dh) - float(y) * sy);
}

void SdlBackend::updatePause(fl::Engine& engine) {
  bool p = focusLost_ || minimized_;
  if (p == paused_) return;
  paused_ = p;
  engine.setPaused(p);
}

bool SdlBackend::handle(const SDL_Event& e, fl::Engine& engine) {
  using K = fl::PointerEvent::Kind;
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      minimized_ = true;
      updatePause(engine);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      minimized_ = false;
      updatePause(engine);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return false;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focusLost_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focusLost_ = false;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          minimized_ = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          minimized_ = false;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          syncSize();
          break;
        default:
          break;
      }
      updatePause(engine);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !fingerDown_) {
        mouseDown_ = true;
        engine.input().push({K::Down, mousePixels(e.button.x, e.button.y)});
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
        mouseDown_ = false;
        engine.input().push({K::Up, mousePixels(e.button.x, e.button.y)});
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID && !fingerDown_)
        engine.input().push({K::Move, mousePixels(e.motion.x, e.motion.y)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const SDL_TouchFingerEvent& f = e.tfinger;
      if (f.touchId == SDL_MOUSE_TOUCHID) break;  // made from the mouse, which we read already
      fl::Vec2 size = renderer_ ? renderer_->screenSize() : fl::Vec2(float(opt_.width), float(opt_.height));
      fl::Vec2 p(f.x * size.x, (1.f - f.y) * size.y);
      // The first finger down is the pointer until it lifts; other fingers are ignored.
      if (e.type == SDL_FINGERDOWN) {
        if (fingerDown_ || mouseDown_) break;
        fingerDown_ = true;
        finger_ = f.fingerId;
        touch_ = f.touchId;
        engine.input().push({K::Down, p});
      } else if (fingerDown_ && f.fingerId == finger_ && f.touchId == touch_) {
        if (e.type == SDL_FINGERUP) {
          fingerDown_ = false;
          engine.input().push({K::Up, p});
        } else {
          engine.input().push({K::Move, p});
        }
      }
      break;
    }
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_F11 && window_ && !opt_.headless) {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        syncSize();
      } else if (e.key.keysym.sym == SDLK_AC_BACK || e.key.keysym.sym == SDLK_ESCAPE) {
        // Back pauses a game and resumes it; where nothing takes it (the menu) it leaves the app.
        if (!engine.input().onBack) return false;
        if (!e.key.repeat) engine.input().pushBack();
      }
      break;
    default:
      break;
  }
  return true;
}

bool SdlBackend::pollEvents(fl::Engine& engine) {
  SDL_Event e;
  bool running = true;
  while (SDL_PollEvent(&e))
    if (!handle(e, engine)) running = false;  // closing quits at once, after this batch
  syncSize();
  return running;
}

void SdlBackend::present() {
  if (!window_) return;
  if (!opt_.headless) {
    SDL_GL_SwapWindow(window_);
  } else if (renderer_ && renderer_->live()) {
    renderer_->endUnpacedFrame();  // nothing swaps offscreen to pace the frames
  }
}

double SdlBackend::frameInterval() const {
  if (!window_ || !vsync_) return 0.0;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 0.0;
  return 1.0 / double(mode.refresh_rate);
}

bool SdlBackend::screenshot(const std::string& path, std::string& error) {
  if (!renderer_ || !renderer_->live()) {
    error = "nothing is drawn in this run (--no-draw), so there is no picture to save";
    return false;
  }
  fl::Vec2 s = renderer_->screenSize();
  int w = int(s.x), h = int(s.y);
  std::vector<uint8_t> rgb = renderer_->readPixels();
  stbi_flip_vertically_on_write(1);  // GL rows run bottom-up
  if (!stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)) {
    error = "cannot write the PNG file " + path;
    return false;
  }
  return true;
}

}  // namespace sdl

std::unique_ptr<Backend> makeSdlBackend(const BackendOptions& options) {
  return std::make_unique<sdl::SdlBackend>(options);
}

}  // namespace fistlane
