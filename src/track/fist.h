// A fist's hits on cubes and bonus boxes, its particle bursts and the tint of both hands.
#pragma once

#include <string>

#include "platform/behaviour.h"
#include "platform/random.h"
#include "platform/render.h"

class MovingChar;

class Fist : public fl::BehaviourOf<Fist> {
 public:
  enum class BonusType { BigFist = 0, PlusHP = 1, FullHP = 2, Magnet = 3, AlphaHand = 4 };

  const char* typeName() const override { return "Fist"; }
  void visitFields(fl::FieldVisitor& v) override;
  void created() override;
  void triggerEntered(fl::Collider& other) override;

  // Tints the left hand col1 and the right hand col2, whichever fist it is called on.
  void ChangeColor(fl::Color col1, fl::Color col2);
  // Sets the burst colour and plays the particles.
  void PlayParticles(fl::Color c);

  fl::Routine CameraShutter();
  fl::Routine ShowBonusType();

  fl::Ref<MovingChar> moving;
  fl::Random rnd;
  fl::Ref<fl::ParticleEmitter> particle;
  fl::ParticleEmitter* main = nullptr;  // the emitter's main settings (the emitter itself here)
  fl::ObjectRef maincamera;
  BonusType bonusType = BonusType::BigFist;
  fl::ObjectRef bonusesText;
  std::string bonusDesc;
};
