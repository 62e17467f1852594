// The base of the game's behaviours: the engine's hooks, timed routines and the field visitor.
#pragma once

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace fl {

class Collider;
class Picture;
struct Time;

class Behaviour : public Component {
 public:
  ~Behaviour() override;

  // Engine hooks, in the order of a frame (see Engine::frame).
  virtual void created() {}                        // once, before the first tick
  virtual void fixedTick() {}                      // every fixed step (Time::fixedDelta)
  virtual void triggerEntered(Collider& other) {}  // another collider began to overlap one of ours
  virtual void frameTick() {}                      // once per frame
  // Image pass of a camera's object: fill `destination` from the picture just drawn.
  virtual void pictureRendered(Picture& source, Picture& destination) {}
  virtual void destroyed() {}                      // the object is going away

  // The behaviour's name in traces ("MovingChar").
  virtual const char* typeName() const = 0;
  // Public fields by name, for the trace and for re-pointing references in template copies.
  virtual void visitFields(FieldVisitor& v) {}

  bool enabled = true;
  bool isCreated() const { return created_; }

  // Timed routines owned by this behaviour.
  RoutineHandle startRoutine(Routine r);
  // Freezes that run at its wait; a handle that holds nothing is a caller error (asserts), one whose
  // routine has ended or was stopped already does nothing.
  void stopRoutine(const RoutineHandle& h);
  void stopAllRoutines();

  Engine& engine() const;
  Scene& scene() const;
  const Time& time() const;

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour& o) : Component(o), enabled(o.enabled) {}  // a copy starts uncreated

 private:
  friend class Engine;
  bool created_ = false;
};

template <class Derived>
using BehaviourOf = ComponentOf<Derived, Behaviour>;

}  // namespace fl
