// A "Game" scene of the player and flow parts (no track: nothing travels unless a test makes it),
// registered as "Game" beside a dummy "Menu", with a scriptable advertising service, run through the
// real engine loop.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "flow/game_manager.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "scenes/scenes.h"
#include "services/local/local_services.h"
#include "track/occlusion_fog.h"
#include "tutorial/tutorial.h"

namespace flow_test {

// An advertising service whose initialisation, readiness and results the test decides. Notifications
// are queued and delivered from the engine's service update, on the main loop, like a real one.
class ScriptedAds : public fl::AdsService {
 public:
  void initialize(const std::string& id, bool test) override {
    ++initializeCalls;
    gameId = id;
    testMode = test;
    if (initializeAtOnce) initialized = true;
  }
  bool isInitialized() const override {
    ++initializedQueries;
    if (now) queryTimes.push_back(now());
    return initialized;
  }
  bool isReady(const std::string& p) const override { return ready.count(p) != 0; }
  void show(const std::string& p) override { shown.push_back(p); }
  void addListener(fl::AdsListener* l) override {
    listeners.push_back(l);
    // A listener that arrives late still hears of what is ready, as the local service does.
    if (announceReadyToNewListeners)
      for (const std::string& p : ready) post([this, l, p] { deliverReady(l, p); });
  }
  void removeListener(fl::AdsListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
  }
  void setBannerPosition(fl::BannerPosition p) override { bannerPosition = p; }
  void showBanner(const std::string& p) override {
    bannerShows.push_back(p);
    bannerVisible = true;
  }
  void hideBanner() override {
    ++bannerHides;
    bannerVisible = false;
  }

  // Test controls.
  void becomeReady(const std::string& p) {
    ready.insert(p);
    post([this, p] {
      for (fl::AdsListener* l : std::vector<fl::AdsListener*>(listeners)) deliverReady(l, p);
    });
  }
  void announce(const std::string& p) {  // a ready notification, also a repeated one
    post([this, p] {
      for (fl::AdsListener* l : std::vector<fl::AdsListener*>(listeners)) deliverReady(l, p);
    });
  }
  void finish(const std::string& p, fl::ShowResult r) {
    post([this, p, r] {
      for (fl::AdsListener* l : std::vector<fl::AdsListener*>(listeners)) l->onAdsDidFinish(p, r);
    });
  }
  void deliver() {
    std::deque<std::function<void()>> now;
    now.swap(queue_);
    for (auto& f : now) f();
  }

  bool initializeAtOnce = true;  // set-up finishes inside initialize()
  bool announceReadyToNewListeners = true;
  bool initialized = false;
  std::set<std::string> ready;
  std::string gameId;
  bool testMode = true;
  int initializeCalls = 0;
  mutable int initializedQueries = 0;
  std::function<double()> now;              // game time, to see when the service was asked
  mutable std::vector<double> queryTimes;
  std::vector<std::string> shown;
  std::vector<std::string> bannerShows;
  int bannerHides = 0;
  bool bannerVisible = false;
  fl::BannerPosition bannerPosition = fl::BannerPosition::BottomCenter;
  std::vector<fl::AdsListener*> listeners;
  int readyDelivered = 0;

 private:
  void post(std::function<void()> f) { queue_.push_back(std::move(f)); }
  void deliverReady(fl::AdsListener* l, const std::string& p) {
    if (std::find(listeners.begin(), listeners.end(), l) == listeners.end()) return;
    ++readyDelivered;
    l->onAdsReady(p);
  }
  std::deque<std::function<void()>> queue_;
};

struct Options {
  bool tutorialDone = true;
  bool withAds = true;
  bool fullScene = false;                  // the game's own "Game" scene, track and all
  std::optional<fistlane::AdsMode> localAds;  // the house adverts instead of the scripted service
  float dt = 0.02f;
  std::function<void(scenes::GameScene&)> adjust;  // scene edits before the first frame
  std::function<void(fl::Engine&)> beforeLoad;     // stored settings before the first scene
};

class FlowGame {
 public:
  explicit FlowGame(Options opt = {}) : opt_(std::move(opt)) {
    static int counter = 0;
    dataDir_ = std::filesystem::temp_directory_path() /
               ("fistlane_flow_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dataDir_);
    std::filesystem::create_directories(dataDir_);
    fl::EngineDesc desc;
    desc.dataDir = dataDir_;
    desc.echoLog = false;
    engine = std::make_unique<fl::Engine>(desc);
    ads.now = [this] { return engine->time().now; };
    fl::Services s;
    if (opt_.localAds) {
      fistlane::LocalServiceOptions lo;
      lo.ads = *opt_.localAds;
      lo.galleryDir = dataDir_;
      local = std::make_unique<fistlane::LocalServices>(fistlane::makeLocalServices(*engine, lo));
      s = local->services;
    } else if (opt_.withAds) {
      s.ads = &ads;
      s.update = [this] { ads.deliver(); };
    }
    engine->setServices(s);
    if (opt_.tutorialDone) engine->settings().setInt("GetTutorial", 1);
    if (opt_.beforeLoad) opt_.beforeLoad(*engine);
    engine->registerScene("Game", [this](fl::Scene& scene) {
      ++gameLoads;
      scenes::GameScene g{scene};
      scenes::buildGameCommon(g);
      scenes::buildGamePlayer(g);
      if (opt_.fullScene) {
        scenes::buildGameTrack(g);
      } else {
        g.moving->cubekeeper = scene.create("CubesKeeper");
      }
      scenes::buildGameFlow(g);
      if (opt_.adjust) opt_.adjust(g);
    });
    engine->registerScene("Menu", [this](fl::Scene& scene) {
      ++menuLoads;
      scene.create("MenuStandIn");
    });
    engine->loadScene("Game");
  }
  ~FlowGame() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }

