// The behaviour base: its routines go through the engine's scheduler, and end with it.
#include "platform/behaviour.h"

#include "platform/engine.h"

namespace fl {

Behaviour::~Behaviour() {
  // A behaviour released with its object (or its scene) must not leave routines that point at it.
  if (Object* o = objectOrNull()) o->engine().routines().stopAll(*this);
}

RoutineHandle Behaviour::startRoutine(Routine r) { return engine().routines().start(*this, r); }

void Behaviour::stopRoutine(const RoutineHandle& h) { engine().routines().stop(h); }

void Behaviour::stopAllRoutines() { engine().routines().stopAll(*this); }

Engine& Behaviour::engine() const { return object().engine(); }
Scene& Behaviour::scene() const { return object().scene(); }
const Time& Behaviour::time() const { return engine().time(); }

}  // namespace fl
