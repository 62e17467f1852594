// The local services' flags and their installation into the runner's engine.
#include "services/local/app_hooks.h"

#include <memory>

#include "platform/engine.h"

namespace fistlane {

namespace {
// Connects the local services to the runner: flags are checked one by one as they are given, then
// read together into LocalServiceOptions when a set-up runs, which builds the services and hands
// them to the engine. The function-level static here owns the latest set, shared by the set-up and
// installedLocalServices, and lives until another replaces it or the process ends.
std::unique_ptr<LocalServices>& installed() {
  static std::unique_ptr<LocalServices> s;
  return s;
}
}  // namespace

bool localServiceOptionsFrom(const std::map<std::string, std::string>& extra, LocalServiceOptions& o,
                             std::string& error) {
  // A flag that is absent leaves its option as the caller had it.
  if (auto it = extra.find("--ads"); it != extra.end() && !parseAdsMode(it->second, o.ads)) {
    error = "--ads: \"" + it->second + "\" is not one of normal, off, slow, fail, never-ready";
    return false;
  }
  // Only "0" turns this off; any other value, an empty one included, means signed out.
  if (auto it = extra.find("--signed-out"); it != extra.end()) o.signedOut = it->second != "0";
  if (auto it = extra.find("--gallery"); it != extra.end()) {
    if (it->second.empty()) {
      error = "--gallery: needs a folder";
      return false;
    }
    o.galleryDir = it->second;
  }
  return true;
}

// The pointer is borrowed: the next successful set-up destroys what it points to, so fetch it anew
// for each run.
LocalServices* installedLocalServices() { return installed().get(); }

void addLocalServiceHooks(AppHooks& hooks) {
  hooks.extraFlags.push_back({"--ads", "house adverts: normal, off (never initialise), slow, fail, never-ready", true,
                              [](const std::string& v, std::string& error) {
                                // The parsed mode is dropped, since this only checks the value;
                                // the set-up parses the text again.
                                AdsMode m;
                                if (parseAdsMode(v, m)) return true;
                                error = "\"" + v + "\" is not one of normal, off, slow, fail, never-ready";
                                return false;
                              }});
  hooks.extraFlags.push_back({"--signed-out", "play as a player who is not signed in to the game services", false, {}});
  hooks.extraFlags.push_back({"--gallery", "the folder of pictures the gallery shows (default: the pictures folder)",
                              true, [](const std::string& v, std::string& error) {
                                if (v.empty()) error = "needs a folder";
                                return !v.empty();
                              }});
  hooks.setups.push_back([](fl::Engine& engine, const AppOptions& options, std::string& error) {
    LocalServiceOptions o;
    if (!localServiceOptionsFrom(options.extra, o, error)) return false;
    o.thumbnailsInBackground = !options.headless;  // headless runs stay the same frame for frame
    auto s = std::make_unique<LocalServices>(makeLocalServices(engine, o));
    engine.setServices(s->services);
    // Moving the unique_ptr leaves the LocalServices object at its address. The previous set is
    // destroyed here, after the engine has been given the new one; a set-up that fails on its
    // options returns earlier and keeps the previous set.
    installed() = std::move(s);
    return true;
  });
}

}  // namespace fistlane
