// Two small widget behaviours of the cropper: dragging the photo under the frame, and the slider's
// knob following its value.
#pragma once

#include "platform/behaviour.h"

// On the cropper's drag area: a press on the area (or on anything inside it) and a move drag
// `content`'s anchored position with the pointer, in canvas units.
class CropDrag : public fl::BehaviourOf<CropDrag> {
 public:
  const char* typeName() const override { return "CropDrag"; }
  void visitFields(fl::FieldVisitor& v) override;
  void frameTick() override;

  fl::ObjectRef content;

 private:
  bool dragging_ = false;
  fl::Vec2 last_{0.f};
};

// On a slider's knob (a child of the slider): keeps the knob where the slider's value is.
class SliderKnob : public fl::BehaviourOf<SliderKnob> {
 public:
  const char* typeName() const override { return "SliderKnob"; }
  void frameTick() override;
};
