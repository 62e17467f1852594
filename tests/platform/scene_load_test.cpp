// Scene loading by name: at the end of the frame, in the background, and what survives a change.
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

using fltest::Recorder;

struct Loader {
  fltest::TestEngine t;
  std::vector<std::string> j;
  std::vector<int> routineSteps;
  Loader() {
    auto build = [this](const std::string& name) {
      // The name is captured by value because the outer parameter is gone when the engine calls
      // the builder later. The captured this means that a Loader has to stay where it was built.
      return [this, name](fl::Scene& s) {
        auto& r = s.create(name + "Root").add<Recorder>(&j, name);
        // Each scene starts one endless routine on creation, so the number of running routines
        // shows whether the old scene's routine has gone.
        r.onCreated = [this](Recorder& self) {
          self.startRoutine([](std::vector<int>* steps) -> fl::Routine {
            for (int i = 0;; ++i) {
              steps->push_back(i);
              co_await fl::wait(0.f);
            }
          }(&routineSteps));
        };
      };
    };
    t.engine.registerScene("Menu", build("Menu"));
    t.engine.registerScene("Game", build("Game"));
  }
};

TEST(SceneLoad, OutsideAFrameAtOnce) {
  Loader l;
  EXPECT_TRUE(l.t.engine.hasScene("Game"));
  EXPECT_FALSE(l.t.engine.hasScene("Nope"));
  l.t.engine.loadScene("Menu");
  EXPECT_EQ(l.t.engine.scene().name(), "Menu");
  EXPECT_EQ(l.j, std::vector<std::string>{"Menu:created"}) << "creation at scene start";
  // An unknown name leaves the current scene in place and logs a line that contains the name.
  l.t.engine.loadScene("Nope");
  EXPECT_EQ(l.t.engine.scene().name(), "Menu");
  EXPECT_TRUE(l.t.engine.log().lines().back().text.find("Nope") != std::string::npos);
}

TEST(SceneLoad, DuringAFrameAtItsEndAndTheOldSceneGoesWithItsRoutines) {
  Loader l;
  l.t.engine.loadScene("Menu");
  l.t.engine.settings().setInt("OffSound", 0);
  fl::ObjectRef old = l.t.engine.scene().find("MenuRoot");
  auto* r = old->get<Recorder>();
  // The request comes from inside the scene it replaces, so the change has to wait until the ticks
  // are over.
  r->onFrame = [&](Recorder&) { l.t.engine.loadScene("Game"); };
  l.t.engine.frame(0.02f);
  EXPECT_FALSE(old);
  EXPECT_EQ(l.t.engine.scene().name(), "Game");
  // The old scene is destroyed before the new one is created, and the new one gets no tick in the
  // frame that loads it.
  const std::vector<std::string> want = {"Menu:created", "Menu:fixed", "Menu:frame", "Menu:destroyed", "Game:created"};
  EXPECT_EQ(l.j, want);
  EXPECT_EQ(l.t.engine.routines().running(), 1u) << "only the new scene's routine";
  // The fallback is 1, so reading 0 proves that the stored value is still there.
  EXPECT_EQ(l.t.engine.settings().getInt("OffSound", 1), 0) << "stored settings survive";
}

TEST(SceneLoad, InTheBackgroundReadyOnALaterFrame) {
  Loader l;
  l.t.engine.loadScene("Menu");
  auto* r = l.t.engine.scene().find("MenuRoot")->get<Recorder>();
  r->onFrame = [&](Recorder& self) {
    // Only the first tick asks for the load; a later tick must not ask again.
    if (self.count++ == 0) l.t.engine.loadSceneInBackground("Game");
  };
  l.t.engine.frame(0.02f);
  EXPECT_EQ(l.t.engine.scene().name(), "Menu");
  EXPECT_TRUE(l.t.engine.sceneLoadPending());
  l.t.engine.frame(0.02f);
  EXPECT_EQ(l.t.engine.scene().name(), "Game");
  EXPECT_FALSE(l.t.engine.sceneLoadPending());
}

}  // namespace
