// The wave generator: lays the road and the first rows, spawns timed rows that follow the score,
// hands out bonus boxes, dresses cubes with photos or palette colours and removes passed cubes.
#pragma once

#include <vector>

#include "platform/behaviour.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/texture.h"

class MovingChar;

class Generator : public fl::BehaviourOf<Generator> {
 public:
  const char* typeName() const override { return "Generator"; }
  void visitFields(fl::FieldVisitor& v) override;
  void created() override;
  void fixedTick() override;
  void frameTick() override;

  fl::Routine EnableBonus();

  // Fields, in declared order.
  fl::ObjectRef RoadsKeeper;
  fl::ObjectRef CubesKeeper;
  fl::ObjectRef Roadpart;
  std::vector<fl::ObjectRef> cubes;  // 0: cube template, 1: bonus-box template
  std::vector<fl::Color> colors;
  float cubeTimer = 0.f;
  fl::Random rnd;
  fl::Ref<MovingChar> moving;
  int deltaDifficult = 0;
  float cubesspeed = 0.f;
  float timeToSpawn = 0.f;
  bool bonusAble = false;
  fl::ObjectRef PlatformLimiterStart;
  fl::ObjectRef PlatformLimiterEnd;

  // The intact piece's mesh for a cube that wears a photo (its faces laid out for the photo's texture
  // scale and offset); none keeps the template's mesh. Scene content, not state: not in the trace.
  fl::MeshRef photoCubeMesh;

  // Rows spawned by the timer since creation (the trace and tests read it; nothing in the game does).
  int rowsSpawned = 0;

 private:
  void SpawnRow();
  // Picks `count` different lanes, one draw after the other, re-drawing a lane already taken.
  void PlaceRow(int count, float depth, bool mayBeBonus);
  fl::Object& PlaceCube(const fl::Object& tmpl, int lane, float depth);
  void DressCube(fl::Object& cube);
  void LayRoadPart(bool atKeeperPlus40);

  std::vector<fl::TextureRef> photos_;  // the photo set as it was when this game started
};
