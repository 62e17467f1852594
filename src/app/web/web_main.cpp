// The web build's entry: WebGL 2 context, saved data synced in, then the engine on the browser's
// animation frames; the page's visibility pauses the game.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/journal_store.h"
#include "app/local_service_hooks.h"
#include "app/online_hooks.h"
#include "app/version.h"
#include "app/web/web_app.h"
#include "app/web/web_journal.h"
#include "backend/web/web_audio.h"
#include "backend/web/web_storage.h"
#include "platform/files.h"
#include "services/online/web/fetch_client.h"
#include "scenes/scenes.h"

// clang-format off
EM_JS(char*, fl_page_query, (), {
  var q = (typeof location !== "undefined" && location.search) ? location.search.substring(1) : "";
  var n = lengthBytesUTF8(q) + 1;
  var p = _malloc(n);
  stringToUTF8(q, p, n);
  return p;
});

// The canvas' CSS size is the page's business (index.html); the backing store follows it here.
EM_JS(double, fl_device_pixel_ratio, (), { return window.devicePixelRatio || 1; });

EM_JS(void, fl_mark_first_frame, (), {
  Module.flFirstFrameAt = performance.now();
  var l = document.getElementById("loading");
  if (l) l.style.display = "none";
  if (Module.onFirstFrame) Module.onFirstFrame();
});
// The browser's back gesture is the back key while the game takes it (pause, resume): one history
// entry of our own is kept on top; when the game does not take it, the browser goes back as ever.
EM_JS(void, fl_trap_back, (), {
  if (typeof history === "undefined" || typeof window === "undefined") return;
  history.pushState({fistlane: true}, "");
  window.addEventListener("popstate", function() {
    if (_fl_back_pressed()) history.pushState({fistlane: true}, "");
    else history.back();
  });
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE int fl_back_pressed() {
  fl::Engine* e = fistlane::web::app().engine.get();
  if (!e || !e->input().onBack) return 0;
  e->input().pushBack();
  return 1;
}

namespace fistlane::web {

namespace {

// Phones report a pixel ratio of 3 and more; beyond 2 the fill rate goes and nobody sees the gain.
constexpr double kMaxPixelRatio = 2.0;
// The journal file reaches IndexedDB this often (and when the page is hidden): a sync copies every
// file that changed, so once a frame would cost more than the frame. Each frame's own bytes are
// stored at once beside it (web_journal.h); the copy lets those go.
constexpr uint64_t kJournalSyncFrames = 120;

// The page keeps the screen awake while a game is on and buzzes on a lost life (index.html).
EM_JS(void, fl_page_play, (int playing, int lostLife), {
  if (window.fistlanePage) window.fistlanePage.play(playing !== 0, lostLife !== 0);
});

// Tells the page when play starts or stops and when a life is lost (only then: no call per frame).
void tellPage(fl::Engine& e) {
  static bool wasPlaying = false;
  static int lives = -1;
  const JournalSummary s = gameSummary(e);
  const bool playing = s.lives.has_value() && *s.lives > 0;
  const bool lost = s.lives && lives >= 0 && *s.lives < lives;
  lives = s.lives ? *s.lives : -1;
  if (playing != wasPlaying || lost) fl_page_play(playing, lost);
  wasPlaying = playing;
}

// The game's screen is the canvas' CSS size times the (capped) pixel ratio; its backing store holds
// the canvas scale of that.
void syncCanvasSize() {
  App& a = app();
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  const double ratio = std::min(fl_device_pixel_ratio(), kMaxPixelRatio);
  const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
  const float scale = a.canvasScale.scale();
  const int bw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int bh = std::max(1, static_cast<int>(std::lround(h * scale)));
  int cw = 0, ch = 0;
  emscripten_get_canvas_element_size("#canvas", &cw, &ch);
  if (cw != bw || ch != bh) emscripten_set_canvas_element_size("#canvas", bw, bh);
  const fl::Vec2 screen(static_cast<float>(w), static_cast<float>(h));
  PointerRouter::setScreen(screen);
  if (a.renderer) a.renderer->setScreenSize(bw, bh);
  if (a.graphics) a.graphics->setScreen(screen, static_cast<float>(bw) / static_cast<float>(w));
}

// Escape on a desktop browser, as in the window.
EM_BOOL onKey(int, const EmscriptenKeyboardEvent* e, void*) {
  if (std::strcmp(e->key, "Escape") != 0 || e->repeat) return EM_FALSE;
  return fl_back_pressed() ? EM_TRUE : EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  App& a = app();
  a.hidden = e->hidden != 0;
  if (a.engine) a.engine->setPaused(a.hidden);
  if (a.hidden) flushStorage();  // the page may never come back: the journal so far is kept
  // Coming back after a long time away must not count as one long frame.
  a.clock = FrameClock(emscripten_get_now() / 1000.0);
  return EM_FALSE;
}

EM_BOOL onContextLost(int, const void*, void*) {
  // Drawing stops; the game itself goes on. A reload brings the picture back.
  emscripten_log(EM_LOG_WARN, "fistlane: the WebGL context was lost");
  return EM_TRUE;
}

void frame() {
  App& a = app();
  if (!a.started || !a.engine) return;
  const double begun = emscripten_get_now();
  // The wall clock in the journal's steps, as on the desktop, so that the journal keeps it exactly.
  const float wall = a.clock.next(emscripten_get_now() / 1000.0);
  const float dt = a.options.fixedStep ? static_cast<float>(a.options.step) : wall;
  a.canvasScale.note(wall);
  syncCanvasSize();
  a.audio->clear();
  std::string error;
  if (a.loop->frame(dt, error) == GameLoop::Step::Failed) {
    // Only the journal can fail here: the game goes on unrecorded.
    emscripten_log(EM_LOG_WARN, "fistlane: %s (the rest of this game is not recorded)", error.c_str());
    a.loop->recordInto(nullptr);
  }
  if (a.journal.isOpen() && a.loop->framesRun() % kJournalSyncFrames == 0) flushStorage();
  tellPage(*a.engine);
  if (a.options.traceHash) a.traceHash.add(fullTraceLine(a) + "\n");
  if (a.options.record) {
    a.record.push_back(compactFrame(*a.engine));
    // A test that stops reading must not grow the page without bound.
    if (a.record.size() > 20000) a.record.erase(a.record.begin(), a.record.begin() + 10000);
  }
  if (!a.firstFrameDrawn) {
    a.firstFrameDrawn = true;
    fl_mark_first_frame();
  }
  ++a.cost.frames;
  a.cost.frameMs += emscripten_get_now() - begun;
}

bool createContext(App& a) {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = EM_FALSE;
  attrs.depth = EM_TRUE;
  attrs.stencil = EM_FALSE;
  // The scene is drawn into its own target and copied to the screen, so screen multisampling
  // would only cost fill rate.
  attrs.antialias = EM_FALSE;
  attrs.premultipliedAlpha = EM_FALSE;
  attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  a.context = emscripten_webgl_create_context("#canvas", &attrs);
  if (a.context <= 0) return false;
  emscripten_webgl_make_context_current(a.context);
  emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_FALSE,
                                           reinterpret_cast<em_webgl_context_callback>(onContextLost));
  return true;
}

}  // namespace

App& app() {
  static App instance;
  return instance;
}

void startGame() {
  App& a = app();
  fl::EngineDesc desc;
  desc.seed = a.options.seed ? a.options.seed
                             : static_cast<uint32_t>(std::fmod(emscripten_get_now() * 1000.0, 4294967295.0)) | 1u;
  desc.dataDir = kDataDir;
  a.engine = std::make_unique<fl::Engine>(desc);
  fl::Engine& e = *a.engine;
  // Every replaced file (settings, userdata.dat, the leaderboard) goes on to IndexedDB at once.
  e.files().setReplaceObserver([](const std::filesystem::path&) { flushStorage(); });
  e.log().info("web: saved data in " + std::string(kDataDir) + " (IndexedDB)");

  if (a.context > 0) {
    a.renderer = std::make_shared<gl::Renderer>();
    std::string error;
    if (a.renderer->init(error)) {
      if (!error.empty()) e.log().warn("renderer: " + error);
      // The canvas is what shrinks when frames are late; the scene fills whatever it holds.
      a.renderer->setSceneScale(1.f);
      if (a.options.scale > 0.f)
        a.canvasScale.fix(a.options.scale);
      else if (a.options.scale == 0.f && a.options.fixedStep)
        a.canvasScale.fix(1.f);
      auto graphics = std::make_unique<CanvasGraphics>(a.renderer);
      a.graphics = graphics.get();
      syncCanvasSize();
      e.setGraphics(std::move(graphics));
    } else {
      e.log().warn("renderer: " + error + " (nothing will be drawn)");
      a.renderer.reset();
    }
  } else {
    e.log().warn("web: no WebGL 2 context (nothing will be drawn)");
  }
  e.setAudio(std::make_unique<WebAudio>());
  a.audio = &AudioTap::install(e);

  // The desktop's local services, with the browser's file picker for a gallery.
  LocalServiceFlags flags;
  flags.options.gallery = false;
  LocalServices& local = installLocalServices(e, flags, a.run);
  a.gallery = std::make_unique<WebGallery>();
  fl::Services s = local.services;
  s.gallery = a.gallery.get();
  s.update = [local = local.services.update, gallery = a.gallery.get()] {
    local();
    gallery->update();
  };
  e.setServices(s);
  // ?services=URL: the shared board, through the browser's fetch; the outbox lives in the saved data.
  std::unique_ptr<InputSource> onlineFrames;
  if (!a.options.services.empty()) {
    OnlineOptions oo = onlineOptions(a.options.services, e);
    oo.stored = [] { flushStorage(); };
    std::string error;
    if (!installOnline(e, a.run, std::make_shared<FetchClient>(std::move(oo)), onlineFrames, error))
      e.log().warn(error + " (scores stay local)");
  }
  e.setServices(a.serviceLog.wrap(e.services()));

  scenes::registerAll(e);
  for (const auto& [name, value] : a.options.settings) e.settings().setInt(name, value);
  const std::string scene = e.hasScene(a.options.scene) ? a.options.scene : "Menu";

  a.loop = std::make_unique<GameLoop>(e, a.serviceLog);
  if (onlineFrames) a.loop->add(std::move(onlineFrames));
  if (a.options.autoplay) {
    BotOptions bo;
    bo.seed = desc.seed;
    if (a.options.skill) bo.skill = *a.options.skill;
    a.loop->add(std::make_unique<BotInput>(e, bo));
  }
  JournalHeader header;
  header.build = kBuildVersion;
  header.platform = "web";
  header.seed = desc.seed;
  header.scene = scene;
  header.width = static_cast<int>(e.screenSize().x);
  header.height = static_cast<int>(e.screenSize().y);
  header.settings = e.settings().all();
  header.photos = photoSetHash(e.files(), a.run.photoFileRead);
  std::string error;
  const std::string path = newJournalPath(e.files(), error);
  if (!path.empty()) keepEachPiece(a.journal, path);  // the header too
  if (!path.empty() && a.journal.open(path, header, error)) {
    a.loop->recordInto(&a.journal);
    a.run.journalPath = path;  // the online client sends each game from it
    pruneJournals(e.files(), kJournalsKept);
  } else {
    e.log().warn("journal: " + error + " (this game is not recorded)");
  }

  a.pointer.attach([&e](const fl::PointerEvent& ev) { e.input().push(ev); }, [] { WebAudio::unlock(); });
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
  fl_trap_back();

  // What the page said about itself while starting (storage, renderer, journal) went to the console
  // with the echo; the game's log, which the trace shows, begins with the first scene, as it does in
  // a replay of this game on the desktop.
  e.log().takeNew();
  e.loadScene(scene);
  a.clock = FrameClock(emscripten_get_now() / 1000.0);
  a.started = true;
}

}  // namespace fistlane::web

int main() {
  using namespace fistlane::web;
  App& a = app();
  char* query = fl_page_query();
  a.options = parsePageOptions(query ? query : "");
  std::free(query);
  for (const std::string& error : a.options.errors) emscripten_log(EM_LOG_WARN, "fistlane: %s", error.c_str());

  if (!createContext(a)) emscripten_log(EM_LOG_ERROR, "fistlane: this browser gives no WebGL 2 context");
  mountStorage(kDataDir, [](bool ok) {
    if (!ok) {
      emscripten_log(EM_LOG_WARN, "fistlane: playing without saved data");
      startGame();
      return;
    }
    restoreJournals(kDataDir, [] { startGame(); });
  });
  // The loop runs from the start; it draws nothing until the saved data is in (the page shows
  // its loading text meanwhile).
  emscripten_set_main_loop(frame, 0, 1);
  return 0;
}
