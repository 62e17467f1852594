// A cube's travel, its shatter on a fist or the body, and its removal two seconds later.
#include "track/enemy.h"

#include "platform/audio.h"
#include "player/moving_char.h"
#include "track/generator.h"

void Enemy::visitFields(fl::FieldVisitor& v) {
  v.field("lane", lane);
  v.field("destr", destr);
}

void Enemy::Shatter(fl::Object& cube) {
  fl::Object& holder = *cube.child(0);
  for (std::size_t i = 0; i < holder.childCount(); ++i) holder.child(i)->setActive(i != 0);
}

void Enemy::created() {
  rb = object().get<fl::Body>();
  moving = scene().find("Char")->get<MovingChar>();
  generator = scene().find("Generator");
  gen = generator->get<Generator>();
}

void Enemy::fixedTick() {
  // Shattered cubes keep travelling too, so the fragments fly on down the road.
  rb->velocity = moving->StopMoving ? fl::Vec3(0.f) : fl::Vec3(0.f, 0.f, -gen->cubesspeed);
}

void Enemy::triggerEntered(fl::Collider& other) {
  if (other.tag() != "Player" && other.tag() != "Body") return;
  moving->audioSource->playOneShot(moving->destroySound);
  Shatter(object());
  if (object().parent() == nullptr) return;  // already shattered: the removal is pending

  parent = object().parent();
  // Out of the container: no longer a target for the fists nor counted by the generator's removal.
  object().setParent(nullptr, true);
  object().setTag("Breaks");
  destr = true;
  startRoutine(DestroyObj());
}

fl::Routine Enemy::DestroyObj() {
  co_await fl::wait(2.f);
  object().destroy();
}
