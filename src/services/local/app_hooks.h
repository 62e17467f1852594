// The glue between the runner and the local services: their command-line flags and their set-up.
#pragma once

#include <map>
#include <string>

#include "app/options.h"
#include "services/local/local_services.h"

namespace fistlane {

// The options from the runner's extra flags ("--ads", "--signed-out", "--gallery"); false with a
// one-line reason for a bad value.
bool localServiceOptionsFrom(const std::map<std::string, std::string>& extra, LocalServiceOptions& options,
                             std::string& error);

// Adds --ads off|slow|fail|never-ready, --signed-out and --gallery DIR to the runner, and a set-up
// that installs the local services into each engine it makes (kept until the next run's set-up).
void addLocalServiceHooks(AppHooks& hooks);

// The services installed by the last set-up (nullptr before any): for the trace and scripted runs.
LocalServices* installedLocalServices();

}  // namespace fistlane
