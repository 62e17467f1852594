// The SDL backend headless: pointer events from mouse and touch reach the engine with y upward,
// focus and minimising pause game time and sound, closing quits, screenshots show the frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "app/backend.h"
#include "backend/gl/gl_shaders.h"
#include "backend/sdl/sdl_backend.h"
#include "platform/engine.h"
#include "platform/render.h"

namespace {

// Runs the real SDL backend against a live engine in one process. start() builds the engine,
// attaches the backend and loads a scene that holds only a camera. A test then pushes SDL events
// onto the queue, and step() polls them and advances one frame, so what the events did can be read
// from the engine's input, clock, log or return value. start() must come before step() or any use
// of sdl, which is null until then. The Mixer tests further down need none of this and feed clips
// straight to a mixer.
class BackendTest : public ::testing::Test {
 protected:
  void start(bool draw = true) {
    // The process id keeps test processes that run side by side out of each other's directory;
    // tests within one process reuse the path, which TearDown empties.
    dir = std::filesystem::temp_directory_path() / ("fistlane-backend-" + std::to_string(::getpid()));
    fl::EngineDesc d;
    d.dataDir = dir;
    d.echoLog = false;
    engine = std::make_unique<fl::Engine>(d);
    fistlane::BackendOptions o;
    o.headless = true;
    o.draw = draw;
    backend = fistlane::makeSdlBackend(o);
    std::string error;
    ASSERT_TRUE(backend->attach(*engine, error)) << error;
    // A borrowed view of the object that backend owns, valid until TearDown resets it. The cast is
    // unchecked and relies on makeSdlBackend having made the object.
    sdl = static_cast<fistlane::sdl::SdlBackend*>(backend.get());
    engine->registerScene("Empty", [](fl::Scene& s) {
      auto& cam = s.create("Main Camera");
      cam.add<fl::Camera>().background = {0.2f, 0.6f, 0.4f, 1.f};
    });
    engine->loadScene("Empty");
  }
  void TearDown() override {
    // The engine goes first, while the backend it was attached to still exists. Left to member
    // destruction the order would be reversed, since backend is declared later.
    engine.reset();
    backend.reset();
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(dir, ec);
  }
  Uint32 windowId() const { return sdl->window() ? SDL_GetWindowID(sdl->window()) : 0; }
  // Polling comes before the frame, so events pushed beforehand are seen by this very frame. The
  // frame runs even when polling has just reported a quit.
  bool step() {
    bool running = backend->pollEvents(*engine);
    engine->frame(1.f / 60.f);
    return running;
  }

  std::unique_ptr<fl::Engine> engine;
  std::unique_ptr<fistlane::Backend> backend;
  fistlane::sdl::SdlBackend* sdl = nullptr;
  std::filesystem::path dir;
};

// Coordinates are SDL's, in pixels with y downward. The window id stays 0 because the parameter
// tables are built before any window exists; the Pointer test fills it in.
SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  }
  return e;
}

// SDL gives touch positions as fractions of the window, 0 to 1 with y downward. The default touch
// id only has to differ from SDL_MOUSE_TOUCHID, which marks touches made from a mouse.
SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID touch = 7) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.fingerId = id;
  e.tfinger.touchId = touch;
  return e;
}

// The expected state after one frame that received all the events together, which is why a click
// can have wentDown and wentUp both true while held is false.
struct PointerCase {
  const char* name;
  std::vector<SDL_Event> events;
  bool wentDown, wentUp, held;
  fl::Vec2 position;  // pixels, y up, in a 540 x 960 picture
};

class Pointer : public BackendTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(Pointer, ReachesTheEngineWithYUp) {
  start();
  const PointerCase& c = GetParam();
  // Each event is copied because the parameter is const and the window id still has to be written
  // into it.
  for (SDL_Event e : c.events) {
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) e.button.windowID = windowId();
    if (e.type == SDL_MOUSEMOTION) e.motion.windowID = windowId();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  step();
  const fl::PointerState& p = engine->input().pointer();
  EXPECT_EQ(p.wentDown, c.wentDown);
  EXPECT_EQ(p.wentUp, c.wentUp);
  EXPECT_EQ(p.held, c.held);
  EXPECT_NEAR(p.position.x, c.position.x, 0.5f);
  EXPECT_NEAR(p.position.y, c.position.y, 0.5f);
}

