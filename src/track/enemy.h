// A cube or bonus box on the track: travels at the generator's speed, shatters on a fist or the body,
// leaves the cube container and is removed two seconds later.
#pragma once

#include "platform/behaviour.h"
#include "platform/physics.h"

class MovingChar;
class Generator;

class Enemy : public fl::BehaviourOf<Enemy> {
 public:
  const char* typeName() const override { return "Enemy"; }
  void visitFields(fl::FieldVisitor& v) override;
  void created() override;
  void fixedTick() override;
  void triggerEntered(fl::Collider& other) override;

  fl::Routine DestroyObj();

  // Hides the intact piece and shows every fragment of a cube-like object (its first child holds the
  // pieces). Applying it twice changes nothing. The choice cubes shatter through this too.
  static void Shatter(fl::Object& cube);

  // The lane the generator placed the cube on (for the trace and the bot; the cube never reads it).
  int lane = -1;

 private:
  fl::Ref<fl::Body> rb;
  fl::Ref<MovingChar> moving;
  bool destr = false;
  fl::ObjectRef parent;
  fl::ObjectRef generator;
  fl::Ref<Generator> gen;
};
