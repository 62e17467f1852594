// The base line at the player's line: an unbroken ordinary cube that enters it costs a life.
#pragma once

#include "platform/behaviour.h"
#include "platform/physics.h"

class MovingChar;

class Base : public fl::BehaviourOf<Base> {
 public:
  const char* typeName() const override { return "Base"; }
  void visitFields(fl::FieldVisitor& v) override;
  void triggerEntered(fl::Collider& other) override;

  fl::Ref<MovingChar> moving;
};
