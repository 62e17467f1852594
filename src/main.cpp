// The fistlane executable: everything happens in the app library.
#include "app/app.h"
#include "app/game_hooks.h"

int main(int argc, char** argv) {
  fistlane::addGameHooks(fistlane::appHooks());
  return fistlane::runApp(argc, argv);
}
