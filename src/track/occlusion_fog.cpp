// The camera's fog pass: asks for depth, and draws each picture through the fog material.
#include "track/occlusion_fog.h"

#include <string>

#include "platform/engine.h"

void OcclusionFog::visitFields(fl::FieldVisitor& v) {
  // Shown by name; the visitor's writes to this copy are ignored.
  std::string shader = curShader ? curShader->name : std::string();
  v.field("curShader", shader);
  bool made = curMaterial != nullptr;
  v.field("curMaterial", made);
  v.field("maincamera", maincamera.objectRef());
  v.field("FogMin", FogMin);
  v.field("FogMax", FogMax);
  v.field("FogColor", FogColor);
}

void OcclusionFog::created() { maincamera = object().get<fl::Camera>(); }

void OcclusionFog::frameTick() {
  if (maincamera) maincamera->wantsDepthTexture = true;
}

void OcclusionFog::pictureRendered(fl::Picture& source, fl::Picture& destination) {
  fl::Graphics& g = engine().graphics();
  if (!curShader) {
    g.blit(source, destination, nullptr);
    return;
  }
  if (!curMaterial) {
    curMaterial = std::make_shared<fl::Material>();
    curMaterial->shader = curShader;
  }
  curMaterial->setFloat("_FogMinDistance", FogMin);
  curMaterial->setFloat("_FogMaxDistance", FogMax);
  curMaterial->setVector("_FogColor", FogColor);
  g.blit(source, destination, curMaterial.get());
}