// Expected positions flip y in a 960 pixel high picture: a mouse press at y 200 becomes 960 - 200
// = 760. A touch at (0.25, 0.75) becomes 0.25 * 540 = 135 and (1 - 0.75) * 960 = 240. Ignored
// events must leave the position at its initial zero as well as the flags.
INSTANTIATE_TEST_SUITE_P(
    Events, Pointer,
    ::testing::Values(
        PointerCase{"MousePress", {mouse(SDL_MOUSEBUTTONDOWN, 100, 200)}, true, false, true, {100, 760}},
        PointerCase{"MouseDrag", {mouse(SDL_MOUSEBUTTONDOWN, 100, 200), mouse(SDL_MOUSEMOTION, 300, 900)}, true, false, true, {300, 60}},
        PointerCase{"MouseClick", {mouse(SDL_MOUSEBUTTONDOWN, 10, 10), mouse(SDL_MOUSEBUTTONUP, 20, 950)}, true, true, false, {20, 10}},
        PointerCase{"RightButtonIgnored", {mouse(SDL_MOUSEBUTTONDOWN, 100, 200, SDL_BUTTON_RIGHT)}, false, false, false, {0, 0}},
        PointerCase{"MouseMadeFromTouchIgnored", {mouse(SDL_MOUSEBUTTONDOWN, 100, 200, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)}, false, false, false, {0, 0}},
        PointerCase{"TouchPress", {finger(SDL_FINGERDOWN, 0.25f, 0.75f)}, true, false, true, {135, 240}},
        PointerCase{"TouchSwipe", {finger(SDL_FINGERDOWN, 0.5f, 0.5f), finger(SDL_FINGERMOTION, 0.5f, 0.1f), finger(SDL_FINGERUP, 0.5f, 0.1f)}, true, true, false, {270, 864}},
        PointerCase{"SecondFingerIgnored", {finger(SDL_FINGERDOWN, 0.25f, 0.75f, 1), finger(SDL_FINGERDOWN, 0.9f, 0.1f, 2), finger(SDL_FINGERUP, 0.9f, 0.1f, 2)}, true, false, true, {135, 240}},
        PointerCase{"TouchMadeFromMouseIgnored", {finger(SDL_FINGERDOWN, 0.25f, 0.75f, 1, SDL_MOUSE_TOUCHID)}, false, false, false, {0, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

struct PauseCase {
  const char* name;
  Uint8 away, back;
};
class WindowPause : public BackendTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(WindowPause, StopsGameTimeAndSoundUntilTheWindowReturns) {
  start();
  step();
  step();
  const double before = engine->time().now;
  EXPECT_GT(before, 0.0);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId();
  e.window.event = GetParam().away;
  SDL_PushEvent(&e);
  step();
  const double paused = engine->time().now;
  // Five running frames would add about 0.083 s, so a clock that still moved would show clearly.
  for (int i = 0; i < 5; ++i) step();
  EXPECT_TRUE(engine->time().paused);
  EXPECT_EQ(engine->time().now, paused);  // no game time passes while away
  // The step that receives the event may still count its own frame, but no more than that; 1e-9
  // absorbs rounding.
  EXPECT_LE(paused - before, 1.0 / 60.0 + 1e-9);
  ASSERT_NE(sdl->audio(), nullptr);
  EXPECT_TRUE(sdl->audio()->paused());
  e.window.event = GetParam().back;
  SDL_PushEvent(&e);
  step();
  step();
  EXPECT_FALSE(engine->time().paused);
  EXPECT_GT(engine->time().now, paused);
  EXPECT_FALSE(sdl->audio()->paused());
}

INSTANTIATE_TEST_SUITE_P(Events, WindowPause,
                         ::testing::Values(PauseCase{"Focus", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
                                           PauseCase{"Minimise", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}),
                         [](const auto& i) { return std::string(i.param.name); });

// Lost focus and minimising must be remembered separately: with one shared flag, the returning
// focus would resume a game whose window is still minimised.
TEST_F(BackendTest, MinimisedStaysPausedWhenFocusComesBackFirst) {
  start();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId();
  for (Uint8 ev : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
    e.window.event = ev;
    SDL_PushEvent(&e);
  }
  step();
  EXPECT_TRUE(engine->time().paused);
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  SDL_PushEvent(&e);
  step();
  EXPECT_FALSE(engine->time().paused);
}

TEST_F(BackendTest, ClosingTheWindowQuits) {
  start();
  EXPECT_TRUE(step());
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  EXPECT_FALSE(step());
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  EXPECT_FALSE(step());
}

TEST_F(BackendTest, ScreenshotIsTheFrameJustDrawn) {
  start();
  step();
  // The screenshot needs its directory to exist, as the failing case at the end of this test
  // shows.
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "shot.png").string();
  std::string error;
  ASSERT_TRUE(backend->screenshot(path, error)) << error;
  int w = 0, h = 0, n = 0;
  // The last argument forces three channels, so the index below can step by 3 whatever the PNG
  // itself holds.
  unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 960);
  // The centre pixel: row 480, column 270, so byte (480 * 540 + 270) * 3. Its expected values are
  // the background times 255, such as 0.2 * 255 = 51, with one step of tolerance for rounding.
  const unsigned char* p = img + (size_t(h / 2) * w + w / 2) * 3;
  EXPECT_NEAR(p[0], 51, 1);  // the camera's background, 0.2 0.6 0.4
  EXPECT_NEAR(p[1], 153, 1);
  EXPECT_NEAR(p[2], 102, 1);
  stbi_image_free(img);

  EXPECT_FALSE(backend->screenshot((dir / "no-such-dir" / "shot.png").string(), error));
  EXPECT_NE(error.find("no-such-dir"), std::string::npos) << error;
}

// Material programs are built when first drawn; every one of them compiles and links here, and a
// frame that needed none (a camera's background only) built none.
TEST_F(BackendTest, MaterialProgramsAreBuiltOnFirstUseAndAllBuild) {
  start();
  step();
  EXPECT_EQ(sdl->renderer()->builtPrograms(), 0u);
  std::string error;
  EXPECT_TRUE(sdl->renderer()->buildAllPrograms(error)) << error;
  EXPECT_TRUE(sdl->renderer()->programErrors().empty()) << sdl->renderer()->programErrors();
  EXPECT_EQ(sdl->renderer()->builtPrograms(), fistlane::gl::materialShaders().size());
}

TEST_F(BackendTest, WithoutDrawingThereIsNoScreenshotButTheGameRuns) {
  start(false);
  EXPECT_EQ(sdl->renderer(), nullptr);
  EXPECT_NE(dynamic_cast<fl::NullGraphics*>(&engine->graphics()), nullptr);
  EXPECT_TRUE(step());
  std::string error;
  EXPECT_FALSE(backend->screenshot((dir / "x.png").string(), error));
  EXPECT_FALSE(error.empty());
}

TEST_F(BackendTest, AudioThatCannotOpenIsAWarningNotAFailure) {
  // The driver name has to be set before start(), because attaching is what opens the audio. It is
  // put back to dummy straight after, or later tests in this process would find no audio, which
  // WindowPause requires.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  start();
  unsetenv("SDL_AUDIODRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(sdl->audio(), nullptr);
  EXPECT_NE(dynamic_cast<fl::NullAudio*>(&engine->audio()), nullptr);
  bool warned = false;
  for (const auto& l : engine->log().lines())
    if (l.level == fl::LogLine::Level::Warning && l.text.find("audio") != std::string::npos) warned = true;
  EXPECT_TRUE(warned);
  EXPECT_TRUE(step());
}

// ---- Mixing ---------------------------------------------------------------------------------

fl::ClipRef tone(int rate, int n, float amp) {
  auto c = std::make_shared<fl::AudioClip>();
  c->name = "tone";
  c->sampleRate = rate;
  // At 0.05 radians a sample one period is about 126 samples, so a block of 256 frames at the
  // clip's own rate reaches the full amplitude.
  for (int i = 0; i < n; ++i) c->samples.push_back(amp * std::sin(float(i) * 0.05f));
  return c;
}

float peakOf(const std::vector<float>& v) {
  float p = 0.f;
  for (float x : v) p = std::max(p, std::abs(x));
  return p;
}

TEST(Mixer, PlaysClipsUnderTheMasterVolumeAndLetsThemEnd) {
  fistlane::sdl::Mixer m(48000);
  m.play(tone(48000, 480, 0.4f), 1.f);
  // Output is interleaved stereo, two floats a frame; samples 20 and 21 are the two channels of
  // frame 10.
  std::vector<float> out(2 * 256);
  m.mix(out.data(), 256);
  EXPECT_NEAR(peakOf(out), 0.4f, 0.01f);
  EXPECT_EQ(out[20], out[21]);  // both channels
  m.mix(out.data(), 256);
  EXPECT_EQ(m.voices(), 0u);  // 480 samples are done after 512 frames
  m.setMasterVolume(0.f);
  m.play(tone(48000, 480, 0.4f), 1.f);
  m.mix(out.data(), 256);
  EXPECT_EQ(peakOf(out), 0.f);
  m.setMasterVolume(0.5f);
  // No new play() here: the clip started at volume 0 must still be running and become audible once
  // the volume rises.
  m.mix(out.data(), 256);
  EXPECT_GT(peakOf(out), 0.f);
}

TEST(Mixer, ResamplesClipsOfAnotherRate) {
  fistlane::sdl::Mixer m(48000);
  m.play(tone(24000, 100, 0.4f), 1.f);  // 100 samples at half the rate last 200 frames
  std::vector<float> out(2 * 190);
  // 190 of the 200 frames leave the voice alive; the next 20 pass its end, so the length is pinned
  // between 190 and 210 frames.
  m.mix(out.data(), 190);
  EXPECT_EQ(m.voices(), 1u);
  m.mix(out.data(), 20);
  EXPECT_EQ(m.voices(), 0u);
}

TEST(Mixer, ManyVoicesStayBoundedAndLoudSumsAreLimited) {
  fistlane::sdl::Mixer m(48000);
  // Each clip lasts a full second, so none ends by itself and only the cap can hold the count
  // down. The equal tones add up in phase far beyond 1, so the peak has to be limited, yet must
  // stay above 0.9 rather than be turned down too far.
  for (int i = 0; i < 100; ++i) m.play(tone(48000, 48000, 0.5f), 1.f);
  EXPECT_EQ(m.voices(), fistlane::sdl::Mixer::kMaxVoices);
  std::vector<float> out(2 * 512);
  m.mix(out.data(), 512);
  EXPECT_LE(peakOf(out), 1.f);
  EXPECT_GT(peakOf(out), 0.9f);
}

}  // namespace
