// Reads the personal photo set for the generator.
#include "track/photo_store_link.h"

namespace track {

// The photo store is not in this build yet: a game without it has no photos, which is the ordinary
// case of a player who never picked any.
std::vector<fl::TextureRef> storedPhotos() { return {}; }

}  // namespace track
