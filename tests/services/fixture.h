// An engine with two empty scenes and the local services installed, driven by fixed frames, with
// taps on widgets through the real pointer path.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/engine.h"
#include "platform/helpers.h"
#include "services/local/local_services.h"
#include "services/local/overlay.h"

namespace svtest {

class ServicesTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.05f;

  fltest::TempDir dir;
  std::unique_ptr<fl::Engine> engine;
  fistlane::LocalServices local;
  bool inUpdate = false;  // true only while the services' update runs

  std::filesystem::path dataDir() const { return dir.path / "data"; }

  void start(fistlane::LocalServiceOptions o = {}) {
    local = {};
    engine.reset();
    fl::EngineDesc d = fltest::quietDesc(dataDir());
    d.screenSize = {540.f, 960.f};
    engine = std::make_unique<fl::Engine>(d);
    engine->registerScene("Game", [](fl::Scene&) {});
    engine->registerScene("Menu", [](fl::Scene&) {});
    engine->loadScene("Game");
    if (!o.clock) o.clock = [] { return int64_t(1735732800); };  // 2025-01-01T12:00:00Z
    local = fistlane::makeLocalServices(*engine, o);
    fl::Services s = local.services;
    s.update = [this] {
      inUpdate = true;
      local.services.update();
      inUpdate = false;
    };
    engine->setServices(s);
  }

  void TearDown() override {
    local = {};
    engine.reset();
  }

  // The services' clock: it goes on while a full-screen advert holds the game time still.
  double now() const { return engine->time().real; }
  // Whether a log line contains this text.
  bool logHas(const std::string& part) const {
    for (const auto& l : engine->log().lines())
      if (l.text.find(part) != std::string::npos) return true;
    return false;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(kDt);
  }
  // Runs frames until the services' clock reaches t.
  void runUntil(double t) {
    while (engine->time().real < t - 1e-9) engine->frame(kDt);
  }
  void runFor(double seconds) { runUntil(now() + seconds); }

  // A press and a release on the widget's centre, one frame each.
  void tap(const fl::Object* widget) {
    ASSERT_NE(widget, nullptr);
    const fl::Vec2 p = fistlane::overlay::screenCentre(*widget);
    engine->input().push({fl::PointerEvent::Kind::Down, p});
    engine->frame(kDt);
    engine->input().push({fl::PointerEvent::Kind::Up, p});
    engine->frame(kDt);
  }
};

// Everything under an object, depth first, as "name:text" for each text found.
inline std::vector<std::string> textsUnder(const fl::Object& o) {
  std::vector<std::string> out;
  if (const auto* t = o.get<fl::Text>()) out.push_back(t->text);
  for (const fl::Object* c : o.children()) {
    auto more = textsUnder(*c);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

}  // namespace svtest
