// The game's own additions to the runner: the local services behind their flags, and the bot.
#include "app/game_hooks.h"

#include <memory>
#include <string>

#include "app/bot.h"
#include "platform/engine.h"
#include "services/local/local_services.h"

namespace fistlane {

namespace {

// They outlive the runner's engine (a local of runApp): the scene's listeners leave the services as the
// engine tears the scene down, so the services must still be there then.
std::unique_ptr<LocalServices>& services() {
  static std::unique_ptr<LocalServices> s;
  return s;
}

}  // namespace

void addGameHooks(AppHooks& hooks) {
  hooks.extraFlags.push_back({"--ads", "House adverts: normal, off, slow, fail or never-ready", true,
                              [](const std::string& v, std::string& error) {
                                AdsMode m;
                                if (parseAdsMode(v, m)) return true;
                                error = "expected normal, off, slow, fail or never-ready, got \"" + v + "\"";
                                return false;
                              }});
  hooks.extraFlags.push_back({"--signed-out", "Start without a game-services sign-in", false, nullptr});
  hooks.extraFlags.push_back({"--gallery", "Folder the photo picker browses", true, nullptr});

  addBotFlags(hooks);  // --autoplay and --autoplay-skill
  hooks.setups.push_back([](fl::Engine& engine, const AppOptions& o, std::string& error) {
    LocalServiceOptions so;
    if (auto it = o.extra.find("--ads"); it != o.extra.end() && !parseAdsMode(it->second, so.ads)) {
      error = "--ads: unknown mode \"" + it->second + "\"";
      return false;
    }
    so.signedOut = o.extra.count("--signed-out") != 0;
    if (auto it = o.extra.find("--gallery"); it != o.extra.end()) so.galleryDir = it->second;
    services() = std::make_unique<LocalServices>(makeLocalServices(engine, so));
    engine.setServices(services()->services);
    return true;
  });
}

}  // namespace fistlane
