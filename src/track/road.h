// A road segment of the two-segment belt: moves toward the player with the cubes.
#pragma once

#include "platform/behaviour.h"
#include "platform/physics.h"

class MovingChar;
class Generator;

class Road : public fl::BehaviourOf<Road> {
 public:
  const char* typeName() const override { return "Road"; }
  void created() override;
  void fixedTick() override;

 private:
  fl::Ref<fl::Body> rb;
  fl::Ref<MovingChar> moving;
  fl::Ref<Generator> gen;
};
