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
std::unique_ptr<Bot>& bot() {
  static std::unique_ptr<Bot> b;
  return b;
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
  hooks.extraFlags.push_back({"--autoplay", "Let the bot play", false, nullptr});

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

    if (o.extra.count("--autoplay")) {
      BotOptions bo;
      bo.seed = o.seed;
      bot() = std::make_unique<Bot>(engine, bo);
      // The bot reads the frame just run and queues the pointer events of the next.
      engine.afterFrame = [] { bot()->beforeFrame(); };
    }
    return true;
  });
}

}  // namespace fistlane
