// The game's meshes (meshes.cpp), sound clips (sounds.cpp), cube icons (icons.cpp) and colour
// palette, all made in code.
#pragma once

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/texture.h"

namespace scenes::assets {

inline constexpr float kPi = 3.14159265f;

fl::MeshRef cube();                 // unit cube centred on the origin; each face has its own 0..1 UVs
// The unit cube for a photo: each face on a quarter-by-quarter cell of texture space, so that a
// material scale of (4, 4) with offset (0.5, 0) shows the whole photo once, upright, on every face.
fl::MeshRef photoCube();
int fragmentCount();                // pieces a cube shatters into
fl::MeshRef cubeFragment(int i);    // piece i of the unit cube, in the cube's own space
fl::Vec3 fragmentCenter(int i);     // the middle of piece i in the cube's space (to fling it outward)
fl::MeshRef fist();                 // a stylised fist, knuckles toward +z, about 10 units across
// The radius on the screen (pixels) up to which the fist is drawn as its coarser stand-in.
inline constexpr float kFistStandInRadius = 34.f;
// How far a mesh of the fist (the fist itself, its stand-in) strays from the rounded shape it is
// built on, at most, as a share of the fist's bounding radius; triangles hidden inside the hand left
// out.
float fistStraying(const fl::Mesh& m);
fl::MeshRef roadSegment();          // one road segment, 80 units long along z, centred on its origin
fl::MeshRef quad();                 // unit quad in the xy plane
fl::MeshRef sphere();               // unit-diameter sphere

// Road segment measures (world units before scaling): the top surface is at y = 0.
inline constexpr float kRoadLength = 80.f;
inline constexpr float kRoadWidth = 12.f;

// Clips by name: "swish", "break", "bonus", "lifes", "damage", "mult", "tap", "whoosh".
fl::ClipRef clip(const std::string& name);
std::vector<std::string> clipNames();

// Square RGB pictures for the faces of the choice cubes and the menu objects: "retry", "menu",
// "continue", "play", "ratings", "photos". An unknown name gives a plain white texture.
fl::TextureRef icon(const std::string& name);

// One palette for every scene, so that the game looks of a piece.
namespace palette {
inline constexpr fl::Color sky{0.12f, 0.09f, 0.25f, 1.f};        // camera background and fog
inline constexpr fl::Color road{0.25f, 0.22f, 0.42f, 1.f};
inline constexpr fl::Color sideCube{0.36f, 0.30f, 0.62f, 1.f};
inline constexpr fl::Color sun{1.f, 0.55f, 0.35f, 1.f};
inline constexpr fl::Color fist{0.32f, 0.86f, 1.f, 1.f};          // the fists' own glow
inline constexpr fl::Color fistBonusLeft{0.25f, 0.45f, 1.f, 1.f};
inline constexpr fl::Color fistBonusRight{1.f, 0.3f, 0.35f, 1.f};
inline constexpr fl::Color bonusBox{1.f, 0.85f, 0.2f, 1.f};
inline constexpr fl::Color caption{1.f, 1.f, 1.f, 1.f};
inline constexpr fl::Color score{1.f, 0.9f, 0.3f, 1.f};
inline constexpr fl::Color praise{0.45f, 1.f, 0.7f, 1.f};
// Cube colours; drawn with "_BrightnessAmount" 2, which the lit shader turns into a brighter face.
inline const fl::Color cubes[] = {
    {0.95f, 0.32f, 0.40f, 1.f},  // coral
    {0.98f, 0.66f, 0.20f, 1.f},  // amber
    {0.24f, 0.80f, 0.58f, 1.f},  // mint
    {0.26f, 0.60f, 0.96f, 1.f},  // azure
    {0.63f, 0.42f, 0.95f, 1.f},  // violet
    {0.95f, 0.42f, 0.72f, 1.f},  // pink
};
}  // namespace palette

}  // namespace scenes::assets
