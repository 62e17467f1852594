// The routine scheduler: starting 10,000 routines, and resuming them all once per frame.
#include <benchmark/benchmark.h>

#include "platform/behaviour.h"
#include "platform/engine.h"

namespace {

class Owner : public fl::BehaviourOf<Owner> {
 public:
  const char* typeName() const override { return "Owner"; }
  // Never returns, so a started routine ends only by being stopped; each pass adds one step and
  // then suspends.
  fl::Routine Loop() {
    for (;;) {
      ++steps;
      co_await fl::wait(0.f);
    }
  }
  // Shared by every routine started on this object, so it counts their passes together.
  long steps = 0;
};

fl::EngineDesc quiet() {
  fl::EngineDesc d;
  d.dataDir = "/tmp/fistlane-bench-data";
  d.echoLog = false;
  return d;
}

constexpr int kRoutines = 10000;

void BM_Start10000Routines(benchmark::State& state) {
  fl::Engine engine(quiet());
  Owner& o = engine.scene().create("o").add<Owner>();
  for (auto _ : state) {
    for (int i = 0; i < kRoutines; ++i) o.startRoutine(o.Loop());
    // Stopping and compacting stay off the clock. Without them each iteration would add 10,000
    // more endless routines to those already waiting.
    state.PauseTiming();
    o.stopAllRoutines();
    engine.frame(0.f);  // compacts the stopped entries
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRoutines);
}
BENCHMARK(BM_Start10000Routines)->Unit(benchmark::kMillisecond);

void BM_Resume10000Routines(benchmark::State& state) {
  fl::Engine engine(quiet());
  Owner& o = engine.scene().create("o").add<Owner>();
  for (int i = 0; i < kRoutines; ++i) o.startRoutine(o.Loop());
  // One untimed frame first, so the timed loop starts with routines that have already been through
  // the scheduler.
  engine.frame(0.02f);
  for (auto _ : state) engine.frame(0.02f);  // every routine resumes once
  state.SetItemsProcessed(state.iterations() * kRoutines);
  // The inverted rate is seconds per resume: 100 frames make 1,000,000 resumes, and 0.05 s for
  // them gives 50 ns.
  state.counters["ns_per_resume"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRoutines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (o.steps < kRoutines) state.SkipWithError("routines did not run");
}
BENCHMARK(BM_Resume10000Routines)->Unit(benchmark::kMillisecond);

}  // namespace
