// Command line, backend choice and main loop of the fistlane executable.
#pragma once

namespace fistlane {
// Parses the command line and runs the game; returns the process exit code (2 for a usage error).
int runApp(int argc, char** argv);
}  // namespace fistlane
