// Timed routines: inline start, the wait boundary, stop and resume of an instance, owner destruction.
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

using fl::Object;
using fl::Routine;
using fltest::Recorder;

// Counts its steps into `log`: step k is logged as k, then it waits `w`.
Routine counter(std::vector<int>* log, float w, int steps = 1000) {
  // The step is logged before its wait, so a log of n entries means the routine sits in its n-th
  // wait. The last step waits too, so the routine ends one resume after logging it.
  for (int i = 1; i <= steps; ++i) {
    log->push_back(i);
    co_await fl::wait(w);
  }
}

// The engine is declared first because the two references below are initialised from its scene.
struct Fixture {
  fltest::TestEngine t;
  Object& o = t.scene().create("owner");
  Recorder& owner = o.add<Recorder>();
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) t.engine.frame(dt);
  }
};

TEST(Routine, StartRunsTheFirstStepInline) {
  Fixture f;
  std::vector<int> log;
  Routine r = counter(&log, 1.f);
  EXPECT_TRUE(log.empty()) << "made, not started";
  fl::RoutineHandle h = f.owner.startRoutine(r);
  EXPECT_EQ(log, std::vector<int>{1});
  // A handle that converts to true holds a routine; whether that run is still live is what
  // running() tells.
  EXPECT_TRUE(h);
  EXPECT_TRUE(h.running());
  EXPECT_EQ(f.t.engine.routines().running(), 1u);
}

struct WaitCase {
  float wait, dt;
  int framesUntilResume;  // frames run after the start until the second step has run
};

TEST(Routine, AWaitEndsAtTheFirstRoutinePassWithEnoughGameTime) {
  const WaitCase cases[] = {
      {0.f, 1.f / 60, 1},     // a zero wait resumes in the next frame, never in the same pass
      {0.01f, 1.f / 60, 1},
      {0.02f, 1.f / 60, 2},   // 1/60 < 0.02
      {0.02f, 1.f / 30, 1},   // one frame at 30 frames per second
      {0.02f, 0.02f, 1},      // exactly enough
      {1.f, 1.f / 60, 60},
      {1.f, 0.1f, 10},
      {0.25f, 0.05f, 5},
      {0.3f, 0.1f, 3},        // 0.1f * 3 falls a hair short of 0.3 in float: the tolerance takes it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "wait " << c.wait << " dt " << c.dt);
    Fixture f;
    std::vector<int> log;
    // One frame runs beforehand, so the start falls between two frames and not before the first.
    f.t.engine.frame(c.dt);
    f.owner.startRoutine(counter(&log, c.wait));  // between frames, like a test driver
    int n = 0;
    // The limit ends the loop when a routine never resumes; n is then 1000 and the check below
    // fails instead of hanging.
    while (log.size() < 2 && n < 1000) {
      f.t.engine.frame(c.dt);
      ++n;
    }
    // For a wait of 0.02 at 1/60, one frame gives 0.0167 s, which is too little, and the second
    // brings 0.0333 s, so the count is 2.
    EXPECT_EQ(n, c.framesUntilResume);
  }
}

