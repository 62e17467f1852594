// A fist's hits: scoring and the rewards armed in the same hit, bonus boxes with their captions,
// camera shakes, particle bursts, and the tint of both hands.
#include "track/fist.h"

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "player/moving_char.h"

namespace {
struct BonusRow {
  const char* caption;
  fl::Color particles;
};
// Indexed by Fist::BonusType.
const BonusRow kBonuses[5] = {
    {"BIG!", fl::yellowColor},  {"+HP!", fl::redColor},         {"+4 HP!", fl::redColor},
    {"MAGNET!", fl::blueColor}, {"ONE-ARMED!", fl::whiteColor},
};
}  // namespace

void Fist::visitFields(fl::FieldVisitor& v) {
  v.field("moving", moving.objectRef());
  v.field("particle", particle.objectRef());
  v.field("maincamera", maincamera);
  int bt = static_cast<int>(bonusType);
  v.field("bonusType", bt);
  bonusType = static_cast<BonusType>(bt);
  v.field("bonusesText", bonusesText);
  v.field("bonusDesc", bonusDesc);
}

void Fist::created() {
  rnd = fl::Random(engine().nextSeed());
  particle = object().get<fl::ParticleEmitter>();
  particle->stop();
  main = particle.get();
}

// The two hands of the pair (left, then right), as the player controller found them at its creation.
void Fist::ChangeColor(fl::Color col1, fl::Color col2) {
  moving->leftHand->material.color = col1;
  moving->rightHand->material.color = col2;
}

void Fist::PlayParticles(fl::Color c) {
  main->startColor = c;
  particle->play();
}

void Fist::triggerEntered(fl::Collider& other) {
  if (!object().compareTag("Player")) return;  // a fist at rest is harmless
  MovingChar& m = *moving;

  if (other.tag() == "Enemy") {
    m.FistThatPunch = &object();
    m.audioSource->playOneShot(m.destroySound);
    m.PlusScore();
    startRoutine(CameraShutter());
    // Rewards armed by this very hit (or an earlier one) are granted now, magnet first.
    if (m.initmagBonus) {
      m.restartMagneteBonus = true;
      PlayParticles(fl::blueColor);
      m.audioSource->playOneShot(m.bonusPickSound);
      m.initmagBonus = false;
    }
    if (m.initlifeBonus) {
      PlayParticles(fl::redColor);
      m.GetFullHP();
      m.initlifeBonus = false;
      m.audioSource->playOneShot(m.lifesPickSound);
    }
    return;
  }

  if (other.tag() == "Bonus") {
    // Set before any bonus acts: the one-armed bonus disables exactly this fist.
    m.FistThatPunch = &object();
    startRoutine(CameraShutter());
    bonusType = static_cast<BonusType>(rnd.range(0, 5));
    const BonusRow& row = kBonuses[static_cast<int>(bonusType)];
    bonusDesc = row.caption;
    startRoutine(ShowBonusType());
    PlayParticles(row.particles);
    switch (bonusType) {
      case BonusType::BigFist:
        m.restartBigFist = true;
        break;
      case BonusType::PlusHP:
        m.PlusHP();
        break;
      case BonusType::FullHP:
        m.GetFullHP();
        m.audioSource->playOneShot(m.lifesPickSound);
        break;
      case BonusType::Magnet:
        m.restartMagneteBonus = true;
        m.audioSource->playOneShot(m.bonusPickSound);
        break;
      case BonusType::AlphaHand:
        m.AlphaHandBonus();
        break;
    }
  }
}

fl::Routine Fist::CameraShutter() {
  const int side = rnd.range(0, 2);
  for (int i = 0; i < 6; ++i) {
    const float a = i <= 2 ? -0.03f : 0.03f;
    fl::Object& cam = *maincamera;
    cam.setPosition(cam.position() + (side == 0 ? fl::Vec3(-a, -a, 0.f) : fl::Vec3(a, -a, 0.f)));
    co_await fl::wait(0.01f);
  }
}

fl::Routine Fist::ShowBonusType() {
  fl::Object& caption = *bonusesText;
  caption.setActive(true);
  fl::Text& text = *caption.get<fl::Text>();
  fl::UiRect* rect = caption.get<fl::UiRect>();
  text.text = bonusDesc;
  text.fontSize = 100;
  if (rect) rect->rotation = fl::Quat(1.f, 0.f, 0.f, 0.f);

  for (int pulse = 0; pulse < 2; ++pulse) {
    for (int i = 0; i < 24; ++i) {
      text.fontSize += i <= 11 ? 2 : -2;
      co_await fl::wait(0.01f);
    }
  }
  for (int i = 0; i < 24; ++i) {
    if (rect) {
      const fl::Vec3 e = fl::eulerAngles(rect->rotation);
      rect->rotation = fl::euler(e.x, e.y, e.z + 1.f);
    }
    text.fontSize -= 3;
    co_await fl::wait(0.01f);
  }
  caption.setActive(false);
}
