// Builds the local services and wires their per-frame update.
#include "services/local/local_services.h"

namespace fistlane {

LocalServices makeLocalServices(fl::Engine& engine, const LocalServiceOptions& o) {
  LocalServices s;
  s.ads = std::make_unique<LocalAds>(engine, o.ads, o.adsTiming);
  // The constructor already loads the saved profile through engine.files(), so the data directory
  // must be settled by now.
  s.games = std::make_unique<LocalGameServices>(engine, o.signedOut, o.clock);
  if (o.gallery) {
    s.gallery = std::make_unique<LocalGallery>(engine, o.galleryDir.empty() ? defaultGalleryDir() : o.galleryDir);
    s.gallery->setThumbnailsInBackground(o.thumbnailsInBackground);
  }
  s.services.ads = s.ads.get();
  s.services.games = s.games.get();
  // Null when o.gallery is false, leaving the slot to the caller's own picker.
  s.services.gallery = s.gallery.get();
  LocalAds* ads = s.ads.get();
  LocalGameServices* games = s.games.get();
  LocalGallery* gallery = s.gallery.get();
  // Captures the raw pointers, not s: a reference to this local would dangle after the return.
  s.services.update = [ads, games, gallery] {
    ads->update();
    games->update();
    if (gallery) gallery->update();
  };
  return s;
}

}  // namespace fistlane