TEST(Routine, StartedInAFrameTickWaitsAtLeastAFrame) {
  Fixture f;
  std::vector<int> log;
  f.owner.onFrame = [&](Recorder& self) {
    // The counter lets only the first tick start a routine; otherwise each frame would add another
    // one writing to the same log.
    if (self.count++ == 0) self.startRoutine(counter(&log, 0.f));
  };
  f.t.engine.frame(0.02f);
  EXPECT_EQ(log, std::vector<int>{1});
  f.t.engine.frame(0.02f);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(Routine, StopFreezesAndStartingTheSameInstanceResumesAfterItsWait) {
  Fixture f;
  std::vector<int> log;
  // The Routine is kept in a variable because it is the instance that can be started again, while
  // a handle stands for one run of it.
  Routine r = counter(&log, 1.f);
  fl::RoutineHandle h = f.owner.startRoutine(r);
  f.frames(10, 0.1f);  // 1 s: step 2
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  f.owner.stopRoutine(h);
  EXPECT_FALSE(h.running());
  EXPECT_TRUE(h) << "the handle still holds the routine";
  // Five seconds pass while stopped, and none of them may produce a step.
  f.frames(50, 0.1f);
  EXPECT_EQ(log, (std::vector<int>{1, 2})) << "frozen";
  fl::RoutineHandle h2 = f.owner.startRoutine(r);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3})) << "resumed at once, with the step after the wait";
  EXPECT_TRUE(h2.running());
  EXPECT_FALSE(h.running()) << "the old run's handle stays stale";
  f.owner.stopRoutine(h);  // stale: does nothing
  EXPECT_TRUE(h2.running());
  // Step 3 began a fresh wait of one second at the restart, so ten frames bring exactly one more
  // step.
  f.frames(10, 0.1f);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
  f.owner.stopRoutine(h2);
  f.owner.stopRoutine(h2);  // stopped already: nothing
  EXPECT_FALSE(h2.running());
}

TEST(Routine, EndedRoutinesAndTheirHandles) {
  Fixture f;
  std::vector<int> log;
  Routine r = counter(&log, 0.f, 2);
  fl::RoutineHandle h = f.owner.startRoutine(r);
  // The start logs 1, the first frame logs 2, and the second frame leaves the last wait and ends
  // the routine. The third is spare.
  f.frames(3, 0.02f);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_TRUE(r.done());
  EXPECT_TRUE(h) << "an ended run's handle still holds it";
  EXPECT_FALSE(h.running());
  f.owner.stopRoutine(h);  // ended: nothing
  fl::RoutineHandle again = f.owner.startRoutine(r);
  EXPECT_TRUE(again);
  EXPECT_FALSE(again.running());
  EXPECT_EQ(log, (std::vector<int>{1, 2})) << "an ended instance does nothing when started again";
  // A routine without any wait ends inside the start call.
  std::vector<int> once;
  // The log goes in as a parameter and not as a capture: a coroutine keeps copies of its
  // parameters, but the closure object is a temporary that dies with this statement.
  fl::RoutineHandle h3 = f.owner.startRoutine([](std::vector<int>* l) -> Routine {
    l->push_back(9);
    co_return;
  }(&once));
  EXPECT_EQ(once, std::vector<int>{9});
  EXPECT_TRUE(h3);
  EXPECT_FALSE(h3.running());
  EXPECT_EQ(f.t.engine.routines().running(), 0u);
}

#ifndef NDEBUG
TEST(RoutineDeathTest, StoppingAnEmptyHandleIsACallerError) {
  Fixture f;
  fl::RoutineHandle none;
  // An empty handle differs from a stale one, which stopRoutine ignores. The check exists only in
  // builds without NDEBUG, hence the guard around this test.
  EXPECT_DEATH(f.owner.stopRoutine(none), "holds no routine");
}
#endif

TEST(Routine, OwnerDestructionEndsItsRoutines) {
  Fixture f;
  std::vector<int> mine, theirs;
  Object& other = f.t.scene().create("other");
  auto& rec = other.add<Recorder>();
  fl::RoutineHandle h = f.owner.startRoutine(counter(&mine, 0.f));
  rec.startRoutine(counter(&theirs, 0.f));
  f.frames(2, 0.02f);
  // One step at the start and one in each of the two frames.
  EXPECT_EQ(mine.size(), 3u);
  f.o.destroy();
  f.frames(1, 0.02f);  // marked: skipped in this frame's pass, ended at its end
  EXPECT_EQ(mine.size(), 3u);
  EXPECT_FALSE(h.running());
  f.frames(3, 0.02f);
  EXPECT_EQ(mine.size(), 3u);
  // One inline step plus one for each of the 2 + 1 + 3 frames.
  EXPECT_EQ(theirs.size(), 7u) << "another owner's routine goes on";
  EXPECT_EQ(f.t.engine.routines().running(), 1u);
}

