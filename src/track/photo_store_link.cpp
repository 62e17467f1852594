// Reads the personal photo set for the generator.
#include "track/photo_store_link.h"

#include "menu/store/data_transistor.h"

namespace track {

// The set the menu loaded; none yet (a game started without the menu) is the same as no photos.
std::vector<fl::TextureRef> storedPhotos() {
  return DataTransistor::UserData ? DataTransistor::UserData->userTextures : std::vector<fl::TextureRef>{};
}

}  // namespace track
