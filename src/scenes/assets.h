// The game's meshes and sound clips, all made in code.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/render.h"

namespace assets {

fl::MeshRef cube();                 // unit cube centred on the origin; each face has its own 0..1 UVs
int fragmentCount();                // pieces a cube shatters into
fl::MeshRef cubeFragment(int i);    // piece i of the unit cube, in the cube's own space
fl::MeshRef fist();                 // a stylised fist, knuckles toward +z, about 10 units across
fl::MeshRef roadSegment();          // one road segment, 80 units long along z, centred on its origin
fl::MeshRef quad();                 // unit quad in the xy plane
fl::MeshRef sphere();               // unit-diameter sphere

// Clips by name: "swish", "break", "bonus", "lifes", "damage", "mult", "tap", "whoosh".
fl::ClipRef clip(const std::string& name);

}  // namespace assets
