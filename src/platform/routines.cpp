// The routine scheduler: start runs the first step inline, waits end on game time in frame step 4.
#include <cassert>

#include "platform/behaviour.h"
#include "platform/engine.h"

namespace fl {

// One run of a routine. It is live while its run number is the state's and the state is scheduled;
// anything else is left for compact() (stop and stopAll never search for entries).
struct Routines::Entry {
  std::shared_ptr<Routine::State> state;
  Behaviour* owner = nullptr;  // only dereferenced while the entry is live
  uint64_t run = 0;
  float wait = 0.f;
  double waitStart = 0.0;
  uint64_t firstFrame = 0;  // the wait may end from this frame on (never in the frame it began)
  bool live() const { return state->run == run && state->scheduled; }
};

namespace {
void resumeStep(const std::shared_ptr<Routine::State>& st) {
  st->resuming = true;
  st->coro.resume();
  st->resuming = false;
}
}  // namespace

Routines::Routines(Engine& e) : engine_(e) {}
Routines::~Routines() { clear(); }

RoutineHandle Routines::start(Behaviour& owner, const Routine& r) {
  std::shared_ptr<Routine::State> st = r.state();
  if (!st) {
    engine_.log().warn("startRoutine: the routine instance is empty");
    return {};
  }
  if (st->resuming) {
    assert(!"startRoutine: a routine cannot start its own instance from inside its step");
    return RoutineHandle(st, st->run);
  }
  if (st->coro.done()) return RoutineHandle(st, st->run);  // holds it; not running
  // A run that is still live is replaced by this one: one coroutine never runs twice over.
  st->scheduled = false;
  const uint64_t run = ++st->run;
  // Take the slot before the first step, so that routines it starts come after it in every pass.
  entries_.push_back(std::make_unique<Entry>());
  Entry* e = entries_.back().get();
  e->state = st;
  e->owner = &owner;
  e->run = run;
  ++perOwner_[&owner];
  resumeStep(st);
  if (st->coro.done() || st->run != run) return RoutineHandle(st, run);
  e->wait = st->coro.promise().pendingWait;
  e->waitStart = engine_.time().now;
  e->firstFrame = engine_.time().frame + (engine_.inFrame() ? 1 : 0);
  st->scheduled = true;
  return RoutineHandle(st, run);
}

void Routines::stop(const RoutineHandle& h) {
  assert(h && "stopRoutine: the handle holds no routine (keep the handle that startRoutine returned)");
  if (!h) {
    engine_.log().warn("stopRoutine: the handle holds no routine");
    return;
  }
  Routine::State& st = *h.state_;
  if (st.run != h.run_ || !st.scheduled) return;  // ended, stopped already, or started again since
  ++st.run;
  st.scheduled = false;
}

void Routines::stopAll(const Behaviour& owner) {
  auto it = perOwner_.find(&owner);
  if (it == perOwner_.end() || it->second == 0) return;
  for (auto& e : entries_)
    if (e->owner == &owner && e->state->run == e->run) {
      // Also catches a run still inside its first step (not scheduled yet).
      ++e->state->run;
      e->state->scheduled = false;
    }
}

void Routines::update() {
  const double now = engine_.time().now;
  const uint64_t frame = engine_.time().frame;
  // Routines started during this pass are appended and wait for the next one.
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entry* e = entries_[i].get();
    if (!e->live()) continue;
    if (e->owner->object().isDestroyed()) continue;  // its end comes with the destruction
    // A wait never ends in the frame it began, not even a wait of 0.
    if (frame < e->firstFrame || now - e->waitStart < static_cast<double>(e->wait) - 1e-6) continue;
    std::shared_ptr<Routine::State> keep = e->state;  // the step may drop every other reference
    resumeStep(keep);
    if (keep->coro.done()) {
      if (keep->run == e->run) keep->scheduled = false;
      continue;
    }
    if (!e->live()) continue;  // stopped from inside its own step: frozen at the wait just reached
    e->wait = keep->coro.promise().pendingWait;
    e->waitStart = now;
    e->firstFrame = frame + 1;
  }
  compact();
}

void Routines::compact() {
  std::size_t w = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->live()) {
      if (w != i) entries_[w] = std::move(entries_[i]);
      ++w;
    } else {
      auto it = perOwner_.find(entries_[i]->owner);
      if (it != perOwner_.end() && --it->second == 0) perOwner_.erase(it);
    }
  }
  entries_.resize(w);
}

std::size_t Routines::running() const {
  std::size_t n = 0;
  for (const auto& e : entries_)
    if (e->live()) ++n;
  return n;
}

void Routines::clear() {
  for (auto& e : entries_)
    if (e->state->run == e->run) {
      ++e->state->run;
      e->state->scheduled = false;
    }
  entries_.clear();
  perOwner_.clear();
}

}  // namespace fl
