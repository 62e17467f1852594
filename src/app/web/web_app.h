// The web build's one program state: engine, renderer, services and the options read from the URL.
// It lives in a static because emscripten_set_main_loop unwinds main() and its locals with it.
#pragma once

#include <emscripten/html5.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/audio_tap.h"
#include "app/journal.h"
#include "app/loop.h"
#include "app/options.h"
#include "app/service_log.h"
#include "app/trace.h"
#include "app/web/canvas_scale.h"
#include "app/web/web_gallery.h"
#include "backend/gl/gl_renderer.h"
#include "backend/web/web_input.h"
#include "platform/engine.h"

namespace fistlane::web {

// What the page's query string may ask for ("?fixed&seed=7&setting=GetTutorial=1&services=http://...").
struct PageOptions {
  uint32_t seed = 0;           // 0: a new seed per page load
  bool fixedStep = false;      // every drawn frame advances the game by exactly `step` seconds
  double step = 1.0 / 60.0;
  bool autoplay = false;       // the bot plays (attract mode, and the frame-rate benchmark)
  std::optional<float> skill;  // autoplay=SKILL: the bot's, 0..1
  bool record = false;         // keep a compact per-frame record for the test hook
  bool traceHash = false;      // hash the whole trace of every frame (the test compares it with a replay's)
  // Of the game's screen the canvas holds, 0.5..1; -1 (auto) adapts it to the frame rate; 0 (not
  // given): adaptive, but 1 with a fixed step, which then draws the same pictures every run.
  float scale = 0.f;
  std::string services;         // the leaderboard server, http(s)://HOST:PORT; empty: local scores only
  std::string scene = "Menu";
  std::vector<std::pair<std::string, int>> settings;  // written before the first scene
  std::vector<std::string> errors;  // what could not be used, one line each (the page warns of them)
};
PageOptions parsePageOptions(const std::string& query);

// Where the stored settings, userdata.dat and the leaderboard live; IndexedDB behind it.
inline constexpr const char* kDataDir = "/fistlane";

struct App {
  PageOptions options;
  // Before the engine: the services and their log outlive the scene that calls them.
  RunParts run;
  ServiceLog serviceLog;
  std::unique_ptr<WebGallery> gallery;
  std::unique_ptr<fl::Engine> engine;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  std::shared_ptr<gl::Renderer> renderer;
  CanvasGraphics* graphics = nullptr;  // the engine's, drawing through `renderer`
  CanvasScale canvasScale;             // of the game's screen the canvas holds
  AudioTap* audio = nullptr;
  std::unique_ptr<GameLoop> loop;
  JournalWriter journal;
  TraceMemory traceMemory;
  Hasher traceHash;          // with ?tracehash: the hash of every trace line so far
  PointerRouter pointer;
  FrameClock clock{0.0};     // seconds of performance.now()
  bool started = false;      // storage synced in, the first scene asked for
  bool firstFrameDrawn = false;
  bool hidden = false;
  std::vector<std::string> record;  // compact frame lines since the hook last took them
  // The main thread's share of the frames so far, in ms of performance.now(): the whole callback,
  // read with the renderer's share (CanvasGraphics::drawMs) by the frame-rate benchmark.
  struct {
    uint64_t frames = 0;
    double frameMs = 0.0;
  } cost;
};

App& app();

// Steps of start-up (web_main.cpp).
void startGame();  // after the saved data is in memory

// The compact per-frame line kept for the test hook (web_hooks.cpp).
std::string compactFrame(fl::Engine& engine);
// The full trace line of the frame just run, as the desktop's --trace writes it.
std::string fullTraceLine(App& a);

}  // namespace fistlane::web
