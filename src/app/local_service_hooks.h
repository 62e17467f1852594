// The glue between the runner and the local services: their command-line flags and their set-up.
#pragma once

#include <map>
#include <string>

#include "app/options.h"
#include "services/local/local_services.h"

namespace fistlane {

// What the runner's extra flags ("--ads", "--signed-out", "--signed-in", "--gallery") ask of the
// local services.
struct LocalServiceFlags {
  LocalServiceOptions options;
  bool signedIn = false;  // --signed-in: signed in from the start (a run that starts in "Game")
};

// The flags from the runner's extra values; false with a one-line reason for a bad value.
bool localServiceOptionsFrom(const std::map<std::string, std::string>& extra, LocalServiceFlags& flags,
                             std::string& error);

// Makes the local services for `engine` as the flags say, installs them and hands them to the run
// (the desktop's and the web's wiring alike).
LocalServices& installLocalServices(fl::Engine& engine, const LocalServiceFlags& flags, RunParts& run);

// Adds --ads off|slow|fail|never-ready, --signed-out, --signed-in and --gallery DIR to the runner,
// and a set-up that makes the local services for each run and hands them to it.
void addLocalServiceHooks(AppHooks& hooks);

}  // namespace fistlane
