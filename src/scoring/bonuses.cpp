// The timed fist bonuses: magnet with its closing blink, big fist, and the one-armed hologram hand.
#include "platform/engine.h"
#include "player/moving_char.h"
#include "track/fist.h"

// Runs for ten one-second waits. The flag, the fist colours and the effect are set together at the
// start and put back together after the loop, so a new exit path must undo all three.
fl::Routine MovingChar::MagneteBonus() {
  engine().log().info("Start bonus");
  LightingBoltEffect->setActive(true);
  magneteBonus = true;
  leftfist->get<Fist>()->ChangeColor(leftFistBonusColor, rightFistBonusColor);
  for (int n = 0;;) {
    co_await fl::wait(1.f);
    n += 1;
    if (n == 10) break;
    // The blink starts after the seventh second and lasts 12 steps of 0.25 s, so it fills the
    // three seconds that are left.
    if (n == 7) animColorCOU = startRoutine(animColorIE);
  }
  leftfist->get<Fist>()->ChangeColor(startColor, startColor);
  magneteBonus = false;
  engine().log().info("End bonus");
  LightingBoltEffect->setActive(false);
  // The routine drops its own handle as its last step, once everything is back to normal.
  magneteBonusCOU.reset();
}

fl::Routine MovingChar::AnimColor() {
  engine().log().info("Start anim");
  for (int i = 0; i < 12; ++i) {
    // Even steps show the bonus colours and odd ones the start colour, so step 11, the last,
    // leaves the fists in their start colour.
    if (i % 2 == 0) {
      leftfist->get<Fist>()->ChangeColor(leftFistBonusColor, rightFistBonusColor);
    } else {
      leftfist->get<Fist>()->ChangeColor(startColor, startColor);
    }
    co_await fl::wait(0.25f);
  }
  engine().log().info("End anim");
  animColorCOU.reset();
}

fl::Routine MovingChar::BigFistBonus() {
  oldLeftFistPos = leftfistPos;
  oldRightFistPos = rightfistPos;
  // +z is along the road: the big fists rest a little forward and apart.
  leftfistPos += fl::Vec3(-0.15f, 0.f, 0.5f);
  rightfistPos += fl::Vec3(0.15f, 0.f, 0.5f);
  fl::SphereCollider* leftCollider = leftfist->get<fl::SphereCollider>();
  fl::SphereCollider* rightCollider = rightfist->get<fl::SphereCollider>();
  // One saved radius serves both fists, so they must have equal radii when the bonus begins.
  oldradius = leftCollider->radius;
  leftCollider->radius = 4.f;
  rightCollider->radius = 4.f;
  for (int i = 0; i < 50; ++i) {
    // Fifty steps of 0.002 change each axis by 0.1 in about half a second. The left fist's x steps
    // against its other axes, and the loop after the hold repeats every step with its sign turned.
    leftfist->setLocalScale(leftfist->localScale() + fl::Vec3(-0.002f, 0.002f, 0.002f));
    rightfist->setLocalScale(rightfist->localScale() + fl::Vec3(0.002f, 0.002f, 0.002f));
    co_await fl::wait(0.01f);
  }
  co_await fl::wait(10.f);
  for (int i = 0; i < 50; ++i) {
    leftfist->setLocalScale(leftfist->localScale() + fl::Vec3(0.002f, -0.002f, -0.002f));
    rightfist->setLocalScale(rightfist->localScale() + fl::Vec3(-0.002f, -0.002f, -0.002f));
    co_await fl::wait(0.01f);
  }
  leftCollider->radius = oldradius;
  rightCollider->radius = oldradius;
  leftfistPos = oldLeftFistPos;
  rightfistPos = oldRightFistPos;
}

void MovingChar::AlphaHandBonus() {
  // Each bonus gets a new handle, because Start does nothing while a handle is set and a run that
  // ends by itself does not clear RunHandle.
  alphaHandCou = std::make_shared<GoodCoroutine>(*this, [this] { return AlphaHand(); });
  alphaHandCou->Start();
}

fl::Routine MovingChar::AlphaHand() {
  // The hand is taken once, so the shader and collider are restored on the same hand even if
  // FistThatPunch changes during the waits.
  const fl::ObjectRef hand = FistThatPunch;
  fl::Ref<fl::MeshRenderer> renderer = &HandOf(*hand);
  fl::Ref<fl::SphereCollider> collider = hand->get<fl::SphereCollider>();
  renderer->material.shader = holo;
  collider->enabled = false;
  float level = 1.f;
  for (int i = 0; i < 50; ++i) {
    // Fifty steps of 0.015 bring the level from 1 down to 0.25, where it stays for the five-second
    // hold before jumping back to 1.
    level -= 0.015f;
    renderer->material.setFloat("_DotProduct", level);
    co_await fl::wait(0.01f);
  }
  co_await fl::wait(5.f);
  collider->enabled = true;
  renderer->material.setFloat("_DotProduct", 1.f);
  renderer->material.shader = emission;
}
