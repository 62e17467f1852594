// The tint of both hands, reached through the fists' common parent from whichever fist it is called on.
#include "platform/render.h"
#include "track/fist.h"

void Fist::ChangeColor(fl::Color col1, fl::Color col2) {
  fl::Object* both = object().parent();
  both->child(0)->child(0)->child(1)->get<fl::MeshRenderer>()->material.color = col1;
  both->child(1)->child(0)->child(1)->get<fl::MeshRenderer>()->material.color = col2;
}
