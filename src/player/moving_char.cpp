// The player controller's state and frame cycle: creation, frame tick, fixed tick, body volume, pause.
#include "player/moving_char.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"
#include "track/fist.h"
#include "track/occlusion_fog.h"
#include "tutorial/tutorial.h"

namespace {

// The trace writes these, and the visitor works on references: values that are not stored in a field
// type the visitor knows are offered as copies (writes to them are ignored).
struct Copies {
  // A null reference gives an empty string, so an unassigned clip still appears in the trace under
  // its key.
  static std::string clip(const fl::ClipRef& c) { return c ? c->name : std::string(); }
  static std::string shader(const fl::ShaderRef& s) { return s ? s->name : std::string(); }
};

// Empty covers three cases alike: no object, an object without a Text component, and a Text that
// currently shows nothing.
std::string textOf(const fl::ObjectRef& o) {
  if (!o) return {};
  const auto* t = o->get<fl::Text>();
  return t ? t->text : std::string();
}

}  // namespace

// Fields are offered in the header's declaration order under literal keys, so renaming a member
// does not change its key here. The on-screen texts come last because they are derived from other
// objects, not stored in this one.
void MovingChar::visitFields(fl::FieldVisitor& v) {
  v.field("leftPunchAnim", leftPunchAnim.objectRef());
  v.field("rightPunchAnim", rightPunchAnim.objectRef());
  v.field("Targets", Targets);
  v.field("cubekeeper", cubekeeper);
  v.field("accTarget", accTarget);
  v.field("leftfist", leftfist);
  v.field("rightfist", rightfist);
  v.field("leftfistPos", leftfistPos);
  v.field("rightfistPos", rightfistPos);
  v.field("oldradius", oldradius);
  v.field("startpos", startpos);
  v.field("endPos", endPos);
  v.field("direction", direction);
  v.field("deltaDir", deltaDir);
  v.field("onPunch", onPunch);
  v.field("currentFlyTarhetRight", currentFlyTarhetRight);
  v.field("currentFlyTarhetLeft", currentFlyTarhetLeft);
  v.field("initpunch", initpunch);
  v.field("angle", angle);
  v.field("FistSpeed", FistSpeed);
  v.field("cometoEnemyDist", cometoEnemyDist);
  v.field("magneteBonus", magneteBonus);
  {
    // A routine is reported as a bool: true from the moment the factory's instance is stored, even
    // before it is started, and false once it has run to its end.
    bool made = magneteBonusIE.valid() && !magneteBonusIE.done();
    v.field("magneteBonusIE", made);
  }
  v.field("magneteBonusCOU", magneteBonusCOU);
  {
    bool made = bigFistBonusIE.valid() && !bigFistBonusIE.done();
    v.field("bigFistBonusIE", made);
  }
  v.field("bigFistBonusCou", bigFistBonusCou);
  if (alphaHandCou) {
    v.field("alphaHandCou", alphaHandCou->RunHandle);
  } else {
    // Without a GoodCoroutine there is no handle to refer to, so an empty one stands in and the
    // key is present either way.
    fl::RoutineHandle none;
    v.field("alphaHandCou", none);
  }
  v.field("restartMagneteBonus", restartMagneteBonus);
  v.field("restartBigFist", restartBigFist);
  v.field("initmagBonus", initmagBonus);
  v.field("initlifeBonus", initlifeBonus);
  v.field("tutorial", tutorial);
  {
    bool made = animColorIE.valid() && !animColorIE.done();
    v.field("animColorIE", made);
  }
  v.field("animColorCOU", animColorCOU);
  v.field("multanimCou", multanimCou);
  {
    bool made = multipleranimIE.valid() && !multipleranimIE.done();
    v.field("multipleranimIE", made);
  }
  v.field("audioSource", audioSource.objectRef());
  {
    std::string swish = Copies::clip(swishSound), destroy = Copies::clip(destroySound),
                bonus = Copies::clip(bonusPickSound), lifes = Copies::clip(lifesPickSound),
                damage = Copies::clip(damageSound), mult = Copies::clip(getMultSound);
    v.field("swishSound", swish);
    v.field("destroySound", destroy);
    v.field("bonusPickSound", bonus);
    v.field("lifesPickSound", lifes);
    v.field("damageSound", damage);
    v.field("getMultSound", mult);
  }
  v.field("ExitCube", ExitCube);
  v.field("RetryCube", RetryCube);
  v.field("AdDescription", AdDescription);
  v.field("ExitCubeInst", ExitCubeInst);
  v.field("RetryCubeInst", RetryCubeInst);
  v.field("GoOnCubeInst", GoOnCubeInst);
  v.field("GoOnCube", GoOnCube);
  v.field("LifesImg", LifesImg);
  v.field("scoreTxt", scoreTxt);
  {
    std::string em = Copies::shader(emission), ho = Copies::shader(holo);
    v.field("emission", em);
    v.field("holo", ho);
  }
  v.field("Score", Score);
  v.field("lifescount", lifescount);
  v.field("StopMoving", StopMoving);
  v.field("initPlayer", initPlayer);
  v.field("startColor", startColor);
  v.field("leftFistBonusColor", leftFistBonusColor);
  v.field("rightFistBonusColor", rightFistBonusColor);
  v.field("GameOver", GameOver);
  v.field("initMenu", initMenu);
  v.field("initsound", initsound);
  v.field("occlusionFog", occlusionFog.objectRef());
  v.field("initAds", initAds);
  v.field("rewardAdd", rewardAdd);
  v.field("GoOn", GoOn);
  v.field("MultiplerTxt", MultiplerTxt);
  v.field("FeedBackTxt", FeedBackTxt);
  v.field("Multipler", Multipler);
  v.field("scoreToMultipler", scoreToMultipler);
  v.field("LightingBoltEffect", LightingBoltEffect);
  v.field("DeletePreferences", DeletePreferences);
  v.field("FistThatPunch", FistThatPunch);
  v.field("oldLeftFistPos", oldLeftFistPos);
  v.field("oldRightFistPos", oldRightFistPos);
  // What the player reads on screen, for the trace.
  {
    std::string score = textOf(scoreTxt), mult = textOf(MultiplerTxt), feedback = textOf(FeedBackTxt);
    v.field("scoreText", score);
    v.field("multiplierText", mult);
    v.field("feedbackText", feedback);
  }
}

