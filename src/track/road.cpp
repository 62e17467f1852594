// A road segment's travel: the same velocity as the cubes, zero while the world stands still.
#include "track/road.h"

#include "player/moving_char.h"
#include "track/generator.h"

void Road::created() {
  rb = object().get<fl::Body>();
  moving = scene().find("Char")->get<MovingChar>();
  gen = scene().find("Generator")->get<Generator>();
}

void Road::fixedTick() {
  rb->velocity = moving->StopMoving ? fl::Vec3(0.f) : fl::Vec3(0.f, 0.f, -gen->cubesspeed);
}
