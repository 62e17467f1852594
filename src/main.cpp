// The fistlane executable: the local stand-ins for the outside services, then the app library.
#include <memory>

#include "app/app.h"
#include "app/options.h"
#include "platform/engine.h"
#include "services/local/local_services.h"

int main(int argc, char** argv) {
  // Outlives the engine that runApp makes: the services only hold weak handles to its widgets.
  static std::unique_ptr<fistlane::LocalServices> local;
  fistlane::AppHooks& hooks = fistlane::appHooks();
  fistlane::ExtraFlag gallery, signedOut;
  gallery.name = "--gallery";
  gallery.help = "Folder of pictures the photo box picks from (default: the pictures folder)";
  signedOut.name = "--signed-out";
  signedOut.help = "Play as a player who is not signed in to the game services";
  signedOut.takesValue = false;
  hooks.extraFlags.push_back(gallery);
  hooks.extraFlags.push_back(signedOut);
  hooks.setups.push_back([](fl::Engine& engine, const fistlane::AppOptions& o, std::string&) {
    fistlane::LocalServiceOptions lo;
    if (auto it = o.extra.find("--gallery"); it != o.extra.end()) lo.galleryDir = it->second;
    lo.signedOut = o.extra.count("--signed-out") != 0;
    local = std::make_unique<fistlane::LocalServices>(fistlane::makeLocalServices(engine, lo));
    engine.setServices(local->services);
    return true;
  });
  return fistlane::runApp(argc, argv);
}
