// The frame: order of the engine's calls, fixed steps from the accumulator, creation rules.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/physics.h"

namespace {

using fl::Object;
using fltest::Recorder;

// A collider with a body overlaps a still one (one trigger entry in the first fixed step); a routine
// starts in the first frame tick; the camera's behaviour gets the image pass.
TEST(Frame, CallsComeInTheDocumentedOrder) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& cam = s.create("cam");
  cam.add<fl::Camera>();
  cam.add<Recorder>(&j, "cam");
  Object& mover = s.create("mover");
  mover.add<fl::Body>();
  mover.add<fl::SphereCollider>();
  auto& m = mover.add<Recorder>(&j, "mover");
  Object& wall = s.create("wall");
  wall.add<fl::BoxCollider>();
  m.onFrame = [](Recorder& self) {
    if (self.count++ == 0)
      self.startRoutine([](Recorder* r) -> fl::Routine {
        r->note("routine-first");
        co_await fl::wait(0.f);
        r->note("routine-second");
      }(&self));
  };
  t.engine.afterFixedStep = [&] { j.push_back("<step>"); };
  t.engine.afterFrame = [&] { j.push_back("<frame>"); };

  t.engine.frame(0.04f);  // two fixed steps
  t.engine.frame(0.02f);  // one
  const std::vector<std::string> want = {
      "cam:created", "mover:created",                                  // scene order
      "cam:fixed", "mover:fixed", "mover:trigger:wall", "<step>",     // step 1: ticks, move, entries
      "cam:fixed", "mover:fixed", "<step>",                            // step 2: still overlapping
      "cam:frame", "mover:frame", "mover:routine-first",              // frame ticks (start runs inline)
      "cam:picture", "<frame>",                                        // drawing, image pass
      "cam:fixed", "mover:fixed", "<step>",
      "cam:frame", "mover:frame", "mover:routine-second", "cam:picture", "<frame>"};
  EXPECT_EQ(j, want);
}

struct StepCase {
  std::vector<float> frames;
  uint64_t steps;
  double now;
};

TEST(Frame, FixedStepsFallDueFromAnAccumulatorAndLongFramesAreCut) {
  const StepCase cases[] = {
      {{0.02f}, 1, 0.02},
      {{0.01f, 0.01f, 0.01f}, 1, 0.03},
      {{1.f / 60, 1.f / 60, 1.f / 60}, 2, 0.05},
      {{0.05f}, 2, 0.05},
      {{0.1f}, 5, 0.1},
      {{2.5f}, 5, 0.1},                // a stall advances game time by maxDelta only
      {{2.5f, 2.5f, 2.5f}, 15, 0.3},
      {{0.f, -1.f}, 0, 0.0},           // nothing for a zero or negative frame time
  };
  for (const auto& c : cases) {
    fltest::TestEngine t;
    int ticks = 0;
    Object& o = t.scene().create("o");
    o.add<Recorder>().onFixed = [&](Recorder&) { ++ticks; };
    for (float dt : c.frames) t.engine.frame(dt);
    EXPECT_EQ(t.engine.time().fixedStep, c.steps) << c.frames[0];
    EXPECT_EQ(static_cast<uint64_t>(ticks), c.steps);
    EXPECT_NEAR(t.engine.time().now, c.now, 1e-6);
    EXPECT_EQ(t.engine.time().frame, c.frames.size());
  }
}

TEST(Frame, PausedFramesAdvanceNoGameTime) {
  fltest::TestEngine t;
  t.scene().create("o");
  t.engine.setPaused(true);
  t.engine.frame(0.05f);
  EXPECT_EQ(t.engine.time().now, 0.0);
  EXPECT_EQ(t.engine.time().fixedStep, 0u);
  EXPECT_TRUE(static_cast<fl::NullAudio&>(t.engine.audio()).paused);
  t.engine.setPaused(false);
  t.engine.frame(0.05f);
  EXPECT_NEAR(t.engine.time().now, 0.05, 1e-6);
}

