// Command line, backend choice and main loop of the fistlane executable.
#pragma once

#include "app/options.h"

namespace fistlane {
// Parses the command line and runs the game; returns the process exit code (2 for a usage error).
// Uses appHooks() (the game's scenes unless a hook says otherwise).
int runApp(int argc, char** argv);
// The same with explicit hooks (tests register their own scenes and flags).
int runApp(int argc, char** argv, const AppHooks& hooks);
}  // namespace fistlane
