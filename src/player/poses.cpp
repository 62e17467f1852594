// The fists' game-over and continue poses: turn aside and hold up the choice cubes, turn back and resume.
#include <optional>

#include "platform/engine.h"
#include "player/moving_char.h"
#include "track/fist.h"

namespace {

// A choice cube held by a fist: spawned at the hand pivot, then hung on the fist so it rides with it.
// The fist-local (-3, -2, 0) puts it behind the knuckles and half off a narrow phone screen, so the
// scene may hand in a world place in front of the fists that every phone shape shows whole. That place
// is taken from the fist at rest, in its turned-aside pose: a fist still flying carries its cube home.
fl::ObjectRef holdChoiceCube(fl::Scene& scene, const fl::ObjectRef& tmpl, const fl::ObjectRef& fist, fl::Vec3 restAt,
                             const std::optional<fl::Vec3>& heldAt) {
  fl::Object& cube = scene.copy(*tmpl, fist->child(0)->position(), fl::euler(0.f, 225.f, 0.f));
  cube.setParent(fist.get(), true);
  // Fist-local, so the mirrored left fist puts its cube on the mirror-image side.
  cube.setLocalPosition({-3.f, -2.f, 0.f});
  // The fists' parent is unturned and unscaled at the origin: undo the fist's own turn and scale.
  if (heldAt) cube.setLocalPosition((glm::inverse(fist->localRotation()) * (*heldAt - restAt)) / fist->localScale());
  return cube;
}

std::optional<fl::Vec3> mirrored(const std::optional<fl::Vec3>& at) {
  if (!at) return std::nullopt;
  return fl::Vec3(-at->x, at->y, at->z);
}

}  // namespace

void MovingChar::GameOverPoseStep() {
  const fl::Quat leftAside = fl::euler(0.f, -70.f, 90.f);
  const fl::Quat rightAside = fl::euler(0.f, 70.f, -90.f);
  leftfist->setLocalRotation(fl::rotateToward(leftfist->localRotation(), leftAside, 4.f));
  rightfist->setLocalRotation(fl::rotateToward(rightfist->localRotation(), rightAside, 4.f));
  if (!fl::approxEqual(leftfist->localRotation(), leftAside) || !fl::approxEqual(rightfist->localRotation(), rightAside))
    return;

  // A big fist picked up at any time in this game left saved values behind; put them back even when
  // that run ended long ago.
  if (bigFistBonusCou) {
    stopRoutine(bigFistBonusCou);
    UndoBigFist();
  }
  if (magneteBonusCOU) {
    stopRoutine(magneteBonusCOU);
    (*leftHand).material.color = startColor;
    (*rightHand).material.color = startColor;
  }
  if (alphaHandCou) {
    alphaHandCou->Stop();
    (*leftHand).material.shader = emission;
    (*rightHand).material.shader = emission;
    leftfist->get<fl::SphereCollider>()->enabled = true;
    rightfist->get<fl::SphereCollider>()->enabled = true;
  }
  if (animColorCOU) {
    stopRoutine(animColorCOU);
    (*leftHand).material.color = startColor;
    (*rightHand).material.color = startColor;
  }
  LightingBoltEffect->setActive(false);

  ExitCubeInst = holdChoiceCube(scene(), ExitCube, leftfist, leftfistPos, mirrored(heldChoiceCubeAt));
  RetryCubeInst = holdChoiceCube(scene(), RetryCube, rightfist, rightfistPos, heldChoiceCubeAt);
  if (rewardAdd) {
    fl::Object& goOn = scene().copy(*GoOnCube, goOnCubeAt, fl::euler(0.f, 225.f, 0.f));
    goOn.get<fl::Body>()->angularVelocity = {0.f, 1.f, 1.f};
    GoOnCubeInst = goOn;
    AdDescription->setActive(true);
  }
  RetryCubeInst->get<fl::Body>()->angularVelocity = {0.f, 1.f, 1.f};
  ExitCubeInst->get<fl::Body>()->angularVelocity = {0.f, 1.f, 1.f};

  // Cubes that still reach the body cost nothing now.
  object().get<fl::BoxCollider>()->enabled = false;

  initMenu = false;
  initAds = true;
}

void MovingChar::ContinuePoseStep() {
  const fl::Quat rest = fl::euler(0.f, 0.f, 0.f);
  leftfist->setLocalRotation(fl::rotateToward(leftfist->localRotation(), rest, 5.f));
  rightfist->setLocalRotation(fl::rotateToward(rightfist->localRotation(), rest, 5.f));
  if (!fl::approxEqual(leftfist->localRotation(), rest) || !fl::approxEqual(rightfist->localRotation(), rest)) return;

  audioSource->playOneShot(lifesPickSound);
  leftfist->get<Fist>()->PlayParticles(fl::blueColor);
  rightfist->get<Fist>()->PlayParticles(fl::redColor);
  StopMoving = false;
  restartMagneteBonus = true;  // every continue comes with a fresh magnet
  object().get<fl::BoxCollider>()->enabled = true;
  GoOn = false;
}
