// Reads the personal photo set for the generator.
#include "track/photo_store_link.h"

#include "menu/store/data_transistor.h"

namespace track {

// No set yet (the game scene started without the menu having loaded one) is the same as no photos.
std::vector<fl::TextureRef> storedPhotos() {
  if (!DataTransistor::UserData) return {};
  return DataTransistor::UserData->userTextures;
}

}  // namespace track