// What stands still while paused and what goes on: no fixed or frame ticks, no routine steps (not
// even a routine that only waits for the next frame); the services' update and the unpaused clock go
// on; everything resumes where it stood.
TEST(Frame, APausedGameGetsNoTicksWhileServicesAndTheRealClockGoOn) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  Object& o = t.scene().create("o");
  auto& r = o.add<Recorder>(&j, "o");
  int steps = 0;
  r.onCreated = [&](Recorder& self) {
    self.startRoutine([](int* n) -> fl::Routine {
      for (;;) {
        ++*n;
        co_await fl::wait(0.f);
      }
    }(&steps));
  };
  int serviceUpdates = 0;
  fl::Services sv;
  sv.update = [&] { ++serviceUpdates; };
  t.engine.setServices(sv);
  t.engine.frame(0.02f);
  const int stepsBefore = steps;
  j.clear();

  t.engine.setPaused(fl::Engine::PauseReason::Advert, true);
  for (float dt : {0.02f, 0.05f, 0.5f}) t.engine.frame(dt);
  EXPECT_TRUE(j.empty()) << ::testing::PrintToString(j);
  EXPECT_EQ(steps, stepsBefore);
  EXPECT_EQ(serviceUpdates, 4);
  EXPECT_NEAR(t.engine.time().now, 0.02, 1e-6);
  EXPECT_NEAR(t.engine.time().real, 0.02 + 0.02 + 0.05 + 0.1, 1e-6);  // each frame cut to maxDelta
  EXPECT_EQ(t.engine.time().delta, 0.f);
  EXPECT_EQ(t.engine.time().frame, 4u);

  t.engine.setPaused(fl::Engine::PauseReason::Advert, false);
  t.engine.frame(0.02f);
  EXPECT_EQ(j, (std::vector<std::string>{"o:fixed", "o:frame"}));
  EXPECT_EQ(steps, stepsBefore + 1);
  EXPECT_NEAR(t.engine.time().now, 0.04, 1e-6);
}

// The window's focus and a full-screen advert pause the game each on its own: the game runs again only
// when neither holds it, in whatever order they let go. setPaused(bool) is the focus.
TEST(Frame, PauseReasonsDoNotLiftEachOther) {
  using R = fl::Engine::PauseReason;
  struct Step {
    R why;
    bool on;
    bool pausedAfter;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"focus back under the advert", {{R::Advert, true, true}, {R::Focus, true, true}, {R::Focus, false, true},
                                       {R::Advert, false, false}}},
      {"advert ends while away", {{R::Advert, true, true}, {R::Focus, true, true}, {R::Advert, false, true},
                                  {R::Focus, false, false}}},
      {"away first", {{R::Focus, true, true}, {R::Advert, true, true}, {R::Focus, false, true},
                      {R::Advert, false, false}}},
      {"told twice", {{R::Focus, true, true}, {R::Focus, true, true}, {R::Focus, false, false}}},
      {"lifted when never held", {{R::Advert, false, false}, {R::Focus, true, true}, {R::Advert, false, true},
                                  {R::Focus, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fltest::TestEngine t;
    auto& audio = static_cast<fl::NullAudio&>(t.engine.audio());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& st = c.steps[i];
      if (st.why == R::Focus)
        t.engine.setPaused(st.on);
      else
        t.engine.setPaused(st.why, st.on);
      EXPECT_EQ(t.engine.pausedFor(st.why), st.on);
      EXPECT_EQ(t.engine.time().paused, st.pausedAfter);
      EXPECT_EQ(audio.paused, st.pausedAfter);
      const double before = t.engine.time().now;
      t.engine.frame(0.02f);
      EXPECT_EQ(t.engine.time().now > before, !st.pausedAfter);
    }
  }
}

TEST(Frame, CopiesAreCreatedBeforeTheirFirstTickInEveryPhase) {
  // A copy made in each phase is created before the next phase, and is not ticked in the phase that
  // made it.
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& tpl = s.createTemplate("T");
  tpl.add<Recorder>(&j, "copy");
  Object& maker = s.create("maker");
  auto& m = maker.add<Recorder>(&j, "maker");
  m.onFixed = [&](Recorder& self) {
    if (self.count++ == 0) s.copy(tpl);
  };
  t.engine.frame(0.02f);
  const std::vector<std::string> want = {"maker:created", "maker:fixed", "copy:created", "maker:frame", "copy:frame"};
  EXPECT_EQ(j, want);
}

TEST(Frame, CopyMadeInCreationIsCreatedInTheSamePass) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& tpl = s.createTemplate("T");
  tpl.add<Recorder>(&j, "copy");
  s.create("maker").add<Recorder>(&j, "maker").onCreated = [&](Recorder&) { s.copy(tpl); };
  s.create("later").add<Recorder>(&j, "later");
  t.engine.frame(0.f);
  EXPECT_EQ(fltest::only(j, "created"), (std::vector<std::string>{"maker:created", "later:created", "copy:created"}));
}

