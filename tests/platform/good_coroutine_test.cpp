// The restartable routine handle: its state table, and the count-stop-restart example on the real loop.
#include <gtest/gtest.h>

#include <memory>

#include "helpers.h"
#include "scoring/good_coroutine.h"

namespace {

using fl::Routine;

// Two steps with a zero wait between: ends by itself on the frame after its start.
Routine twoSteps(int* steps) {
  // Runs inside the call that starts the routine, so a caller sees the count go up before any
  // frame has passed.
  ++*steps;
  co_await fl::wait(0.f);
  ++*steps;
}

enum class From { New, Running, Finished, Paused, Stopped };
enum class Op { Start, Stop, Restart };

// One transition and what must hold right after it. The handle being set and the routine running
// are separate facts: after a finish or a pause the handle stays set though nothing runs.
struct Row {
  From from;
  Op op;
  bool handleSet;
  bool running;
  int freshRuns;  // instances made by the operation
};

// The strings are indexed by the enumerator's value, so their order must match the enum's.
const char* name(From f) {
  const char* n[] = {"new", "running", "finished", "paused", "stopped"};
  return n[static_cast<int>(f)];
}
const char* name(Op o) {
  const char* n[] = {"Start", "Stop", "Restart"};
  return n[static_cast<int>(o)];
}

TEST(GoodCoroutine, StateTable) {
  // Each of the five states meets each of the three operations. Start makes an instance only when
  // the handle is unset, so it does nothing on a finished or paused one; Restart makes one from
  // every state.
  const Row rows[] = {
      {From::New, Op::Start, true, true, 1},        {From::New, Op::Stop, false, false, 0},
      {From::New, Op::Restart, true, true, 1},      {From::Running, Op::Start, true, true, 0},
      {From::Running, Op::Stop, false, false, 0},   {From::Running, Op::Restart, true, true, 1},
      {From::Finished, Op::Start, true, false, 0},  {From::Finished, Op::Stop, false, false, 0},
      {From::Finished, Op::Restart, true, true, 1}, {From::Paused, Op::Start, true, false, 0},
      {From::Paused, Op::Stop, false, false, 0},    {From::Paused, Op::Restart, true, true, 1},
      {From::Stopped, Op::Start, true, true, 1},    {From::Stopped, Op::Stop, false, false, 0},
      {From::Stopped, Op::Restart, true, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << name(r.from) << " + " << name(r.op));
    fltest::TestEngine t;
    auto& owner = t.scene().create("Char").add<fltest::Recorder>();
    int made = 0, steps = 0;
    GoodCoroutine gc(owner, [&] {
      ++made;
      return twoSteps(&steps);
    });
    EXPECT_EQ(made, 0) << "construction makes nothing";
    EXPECT_FALSE(gc.RunHandle);
    switch (r.from) {
      case From::New: break;
      case From::Running: gc.Start(); break;
      case From::Finished:
        gc.Start();
        // One frame ends the zero wait and takes the last step, which finishes the routine without
        // clearing the handle.
        t.engine.frame(0.02f);
        ASSERT_TRUE(gc.CoroutineIE.done());
        break;
      case From::Paused: gc.Start(); gc.Pause(); break;
      case From::Stopped: gc.Start(); gc.Stop(); break;
    }
    // Reaching the state may already have made an instance and taken steps, so only the
    // differences from here on belong to the operation.
    const int madeBefore = made;
    const int stepsBefore = steps;
    switch (r.op) {
      case Op::Start: gc.Start(); break;
      case Op::Stop: gc.Stop(); break;
      case Op::Restart: gc.Restart(); break;
    }
    EXPECT_EQ(static_cast<bool>(gc.RunHandle), r.handleSet);
    EXPECT_EQ(gc.RunHandle.running(), r.running);
    EXPECT_EQ(made - madeBefore, r.freshRuns);
    // A fresh run's first step ran inside the call.
    EXPECT_EQ(steps - stepsBefore, r.freshRuns);
    // Nothing frozen ever goes on: only a running handle's routine takes its second step.
    const int stepsAfterOp = steps;
    // The first frame lets a live routine take its second step; the other shows that nothing
    // follows. For Running with Restart, steps go 1, 2, then 3: a replaced instance still alive
    // would make it 4.
    t.engine.frame(0.02f);
    t.engine.frame(0.02f);
    EXPECT_EQ(steps - stepsAfterOp, r.running ? 1 : 0);
  }
}

TEST(GoodCoroutine, StartTwiceRunsOneInstance) {
  fltest::TestEngine t;
  auto& owner = t.scene().create("Char").add<fltest::Recorder>();
  int made = 0, steps = 0;
  GoodCoroutine gc(owner, [&] {
    ++made;
    return twoSteps(&steps);
  });
  gc.Start();
  gc.Start();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(t.engine.routines().running(), 1u);
}

#ifndef NDEBUG
TEST(GoodCoroutineDeathTest, PauseNeedsASetHandle) {
  fltest::TestEngine t;
  auto& owner = t.scene().create("Char").add<fltest::Recorder>();
  int steps = 0;
  GoodCoroutine gc(owner, [&] { return twoSteps(&steps); });
  EXPECT_DEATH(gc.Pause(), "holds no routine");
}
#endif

// The diagnostic pair of the player controller, as a test behaviour: a counter logs once a second;
// the driver starts it, stops it after 3 s and restarts it 3 s later.
class CountingDriver : public fl::BehaviourOf<CountingDriver> {
 public:
  const char* typeName() const override { return "CountingDriver"; }
  void frameTick() override {
    // Without the flag every frame tick would start another driver.
    if (!started) {
      started = true;
      startRoutine(Drive());
    }
  }
  Routine Count() {
    for (int i = 1;; ++i) {
      seen.push_back({i, engine().time().now});
      engine().log().info("TEST CORO " + std::to_string(i));
      co_await fl::wait(1.f);
    }
  }
  Routine Drive() {
    // The factory calls Count anew for each instance, so a restart counts from 1 rather than going
    // on from the old number.
    handle = std::make_shared<GoodCoroutine>(*this, [this] { return Count(); });
    handle->Start();
    co_await fl::wait(3.f);
    // The fourth count would fall due at about this moment; the test expects that it is never
    // recorded.
    handle->Stop();
    co_await fl::wait(3.f);
    handle->Restart();
  }
  bool started = false;
  std::shared_ptr<GoodCoroutine> handle;
  std::vector<std::pair<int, double>> seen;
};

TEST(GoodCoroutine, CountsFromOneAgainAfterARestartThroughTheRealLoop) {
  fltest::TestEngine t;
  auto& d = t.scene().create("Char").add<CountingDriver>();
  // Nine seconds of frames: the restart comes at about 6 s, giving counts at 6, 7 and 8, and the
  // loop ends before the next one.
  for (int i = 0; i < 60 * 9; ++i) t.engine.frame(1.f / 60);
  ASSERT_EQ(d.seen.size(), 6u);
  // Times are taken from the first count, because the driver starts in the first frame tick, when
  // the clock has already moved.
  const double t0 = d.seen[0].second;
  const int counts[] = {1, 2, 3, 1, 2, 3};
  const double at[] = {0, 1, 2, 6, 7, 8};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.seen[i].first, counts[i]) << i;
    // A wait can only end on a frame, so a count may be off by a frame; the tolerance is one and a
    // half, 25 ms.
    EXPECT_NEAR(d.seen[i].second - t0, at[i], 1.5 / 60) << i;
  }
  EXPECT_TRUE(t.engine.log().contains("TEST CORO 3"));
  EXPECT_TRUE(d.handle->RunHandle.running());
}

}  // namespace
