// A side cube beside the road that bobs between heights 4 and 7 forever.
#pragma once

#include "platform/behaviour.h"

class Sidecube : public fl::BehaviourOf<Sidecube> {
 public:
  const char* typeName() const override { return "Sidecube"; }
  void created() override;
  void fixedTick() override;

 private:
  fl::Vec3 firstpos{0.f};
  fl::Vec3 secondpos{0.f};
  fl::Vec3 currentTarget{0.f};
};
