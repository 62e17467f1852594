// The local stand-ins for all outside services in one value, ready for Engine::setServices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/services.h"
#include "services/local/local_ads.h"
#include "services/local/local_gallery.h"
#include "services/local/local_game_services.h"

namespace fl {
class Engine;
}

namespace fistlane {

// What the command line chooses.
struct LocalServiceOptions {
  AdsMode ads = AdsMode::Normal;       // --ads off|slow|fail|never-ready (default normal)
  bool signedOut = false;              // --signed-out
  std::filesystem::path galleryDir;    // --gallery DIR; empty: defaultGalleryDir()
  bool thumbnailsInBackground = false; // the frame never waits for a thumbnail (a window, not headless)
  AdsTiming adsTiming = {};            // delays and lengths of the house adverts
  std::function<int64_t()> clock;      // seconds since 1970 for score dates; empty: the system clock
  bool gallery = true;                 // false: no gallery here (the caller brings its own picker)
};

// Owns the three services (the gallery unless the options leave it out); `services` points into them (they stay put when this value moves).
// Keep it alive as long as the engine uses the services.
struct LocalServices {
  std::unique_ptr<LocalAds> ads;
  std::unique_ptr<LocalGameServices> games;
  std::unique_ptr<LocalGallery> gallery;
  fl::Services services;  // for engine.setServices(...)
};

LocalServices makeLocalServices(fl::Engine& engine, const LocalServiceOptions& options = {});

}  // namespace fistlane
