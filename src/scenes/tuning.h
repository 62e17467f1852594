// Every tuning value of the two scenes, in one place.
#pragma once

#include "platform/math.h"

namespace scenes::tuning {

// ---- player controller -------------------------------------------------------------------------
// World units per fixed tick (0.02 s): 17.5 units a second, so a throw reaches the aim grid in about
// a third of a second; the controller adds 0.02 per minute of play up to 0.6.
inline constexpr float FistSpeed = 0.35f;
// The drawn punch pose of a fist in flight: a turn in the fist's own frame (Euler degrees), a scale,
// and the time it takes to come on and to go.
inline constexpr fl::Vec3 punchPoseEuler{28.f, 0.f, 0.f};
inline constexpr float punchPoseScale = 1.12f;
inline constexpr float punchPoseSeconds = 0.08f;
// The soft disc that shines behind the glowing fists, the lightning and the sun, in mesh radii.
inline constexpr float fistGlow = 1.45f;
// How far beyond its aim point an arrived fist goes on to a further cube of its lane.
inline constexpr float cometoEnemyDist = 14.f;
// Points per hit at the start of a game (a lost life also sets it back to 1).
inline constexpr int Multipler = 1;

// Rest positions of the fists (world; their common parent sits at the origin, unturned and unscaled,
// so that world and local positions are the same numbers and a fist lands exactly on a lane's x and y).
inline constexpr fl::Vec3 leftFistRest{-0.8f, -1.1f, 2.6f};
inline constexpr fl::Vec3 rightFistRest{0.8f, -1.1f, 2.6f};
inline constexpr float fistScale = 0.1f;          // left mirrored: (-s, s, s)
inline constexpr float fistColliderRadius = 3.5f;  // fist-local units: 0.35 world at the normal scale
// Where the hand pivots start before the intro pose (fist-local units and Euler degrees): they slide
// 1 unit and turn 5 degrees per fixed tick, about half a second in all.
inline constexpr fl::Vec3 handStartOffset{0.f, -12.f, -6.f};
inline constexpr fl::Vec3 handStartEuler{60.f, 180.f, 0.f};

// The nine aim points: lane 0 in the centre, lane 1 above, then clockwise (up-right, right, ...).
inline constexpr fl::Vec3 aimCentre{0.f, 0.4f, 9.f};
inline constexpr fl::Vec2 aimSpacing{1.8f, 1.5f};

// The player's body volume in front of the camera, over the centre lane.
inline constexpr fl::Vec3 bodyCentre{0.f, 0.4f, 1.5f};
inline constexpr fl::Vec3 bodySize{1.6f, 1.4f, 1.f};

inline constexpr fl::Color fistColor{0.98f, 0.78f, 0.62f, 1.f};
inline constexpr fl::Color leftFistBonusColor{0.25f, 0.55f, 1.f, 1.f};
inline constexpr fl::Color rightFistBonusColor{1.f, 0.35f, 0.2f, 1.f};
inline constexpr fl::Color lightningColor{0.55f, 0.8f, 1.f, 1.f};

// ---- track ---------------------------------------------------------------------------------------
namespace track {
// Travel speed at the start of a game (units per second; the generator adds 0.01 per second up to
// 10) and the wait before the first timed row.
inline constexpr float cubesspeed = 6.f;
inline constexpr float timeToSpawn = 2.f;

// Cubes: side length of the intact cube, the template's brightness (the generator dresses ordinary
// cubes with 2 anyway), and how fast its fragments scatter once it shatters.
inline constexpr float cubeSize = 0.9f;
inline constexpr float cubeBrightness = 2.f;
inline constexpr float fragmentLift = 0.6f;     // share of the scatter speed that goes upward
inline constexpr float fragmentScatter = 1.6f;  // units per second, outward and up
inline constexpr float bonusBrightness = 3.f;  // boxes keep their template's look: brighter gold
// The colours of cubes, boxes, road, side cubes, sun and sky are the shared palette's (scenes/assets.h).

// The live-cube container sits at the camera's depth: the generator removes a cube 5 units behind
// it, so a cube is removed only after it has passed the body and the base line.
inline constexpr fl::Vec3 cubesKeeper{0.f, 0.f, 0.f};

// The base line: a thin wall across every lane, behind the body volume of "Char". The centre lane
// meets the body first and shatters there (its one life is taken by the body); every other lane
// misses the body and is taken here. Between the two there is more than a cube plus a fixed step's
// travel, so no cube can touch both in one step.
inline constexpr fl::Vec3 baseCentre{0.f, 0.4f, 0.f};
inline constexpr fl::Vec3 baseSize{6.f, 5.f, 0.4f};

// The road: two 80-unit segments laid from the keeper's depth on; its top (the segment's origin
// height) just below the lowest lane's cubes.
inline constexpr fl::Vec3 roadsKeeper{0.f, -1.8f, -10.f};
inline constexpr fl::Vec3 roadSize{12.f, 0.5f, 80.f};  // the collider, under the top; the mesh is 80 long
inline constexpr fl::Vec3 roadColliderCentre{0.f, -0.25f, 0.f};
inline constexpr float roadOverlap = 1.005f;           // drawn a hair longer: no seam at a recycle
// The limiter line across the road, 80 units behind the keeper: a segment reaches it when the
// segment behind it has taken its place, so the belt has no gap.
inline constexpr float limiterDepth = -80.f;
inline constexpr float limiterHalfWidth = 8.f;

// Side cubes bob between local heights 4 and 7 under their parent.
inline constexpr fl::Vec3 sideCubes{0.f, -5.5f, 0.f};
inline constexpr float sideCubeX = 8.5f;
inline constexpr float sideCubeSize = 2.f;
inline constexpr float sideCubeFirstZ = 6.f;
inline constexpr float sideCubeStepZ = 12.f;
inline constexpr int sideCubePairs = 10;

// High over the far end of the road, clear of the lanes.
inline constexpr fl::Vec3 sunPosition{0.f, 80.f, 250.f};
inline constexpr float sunSize = 26.f;

// The camera's fog (in the palette's sky colour); its w starts at 1 because the game opens with the
// view fogged and the intro clears it.
inline constexpr float fogMin = 25.f;
inline constexpr float fogMax = 140.f;
inline constexpr float fogStartAmount = 1.f;

// The bonus caption ("BIG!", ...), canvas units from the screen centre.
inline constexpr fl::Vec2 bonusCaptionPosition{0.f, 150.f};
inline constexpr fl::Vec2 bonusCaptionSize{900.f, 220.f};
}  // namespace track

// ---- game-over flow and adverts ------------------------------------------------------------------
namespace flow {
// Where the continue cube appears. The fists' game-over pose puts the other two beside the fists; this
// one floats free above the centre lanes, where the portrait view shows it (at 6 units deep the view
// is only about 3.9 units wide, so a cube further out to the side would be off screen).
inline constexpr fl::Vec3 goOnCubeAt{0.f, 1.7f, 6.f};
// World size of a choice cube (the held ones take the fist's scale into account when they are hung
// on it, so they keep this size). The continue cube is sized so that, spinning, it stays between the
// score above it and its caption below.
inline constexpr float choiceCubeSize = 0.45f;
inline constexpr float goOnCubeSize = 0.7f;
// Where the fists hold the retry cube (world; the menu cube is its mirror image): in front of the
// knuckles and inside the narrowest phone view (1080 x 2340 shows x within +-0.9 at this depth), so
// neither the fists nor the screen's edge hide a choice.
inline constexpr fl::Vec3 heldChoiceCubeAt{0.45f, -0.45f, 3.4f};
// The continue caption hangs just under the continue cube, and the result board under the caption.
inline constexpr fl::Vec3 captionAt{0.f, 1.05f, 6.f};
// At game over the score and lives move down by this much (canvas units), clear of the advert banner
// along the top of the screen.
inline constexpr float hudDrop = 130.f;
inline constexpr fl::Color plate{0.04f, 0.03f, 0.12f, 0.82f};  // behind texts that must read over anything
inline constexpr fl::Color damageFlash{1.f, 0.12f, 0.12f, 0.f};
// The choice cubes wear their icons in the icons' own colours (menu blue, retry green, continue gold);
// the tint only warms or cools them a little.
inline constexpr fl::Color exitCubeColor{0.92f, 0.95f, 1.f, 1.f};
inline constexpr fl::Color retryCubeColor{0.95f, 1.f, 0.95f, 1.f};
inline constexpr fl::Color goOnCubeColor{1.f, 0.97f, 0.88f, 1.f};
inline constexpr fl::Color resumeButtonColor{0.2f, 0.6f, 0.32f, 1.f};
inline constexpr fl::Color menuButtonColor{0.16f, 0.3f, 0.72f, 1.f};
inline constexpr float choiceCubeBrightness = 2.5f;
}  // namespace flow

// ---- tutorial ------------------------------------------------------------------------------------
namespace lesson {
// The hand's home: its fingertip on the middle cube, which is where a tap throws (the middle aim
// point shows about 75 canvas units above the screen's centre; the fingertip is 80 above the hand's).
inline constexpr fl::Vec2 handHome{0.f, -5.f};
inline constexpr fl::Vec2 handSize{180.f, 180.f};
inline constexpr fl::Vec2 instructionAt{0.f, 520.f};
inline constexpr fl::Vec2 instructionSize{1000.f, 160.f};
inline constexpr int instructionFontSize = 80;
inline constexpr fl::Vec2 timerAt{0.f, 200.f};
inline constexpr int timerFontSize = 260;
}  // namespace lesson

// ---- menu ----------------------------------------------------------------------------------------
namespace menu {
// The on-screen layer is designed for a portrait phone of this many pixels; the photo box scales its
// grid from it and the cropper's 1024-unit frame fits its width.
inline constexpr fl::Vec2 referenceResolution{1080.f, 1920.f};

// The three turning objects in front of the camera (world units): play above, ratings and photos below.
// Turning, a cube's near face reaches out to half its diagonal (0.71 of its side); the narrowest phone
// (1080 x 2340) shows x within +-2.2 at the lower two's near faces, so they reach +-2.14 at most.
inline constexpr fl::Vec3 playPosition{0.f, 1.7f, 9.f};
inline constexpr fl::Vec3 ratingsPosition{-1.15f, -1.6f, 9.f};
inline constexpr fl::Vec3 photosPosition{1.15f, -1.6f, 9.f};
inline constexpr float playSize = 2.4f;
inline constexpr float buttonSize = 1.4f;
// The game's name along the top, and each object's name under it, just clear of its turning corners:
// the world points the labels are kept over lie below the reach of the object's near face.
inline constexpr int titleFontSize = 140;
inline constexpr fl::Color titleColor{1.f, 1.f, 1.f, 1.f};
inline constexpr int labelFontSize = 56;
inline constexpr fl::Vec2 labelSize{520.f, 72.f};
inline constexpr fl::Vec3 labelUnder(fl::Vec3 at, float size, float margin) {
  return {at.x, at.y - 0.71f * size - margin, at.z - 0.5f * size};
}
inline constexpr fl::Vec3 playLabelAt = labelUnder(playPosition, playSize, 0.3f);
inline constexpr fl::Vec3 ratingsLabelAt = labelUnder(ratingsPosition, buttonSize, 0.35f);
inline constexpr fl::Vec3 photosLabelAt = labelUnder(photosPosition, buttonSize, 0.35f);
inline constexpr float fragmentScatter = 4.f;  // units per second, outward and up, once shattered
inline constexpr fl::Color playColor{1.f, 1.f, 1.f, 1.f};
inline constexpr fl::Color ratingsColor{1.f, 0.86f, 0.45f, 1.f};
inline constexpr fl::Color photosColor{0.62f, 0.86f, 1.f, 1.f};
inline constexpr fl::Color background{0.55f, 0.72f, 0.92f, 1.f};

// The camera's fog: clear while the menu shows, the same colour the game opens with.
inline constexpr float fogMin = 25.f;
inline constexpr float fogMax = 140.f;
inline constexpr fl::Vec4 fogColor{0.55f, 0.72f, 0.92f, 0.f};

// The photo box grid as designed for the reference resolution: three columns of 320.
inline constexpr float gridCell = 320.f;
inline constexpr float gridPadLeft = 30.f;
inline constexpr float gridPadRight = 30.f;
inline constexpr float gridPadTop = 30.f;
inline constexpr float gridPadBottom = 30.f;
inline constexpr fl::Vec2 gridSpacing{30.f, 30.f};
inline constexpr float boxTop = 200.f;     // canvas units above the grid's viewport (title)
inline constexpr float boxBottom = 260.f;  // canvas units below it (controls)
inline constexpr fl::Color boxColor{0.07f, 0.06f, 0.16f, 0.94f};

// The cropper: the zoom slider adds up to maxValue x 100 units to the photo's shorter side.
inline constexpr float sliderMax = 5.f;
inline constexpr float frameCentreY = 120.f;  // the crop frame sits a little above the middle
inline constexpr fl::Color cropperColor{0.04f, 0.04f, 0.08f, 1.f};

// How long a message about the photo store stays on screen (seconds).
inline constexpr float messageSeconds = 4.f;
}  // namespace menu

}  // namespace scenes::tuning