namespace {

// A fist as scenes::buildGamePlayer makes it: child 0 is the hand pivot, whose child 1 draws the hand.
// A scene without it is a fault of the scene's builder, stopped here with its name.
fl::MeshRenderer& findHand(const fl::ObjectRef& fist, const char* which) {
  // Each level is checked before the next is touched, so a null fist, a missing pivot or a missing
  // hand all end as a null renderer and reach the one fault report below.
  fl::Object* pivot = fist && fist->childCount() > 0 ? fist->child(0) : nullptr;
  fl::Object* hand = pivot && pivot->childCount() > 1 ? pivot->child(1) : nullptr;
  fl::MeshRenderer* r = hand ? hand->get<fl::MeshRenderer>() : nullptr;
  if (!r) {
    std::fprintf(stderr,
                 "scene fault: %s has no hand renderer (child 0, the hand pivot, > child 1, the hand), "
                 "which scenes::buildGamePlayer makes for every fist\n",
                 which);
    std::abort();
  }
  return *r;
}

}  // namespace

// The scene must have set both fists and Targets before this runs, since they are dereferenced
// here.
void MovingChar::created() {
  leftHand = &findHand(leftfist, "leftfist");
  rightHand = &findHand(rightfist, "rightfist");
  // The left hand's colour stands for both: GameOverPoseStep paints it back on the two hands after
  // a bonus.
  startColor = leftHand->material.color;

  leftfistPos = leftfist->position();
  rightfistPos = rightfist->position();
  // Targets start equal to the rest positions, so FlightStep sees both fists as idle until
  // ThrowStep aims one.
  currentFlyTarhetRight = rightfistPos;
  currentFlyTarhetLeft = leftfistPos;

  accTarget.clear();
  // Child order is the lane number: ThrowStep indexes this list with stages 0 (tap) to 8
  // (up-left), so Targets needs at least nine children in that order.
  for (fl::Object* aim : Targets->children()) accTarget.emplace_back(aim);

  animColorIE = AnimColor();
  multipleranimIE = MultiplerAnim();
  magneteBonusIE = MagneteBonus();
  bigFistBonusIE = BigFistBonus();

  audioSource = object().get<fl::AudioSource>();

  // This also removes "GetTutorial", which IntroStep then reads as its default 0, so the tutorial
  // starts again.
  if (DeletePreferences) engine().settings().eraseAll();
}