TEST(Frame, TriggerEntriesNeverReachAnUncreatedBehaviour) {
  // A copy made during a fixed tick overlaps at once: it is created before the entries go out.
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& tpl = s.createTemplate("Cube");
  tpl.add<fl::Body>();
  tpl.add<fl::SphereCollider>();
  tpl.add<Recorder>(&j, "cube");
  Object& wall = s.create("wall");
  wall.add<fl::BoxCollider>();
  auto& w = wall.add<Recorder>(&j, "wall");
  w.onFixed = [&](Recorder& self) {
    if (self.count++ == 0) s.copy(tpl);
  };
  t.engine.frame(0.02f);
  const std::vector<std::string> want = {"wall:created", "wall:fixed", "cube:created", "wall:trigger:Cube",
                                         "cube:trigger:wall", "wall:frame", "cube:frame"};
  EXPECT_EQ(j, want);
}

TEST(Frame, InactiveAndDisabledBehavioursWaitForCreationAndGetNoCalls) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  Object& parent = s.create("parent");
  parent.setActive(false);
  Object& child = s.create("child", &parent);
  child.add<Recorder>(&j, "child");
  Object& off = s.create("off");
  auto& offRec = off.add<Recorder>(&j, "off");
  offRec.enabled = false;
  t.engine.frame(0.02f);
  EXPECT_TRUE(j.empty());
  parent.setActive(true);
  t.engine.frame(0.02f);
  EXPECT_EQ(j, (std::vector<std::string>{"child:created", "child:fixed", "child:frame"}));
  j.clear();
  offRec.enabled = true;
  parent.setActive(false);
  t.engine.frame(0.02f);
  EXPECT_EQ(j, (std::vector<std::string>{"off:created", "off:fixed", "off:frame"}));
  j.clear();
  parent.setActive(true);
  t.engine.frame(0.02f);
  EXPECT_EQ(fltest::only(j, "created"), std::vector<std::string>{}) << "created once only";
}

TEST(Frame, ObjectsMadeDuringAPhaseWaitForTheNextPhase) {
  fltest::TestEngine t;
  std::vector<std::string> j;
  auto& s = t.scene();
  auto& r = s.create("a").add<Recorder>(&j, "a");
  r.onFrame = [&](Recorder& self) {
    if (self.count++ == 0) s.create("b").add<Recorder>(&j, "b");
  };
  t.engine.frame(0.f);
  t.engine.frame(0.f);
  EXPECT_EQ(j, (std::vector<std::string>{"a:created", "a:frame", "b:created", "a:frame", "b:frame"}));
}

TEST(Frame, SeedsDeriveFromTheRunSeedInCreationOrder) {
  fltest::TempDir d;
  fl::Engine a(fltest::quietDesc(d.path, 9)), b(fltest::quietDesc(d.path, 9)), c(fltest::quietDesc(d.path, 10));
  const uint32_t a1 = a.nextSeed(), a2 = a.nextSeed();
  EXPECT_EQ(a1, b.nextSeed());
  EXPECT_EQ(a2, b.nextSeed());
  EXPECT_NE(a1, a2);
  EXPECT_NE(a1, c.nextSeed());
  EXPECT_EQ(a.runSeed(), 9u);
}

}  // namespace