TEST(Routine, RoutinesMayStartAndStopOthersDuringThePass) {
  Fixture f;
  std::vector<std::string> j;
  fl::RoutineHandle victim;
  std::vector<int> vlog;
  auto spawner = [](Recorder* self, std::vector<std::string>* j, fl::RoutineHandle* victim,
                    std::vector<int>* vlog) -> Routine {
    // This wait moves the rest of the body out of the start call and into the scheduler's pass,
    // which is the situation under test.
    co_await fl::wait(0.f);
    // Many starts from inside the pass: the scheduler's list grows while it is being walked.
    for (int i = 0; i < 100; ++i)
      self->startRoutine([](std::vector<std::string>* j, int i) -> Routine {
        j->push_back("child" + std::to_string(i));
        co_await fl::wait(0.f);
        j->push_back("child-again" + std::to_string(i));
      }(j, i));
    self->stopRoutine(*victim);
    j->push_back("spawner-done");
  };
  victim = f.owner.startRoutine(counter(&vlog, 0.f));  // slot after... before the spawner
  f.owner.startRoutine(spawner(&f.owner, &j, &victim, &vlog));
  f.frames(1, 0.02f);
  // Each of the 100 children logs its first step inside its start call, and the spawner adds its
  // closing entry.
  EXPECT_EQ(j.size(), 101u);
  EXPECT_EQ(j.back(), "spawner-done");
  EXPECT_EQ(vlog, (std::vector<int>{1, 2})) << "the victim ran before the spawner in the pass";
  EXPECT_FALSE(victim.running());
  f.frames(1, 0.02f);
  EXPECT_EQ(j.size(), 201u) << "children resume in the next pass, not the one that started them";
  // The victim was stopped while waiting, after it had already run in that pass, so the second
  // frame gives it nothing.
  EXPECT_EQ(vlog.size(), 2u);
  EXPECT_EQ(f.t.engine.routines().running(), 0u);
}

TEST(Routine, ARoutineMayStopItselfAndIsFrozenAtTheWaitItReached) {
  Fixture f;
  std::vector<int> log;
  fl::RoutineHandle self;
  Routine r = [](std::vector<int>* log, Recorder* o, fl::RoutineHandle* self) -> Routine {
    log->push_back(1);
    co_await fl::wait(0.f);
    log->push_back(2);
    // Stopping does not cut the running step short: the body goes on to the next co_await and is
    // frozen there. The handle is assigned only after the start call returns, so the wait above
    // has to come before this line.
    o->stopRoutine(*self);
    co_await fl::wait(0.f);
    log->push_back(3);
  }(&log, &f.owner, &self);
  self = f.owner.startRoutine(r);
  f.frames(5, 0.02f);
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  // The frozen instance goes on at once behind the wait it had reached and logs 3 inside the call.
  f.owner.startRoutine(r);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(Routine, StartingALiveInstanceAgainRunsItOnceNotTwice) {
  Fixture f;
  std::vector<int> log;
  Routine r = counter(&log, 0.f);
  fl::RoutineHandle a = f.owner.startRoutine(r);
  fl::RoutineHandle b = f.owner.startRoutine(r);
  // The second start takes over the live instance: it skips the pending wait and makes the first
  // handle stale.
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_FALSE(a.running());
  EXPECT_TRUE(b.running());
  f.frames(1, 0.02f);
  // One frame brings one step; two scheduled runs of the same instance would have brought more.
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(Routine, StopAllRoutines) {
  Fixture f;
  std::vector<int> a, b;
  f.owner.startRoutine(counter(&a, 0.f));
  f.owner.startRoutine(counter(&b, 0.f));
  f.owner.stopAllRoutines();
  f.frames(2, 0.02f);
  // Only the inline first steps remain, since both routines were stopped before any frame.
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b.size(), 1u);
}

}  // namespace
