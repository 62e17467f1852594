// Command line, backend choice and main loop of the fistlane executable.
#pragma once

#include "app/options.h"

namespace fistlane {
// Parses the command line and runs the game with these hooks (main: the game's; tests: their own
// scenes and flags); returns the process exit code (2 for a usage error).
int runApp(int argc, char** argv, const AppHooks& hooks);
}  // namespace fistlane
