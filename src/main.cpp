// The fistlane executable: everything happens in the app library.
#include "app/app.h"
#include "app/game_hooks.h"

int main(int argc, char** argv) {
  fistlane::AppHooks hooks;
  fistlane::addGameHooks(hooks);
  return fistlane::runApp(argc, argv, hooks);
}
