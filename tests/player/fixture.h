// A small "Game" scene holding only the player's part (camera, canvas, Char, fists, aim points,
// captions) plus an empty cube container, run through the real engine loop with scripted input.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "scenes/scenes.h"
#include "track/fist.h"
#include "track/occlusion_fog.h"
#include "tutorial/tutorial.h"

namespace player_test {

// Records what the game reports to the game services.
class RecordingGames : public fl::GameServices {
 public:
  void signIn(Done done) override {
    signedIn = true;
    if (done) done(true);
  }
  bool isSignedIn() const override { return signedIn; }
  void reportProgress(const std::string& id, double progress, Done done) override {
    progressReports.emplace_back(id, progress);
    if (done) done(true);
  }
  void reportScore(int64_t score, const std::string& id, Done done) override {
    scoreReports.emplace_back(score, id);
    if (done) done(true);
  }
  void showLeaderboard() override {}

  bool signedIn = false;
  std::vector<std::pair<std::string, double>> progressReports;
  std::vector<std::pair<int64_t, std::string>> scoreReports;
};

struct Options {
  bool tutorialDone = true;  // "GetTutorial" stored as 1 before the scene starts
  bool withServices = true;
  bool finishIntro = true;   // run frames until the intro pose has opened the input
  std::function<void(scenes::GameScene&)> adjust;  // scene edits before the first frame
};

class PlayerGame {
 public:
  static constexpr float kDt = 0.02f;  // one frame, one fixed step

  explicit PlayerGame(Options opt = {}) {
    static int counter = 0;
    dataDir_ = std::filesystem::temp_directory_path() /
               ("fistlane_player_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dataDir_);
    std::filesystem::create_directories(dataDir_);
    fl::EngineDesc desc;
    desc.dataDir = dataDir_;
    desc.echoLog = false;
    engine = std::make_unique<fl::Engine>(desc);
    if (opt.withServices) {
      fl::Services s;
      s.games = &games;
      engine->setServices(s);
    }
    if (opt.tutorialDone) engine->settings().setInt("GetTutorial", 1);
    engine->registerScene("PlayerGame", [this, opt](fl::Scene& scene) {
      scenes::GameScene g{scene};
      scenes::buildGameCommon(g);
      scenes::buildGamePlayer(g);
      fl::Object& keeper = scene.create("CubesKeeper");
      g.moving->cubekeeper = keeper;
      fl::Object& fogObject = *g.camera;
      g.moving->occlusionFog = &fogObject.add<OcclusionFog>();
      g.moving->occlusionFog->FogColor = {0.6f, 0.7f, 0.9f, 1.f};
      if (opt.adjust) opt.adjust(g);
      mc = g.moving;
    });
    engine->loadScene("PlayerGame");
    if (opt.finishIntro) {
      // The pose opens the input; the fade-in of the icons (50 frames) may still be running.
      int n = 0;
      for (; n < 400 && (mc->initPlayer || n < 55); ++n) frame();
      EXPECT_FALSE(mc->initPlayer) << "the intro pose never ended";
    }
  }
  ~PlayerGame() {
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }

  void frame(float dt = kDt) { engine->frame(dt); }
  void frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  // Game seconds of frames at kDt.
  void run(float seconds) { frames(static_cast<int>(seconds / kDt + 0.5f)); }

  void press(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Down, p}); }
  void release(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Up, p}); }
  // A press on one frame and the release on the next: the release is read on the second frame's
  // tick, so the throw happens on the fixed tick of the frame after.
  void gesture(fl::Vec2 from, fl::Vec2 to) {
    press(from);
    frame();
    release(to);
    frame();
  }
  void tap(fl::Vec2 at) { gesture(at, at); }

  fl::Object& left() const { return *mc->leftfist; }
  fl::Object& right() const { return *mc->rightfist; }
  fl::Vec3 aim(int lane) const { return mc->accTarget[static_cast<std::size_t>(lane)]->position(); }
  Tutorial& lesson() const { return *mc->object().get<Tutorial>(); }
  fl::MeshRenderer& hand(fl::Object& fist) const { return *fist.child(0)->child(1)->get<fl::MeshRenderer>(); }
  fl::Image& icon(int k) const { return *mc->LifesImg->child(static_cast<std::size_t>(k))->get<fl::Image>(); }
  fl::Text& text(const fl::ObjectRef& o) const { return *o->get<fl::Text>(); }
  int count(const std::string& clip) const {
    auto* audio = dynamic_cast<fl::NullAudio*>(&engine->audio());
    return audio ? audio->count(clip) : 0;
  }

  RecordingGames games;
  std::unique_ptr<fl::Engine> engine;
  MovingChar* mc = nullptr;

 private:
  std::filesystem::path dataDir_;
};

inline bool near(fl::Vec3 a, fl::Vec3 b, float eps = 1e-5f) { return glm::length(a - b) <= eps; }

}  // namespace player_test
