// The web build's replayer, run by node: the desktop's command line with no backend, so it plays
// --headless --no-draw only (a journal with --replay, a trace with --trace or --trace-hash).
#include "app/app.h"
#include "app/game_hooks.h"

int main(int argc, char** argv) {
  fistlane::AppHooks hooks;
  fistlane::addGameHooks(hooks);
  return fistlane::runApp(argc, argv, hooks);
}
