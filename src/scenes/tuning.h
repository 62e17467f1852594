// Every tuning value of the two scenes, in one place.
#pragma once

#include "platform/math.h"

namespace tuning {

// ---- player controller -------------------------------------------------------------------------
// World units per fixed tick (0.02 s): 17.5 units a second, so a throw reaches the aim grid in about
// a third of a second; the controller adds 0.02 per minute of play up to 0.6.
inline constexpr float FistSpeed = 0.35f;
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

// ---- game-over flow and adverts ------------------------------------------------------------------

// ---- menu ----------------------------------------------------------------------------------------

}  // namespace tuning
