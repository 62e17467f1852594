// The base line's reaction: an ordinary cube costs a life; boxes, fragments and fists cost nothing.
#include "track/base.h"

#include "player/moving_char.h"

void Base::visitFields(fl::FieldVisitor& v) { v.field("moving", moving.objectRef()); }

void Base::triggerEntered(fl::Collider& other) {
  if (other.tag() != "Enemy") return;
  moving->audioSource->playOneShot(moving->damageSound);
  moving->MinusHP();
}