  void frame() { engine->frame(opt_.dt); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void run(float seconds) { frames(static_cast<int>(std::ceil(seconds / opt_.dt - 1e-4f))); }
  // Frames until the condition holds (at most `limit`); false when it never did.
  bool until(const std::function<bool()>& cond, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (cond()) return true;
      frame();
    }
    return cond();
  }

  std::string sceneName() const { return engine->scene().name(); }
  MovingChar* mc() const {
    fl::Object* ch = engine->scene().find("Char");
    return ch ? ch->get<MovingChar>() : nullptr;
  }
  GameManager* gm() const {
    fl::Object* o = engine->scene().find("GameManager");
    return o ? o->get<GameManager>() : nullptr;
  }
  Tutorial* lesson() const { return mc() ? mc()->object().get<Tutorial>() : nullptr; }
  OcclusionFog* fog() const { return gm() ? gm()->occlusionFog.get() : nullptr; }

  // The intro pose over and the in-game intro's fade done, so the fog's w is left alone from here on.
  void finishIntro() {
    ASSERT_TRUE(until([&] { return !mc()->initPlayer; })) << "the intro pose never ended";
    ASSERT_TRUE(until([&] { return mc()->scoreTxt->get<fl::Text>()->color.w >= 0.999f; }))
        << "the in-game intro never ended";
  }
  // The last life lost, through the controller's own operation (as the base line does it), then the
  // fists turn until the choice cubes are up.
  void loseTheGame() {
    MovingChar& m = *mc();
    while (!m.GameOver) m.MinusHP();
    ASSERT_TRUE(until([&] { return !m.initMenu; })) << "the game-over pose never completed";
  }

  // The game lost with a continue on offer: the rewarded advert ready, the intro over, the last life
  // gone and the choice cubes up.
  void loseWithAContinueOffered() {
    ads.becomeReady("rewardedVideo");
    finishIntro();
    loseTheGame();
  }

  // The screen point over a world position, through the main camera (pixels, y up).
  fl::Vec2 screenPointOf(fl::Vec3 world) const {
    fl::Camera* cam = engine->scene().mainCamera();
    const fl::Vec2 size = engine->screenSize();
    const fl::Vec4 clip = cam->viewProjection(size) * fl::Vec4(world, 1.f);
    const fl::Vec2 ndc{clip.x / clip.w, clip.y / clip.w};
    return {(ndc.x + 1.f) * 0.5f * size.x, (ndc.y + 1.f) * 0.5f * size.y};
  }
  void press(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Down, p}); }
  void release(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Up, p}); }
  void tapAt(fl::Vec2 p) {
    press(p);
    frame();
    release(p);
    frame();
  }
  // A tap on the intact piece of a choice cube.
  void tapCube(const fl::ObjectRef& cube) {
    ASSERT_TRUE(cube) << "no such choice cube";
    tapAt(screenPointOf(cube->child(0)->child(0)->position()));
  }
  // A gesture: press on one frame, release on the next (pixels, y up).
  void gesture(fl::Vec2 from, fl::Vec2 to) {
    press(from);
    frame();
    release(to);
    frame();
  }

  int logCount(const std::string& text) const {
    int n = 0;
    for (const auto& l : engine->log().lines()) n += l.text == text;
    return n;
  }
  bool warned(const std::string& text) const {
    for (const auto& l : engine->log().lines())
      if (l.text == text && l.level == fl::LogLine::Level::Warning) return true;
    return false;
  }
  int played(const std::string& clip) const {
    auto* audio = dynamic_cast<fl::NullAudio*>(&engine->audio());
    if (!audio) return 0;
    return audio->count(clip);
  }

  // The services outlive the engine: the scene's listener leaves them at its destruction.
  ScriptedAds ads;
  std::unique_ptr<fistlane::LocalServices> local;
  std::unique_ptr<fl::Engine> engine;
  int gameLoads = 0;
  int menuLoads = 0;

 private:
  Options opt_;
  std::filesystem::path dataDir_;
};

// Whether a cube-like object is whole (intact piece shown, fragments hidden) or shattered.
inline bool whole(const fl::Object& cube) {
  const fl::Object& holder = *cube.child(0);
  if (!holder.child(0)->activeSelf()) return false;
  for (std::size_t i = 1; i < holder.childCount(); ++i)
    if (holder.child(i)->activeSelf()) return false;
  return true;
}
inline bool shattered(const fl::Object& cube) {
  const fl::Object& holder = *cube.child(0);
  if (holder.child(0)->activeSelf()) return false;
  for (std::size_t i = 1; i < holder.childCount(); ++i)
    if (!holder.child(i)->activeSelf()) return false;
  return holder.childCount() > 1;
}

}  // namespace flow_test

