// The fistlane executable: everything happens in the app library.
#include "app/app.h"
#include "app/game_hooks.h"
#include "backend/backend.h"

int main(int argc, char** argv) {
  fistlane::AppHooks hooks;
  fistlane::addGameHooks(hooks);
  hooks.makeBackend = fistlane::makeSdlBackend;
  return fistlane::runApp(argc, argv, hooks);
}
