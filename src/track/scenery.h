// Behaviours that mark scenery objects and carry no logic of their own.
#pragma once

#include "platform/behaviour.h"

// The decorative sun.
class Sun : public fl::BehaviourOf<Sun> {
 public:
  const char* typeName() const override { return "Sun"; }
};

// Kept on the scenery root; it does nothing at creation or on any tick.
class MovingNew : public fl::BehaviourOf<MovingNew> {
 public:
  const char* typeName() const override { return "MovingNew"; }
};
