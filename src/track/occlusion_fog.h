// The camera's depth-fog image pass; other behaviours fade the view through FogColor.w.
#pragma once

#include <memory>

#include "platform/behaviour.h"
#include "platform/render.h"

class OcclusionFog : public fl::BehaviourOf<OcclusionFog> {
 public:
  const char* typeName() const override { return "OcclusionFog"; }
  void visitFields(fl::FieldVisitor& v) override;
  void created() override;
  void frameTick() override;
  void pictureRendered(fl::Picture& source, fl::Picture& destination) override;

  fl::ShaderRef curShader;
  std::shared_ptr<fl::Material> curMaterial;  // made from curShader on first use, run time only
  fl::Ref<fl::Camera> maincamera;
  float FogMin = 1.f;
  float FogMax = 1.f;
  fl::Vec4 FogColor{0.f};  // w: the fade amount
};
