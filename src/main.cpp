// The fistlane executable: everything happens in the app library.
#include "app/app.h"
#include "app/bot.h"
#include "app/options.h"

int main(int argc, char** argv) {
  fistlane::addBotFlags(fistlane::appHooks());
  return fistlane::runApp(argc, argv);
}
