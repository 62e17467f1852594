// The one place where the track reads the player's personal photo set.
#pragma once

#include <vector>

#include "platform/texture.h"

namespace track {
// The photos of the personal photo store as they are now (possibly none).
std::vector<fl::TextureRef> storedPhotos();
}  // namespace track