void MovingChar::frameTick() {
  // Restarts are requested by flag, for instance by ContinuePoseStep in a fixed tick, and served
  // here. Several requests before one frame make a single restart.
  if (restartMagneteBonus) {
    // The running instance is stopped before its routine and handle are replaced; afterwards the
    // old handle would be gone and two runs could overlap.
    if (magneteBonusCOU) stopRoutine(magneteBonusCOU);
    if (animColorCOU) stopRoutine(animColorCOU);
    magneteBonusIE = MagneteBonus();
    // The colour routine is only renewed here, not started.
    animColorIE = AnimColor();
    magneteBonusCOU = startRoutine(magneteBonusIE);
    restartMagneteBonus = false;
  }
  if (restartBigFist) {
    if (bigFistBonusCou) {
      stopRoutine(bigFistBonusCou);
      // Normal scale, rest positions and radius come back first, so the new run begins from an
      // ordinary fist and not an enlarged one.
      UndoBigFist();
    }
    bigFistBonusIE = BigFistBonus();
    bigFistBonusCou = startRoutine(bigFistBonusIE);
    restartBigFist = false;
  }
  InputStep();
}

// Needs oldradius and the saved rest positions to be filled already, as they start at zero; both
// callers check bigFistBonusCou first. Flight targets are left alone: a fist that reaches its old
// target is sent on to the restored rest by FlightStep, unless a cube is in reach.
void MovingChar::UndoBigFist() {
  // The negative x mirrors the hand mesh into a left hand, so the sign must survive any change of
  // size.
  leftfist->setLocalScale({-0.1f, 0.1f, 0.1f});
  rightfist->setLocalScale({0.1f, 0.1f, 0.1f});
  leftfistPos = oldLeftFistPos;
  rightfistPos = oldRightFistPos;
  leftfist->get<fl::SphereCollider>()->radius = oldradius;
  rightfist->get<fl::SphereCollider>()->radius = oldradius;
}

void MovingChar::fixedTick() {
  // FistSpeed is the distance a fist moves per fixed tick. It gains 1/3000 per second of fixed
  // time whatever the tick length, so going from 0 to the 0.6 cap would take 1800 seconds.
  FistSpeed = std::clamp(FistSpeed + time().fixedDelta / 3000.f, 0.f, 0.6f);
  if (onPunch) {
    // Throwing comes before flight, so a gesture's new target already moves the fist in the same
    // tick.
    ThrowStep();
    FlightStep();
  }
  // Each pose step repeats every tick until its turn is complete and then clears its own flag:
  // initPlayer, initMenu or GoOn.
  if (initPlayer) IntroStep();
  if (GameOver && initMenu) GameOverPoseStep();
  if (GoOn) ContinuePoseStep();
}

// GameOverPoseStep disables the body's box collider and ContinuePoseStep enables it again, so
// cubes cost no lives in between.
void MovingChar::triggerEntered(fl::Collider& other) {
  if (other.tag() != "Enemy") return;
  MinusHP();
  audioSource->playOneShot(damageSound);
}

// The game-scene flow forwards its pause here; the controller keeps every field as it is.
void MovingChar::GamePause() {}
