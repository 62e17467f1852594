// The local services' flags and their installation into the runner's engine.
#include "app/local_service_hooks.h"

#include <memory>

#include "platform/engine.h"

namespace fistlane {

// Fields whose flag is missing from `extra` keep the value they came in with. On an error the
// flags handled earlier may already be changed, so the caller should drop the whole struct.
bool localServiceOptionsFrom(const std::map<std::string, std::string>& extra, LocalServiceFlags& flags,
                             std::string& error) {
  LocalServiceOptions& o = flags.options;
  if (auto it = extra.find("--ads"); it != extra.end() && !parseAdsMode(it->second, o.ads)) {
    error = "--ads: \"" + it->second + "\" is not one of normal, off, slow, fail, never-ready";
    return false;
  }
  // For both sign-in flags, being present means on unless the value is "0". So --signed-out
  // together with a --signed-in of "0" passes the check for a conflict below.
  if (auto it = extra.find("--signed-out"); it != extra.end()) o.signedOut = it->second != "0";
  if (auto it = extra.find("--signed-in"); it != extra.end()) flags.signedIn = it->second != "0";
  if (o.signedOut && flags.signedIn) {
    error = "--signed-in and --signed-out cannot go together";
    return false;
  }
  if (auto it = extra.find("--gallery"); it != extra.end()) {
    if (it->second.empty()) {
      error = "--gallery: needs a folder";
      return false;
    }
    o.galleryDir = it->second;
  }
  return true;
}

// run.owned holds the shared pointer that keeps the services alive. run.ads and the returned
// reference point into the same object, so they are good only as long as it is held.
LocalServices& installLocalServices(fl::Engine& engine, const LocalServiceFlags& flags, RunParts& run) {
  auto s = std::make_shared<LocalServices>(makeLocalServices(engine, flags.options));
  // Done before the engine receives the services, so the sign-in has been asked for by the time
  // the engine can use them.
  if (flags.signedIn) s->games->signIn(nullptr);
  engine.setServices(s->services);
  run.ads = s->ads.get();
  run.owned.push_back(s);
  return *s;
}

void addLocalServiceHooks(AppHooks& hooks) {
  // This check only judges the text and throws the parsed mode away. The set-up below parses the
  // value again from options.extra.
  hooks.extraFlags.push_back({"--ads", "house adverts: normal, off (never initialise), slow, fail, never-ready", true,
                              [](const std::string& v, std::string& error) {
                                AdsMode m;
                                if (parseAdsMode(v, m)) return true;
                                error = "\"" + v + "\" is not one of normal, off, slow, fail, never-ready";
                                return false;
                              }});
  hooks.extraFlags.push_back({"--signed-out", "play as a player who is not signed in to the game services", false, {}});
  hooks.extraFlags.push_back({"--signed-in", "be signed in to the game services from the start (default: at the menu)",
                              false, {}});
  hooks.extraFlags.push_back({"--gallery", "the folder of pictures the gallery shows (default: the pictures folder)",
                              true, [](const std::string& v, std::string& error) {
                                if (v.empty()) error = "needs a folder";
                                return !v.empty();
                              }});
  // Runs later, with the engine and all options at hand. The conflict between --signed-in and
  // --signed-out shows up only here, because a flag's own check sees just its own value.
  hooks.setups.push_back([](fl::Engine& engine, const AppOptions& options, RunParts& run, std::string& error) {
    LocalServiceFlags f;
    if (!localServiceOptionsFrom(options.extra, f, error)) return false;
    f.options.thumbnailsInBackground = !options.headless;  // headless runs stay the same frame for frame
    installLocalServices(engine, f, run);
    return true;
  });
}

}  // namespace fistlane
