// A "Game" scene on the null backends with helpers to read the track and to stage cubes and hits.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu/store/data_transistor.h"
#include "platform/engine.h"
#include "player/moving_char.h"
#include "scenes/scenes.h"
#include "track/enemy.h"
#include "track/fist.h"
#include "track/generator.h"

namespace tracktest {

inline std::filesystem::path freshDataDir() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("fistlane-track-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct GameOptions {
  uint32_t seed = 1;
  bool tutorialDone = true;
  std::vector<fl::TextureRef> photos;
  bool photoSet = false;  // a set was loaded (possibly empty); false: none ever loaded
  bool loadScene = true;
};

class Game {
 public:
  explicit Game(GameOptions o = {}) : dir_(freshDataDir()) {
    fl::EngineDesc d;
    d.seed = o.seed;
    d.dataDir = dir_;
    d.echoLog = false;
    engine = std::make_unique<fl::Engine>(d);
    scenes::registerAll(*engine);
    if (o.tutorialDone) engine->settings().setInt("GetTutorial", 1);
    // The photo store outlives scenes; each test game sets it as the menu would have left it.
    if (o.photos.empty() && !o.photoSet) {
      DataTransistor::UserData.reset();
    } else {
      DataTransistor::UserData = std::make_shared<UserData>();
      DataTransistor::UserData->userTextures = o.photos;
    }
    if (o.loadScene) load();
  }
  ~Game() {
    DataTransistor::UserData.reset();
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void load() {
    engine->loadScene("Game");
    engine->frame(0.f);  // creation, no fixed step yet
  }

  fl::Scene& scene() { return engine->scene(); }
  MovingChar& moving() { return *scene().find("Char")->get<MovingChar>(); }
  Generator& gen() { return *scene().find("Generator")->get<Generator>(); }
  fl::Object& keeper() { return *gen().CubesKeeper; }
  fl::Object& roads() { return *gen().RoadsKeeper; }
  fl::Object& leftFist() { return *moving().leftfist; }
  fl::Object& rightFist() { return *moving().rightfist; }
  fl::NullAudio& audio() { return dynamic_cast<fl::NullAudio&>(engine->audio()); }
  float fixedDelta() const { return engine->time().fixedDelta; }
  double now() const { return engine->time().now; }

  // Frames of exactly one fixed step each, so each frame is one physics step.
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine->frame(fixedDelta());
  }
  void seconds(double s) { steps(static_cast<int>(s / fixedDelta() + 0.5)); }
  // Long stretches in frames of five fixed steps each (the longest frame the engine takes).
  void coarse(double s) {
    const int frames = static_cast<int>(s / (5.0 * fixedDelta()) + 0.5);
    for (int i = 0; i < frames; ++i) engine->frame(5.f * fixedDelta());
  }
  // Runs until the intro pose has handed over to play.
  void skipIntro() {
    for (int i = 0; i < 600 && moving().initPlayer; ++i) steps(1);
    ASSERT_FALSE(moving().initPlayer);
  }

  std::vector<fl::Object*> liveCubes() {
    std::vector<fl::Object*> out;
    for (fl::Object* c : keeper().children())
      if (!c->isDestroyed()) out.push_back(c);
    return out;
  }
  std::vector<fl::Object*> liveRoads() {
    std::vector<fl::Object*> out;
    for (fl::Object* c : roads().children())
      if (!c->isDestroyed()) out.push_back(c);
    return out;
  }
  // A quiet track: no cubes, no timed rows, lives that never run out.
  void quiet() {
    for (fl::Object* c : liveCubes()) c->destroy();
    gen().timeToSpawn = 1e9f;
    steps(1);
  }
  // Places a cube or box the way the generator does: on a lane's aim point, `depth` beyond it.
  fl::Object& place(int lane, float depth, bool bonus = false) {
    const fl::Vec3 p = moving().accTarget.at(static_cast<std::size_t>(lane))->position();
    return placeAt({p.x, p.y, p.z + depth}, bonus);
  }
  fl::Object& placeAt(fl::Vec3 world, bool bonus = false) {
    fl::Object& c = scene().copy(*gen().cubes[bonus ? 1 : 0], world, fl::Quat(1.f, 0.f, 0.f, 0.f), &keeper());
    return c;
  }
  static fl::Object& intact(fl::Object& cube) { return *cube.child(0)->child(0); }
  static bool shattered(fl::Object& cube) {
    fl::Object& h = *cube.child(0);
    if (h.child(0)->activeSelf()) return false;
    for (std::size_t i = 1; i < h.childCount(); ++i)
      if (!h.child(i)->activeSelf()) return false;
    return true;
  }
  int count(const std::string& clip) const { return const_cast<Game*>(this)->audio().count(clip); }

  std::unique_ptr<fl::Engine> engine;

 private:
  std::filesystem::path dir_;
};

}  // namespace tracktest
