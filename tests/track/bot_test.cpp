// The bot's taps on world objects land where the camera's ray finds them.
#include <gtest/gtest.h>

#include "app/bot.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace {

// Casts the pointer's ray on every press, the way the menu and the game-over choices do.
class PressProbe : public fl::BehaviourOf<PressProbe> {
 public:
  const char* typeName() const override { return "PressProbe"; }
  // Counts a press only in the frame the pointer goes down, so holding it adds nothing. A press is
  // a hit when the ray, cast up to 100 units, returns a collider with the button's tag.
  void frameTick() override {
    if (!engine().input().pointer().wentDown) return;
    ++presses;
    auto hit = engine().physics().rayFromCamera(engine().input().pointer().position, 100.f);
    if (hit && hit->collider->tag() == "PlayButton") ++hits;
  }
  int presses = 0, hits = 0;
};

struct Placement {
  fl::Vec3 camera;
  fl::Quat cameraTurn;
  fl::Vec3 button;
};

TEST(Bot, TapsTheMenusPlayObjectThroughTheCamera) {
  const Placement cases[] = {
      {{0.f, 0.f, 0.f}, fl::Quat(1.f, 0.f, 0.f, 0.f), {0.f, 0.f, 6.f}},
      {{0.f, 2.f, -3.f}, fl::euler(15.f, 0.f, 0.f), {1.5f, -0.5f, 7.f}},
      {{1.f, 0.f, 0.f}, fl::euler(0.f, -20.f, 0.f), {-1.5f, 0.7f, 5.f}},
  };
  // Each case gets its own engine and probe, so the counts start at 0.
  for (const Placement& c : cases) {
    fl::EngineDesc d;
    d.echoLog = false;
    d.dataDir = std::filesystem::temp_directory_path() / "fistlane-bot-test";
    fl::Engine engine(d);
    PressProbe* probe = nullptr;
    engine.registerScene("Menu", [&](fl::Scene& s) {
      fl::Object& cam = s.create("Main Camera");
      cam.setLocalPosition(c.camera);
      cam.setLocalRotation(c.cameraTurn);
      cam.add<fl::Camera>();
      fl::Object& button = s.create("Play");
      button.setLocalPosition(c.button);
      button.setTag("PlayButton");
      button.add<fl::BoxCollider>().size = fl::Vec3(0.6f);
      probe = &s.create("Probe").add<PressProbe>();
    });
    engine.loadScene("Menu");
    fistlane::Bot bot(engine, {});
    // beforeFrame comes first so that the bot acts ahead of the frame that follows. 200 frames of
    // 1/60 s give it about 3.3 seconds to tap.
    for (int i = 0; i < 200; ++i) {
      bot.beforeFrame();
      engine.frame(1.f / 60.f);
    }
    ASSERT_NE(probe, nullptr);
    // Without a press the next check would compare 0 with 0 and pass. Every press has to hit, so
    // one stray tap fails the case.
    EXPECT_GE(probe->presses, 1);
    EXPECT_EQ(probe->hits, probe->presses);
    std::filesystem::remove_all(d.dataDir);
  }
}

}  // namespace
