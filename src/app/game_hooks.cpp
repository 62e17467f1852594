// The game's own additions to the runner: the local services behind their flags, and the bot.
#include "app/game_hooks.h"

#include "app/bot.h"
#include "app/local_service_hooks.h"
#include "app/online_hooks.h"

namespace fistlane {

void addGameHooks(AppHooks& hooks) {
  addLocalServiceHooks(hooks);  // --ads, --signed-out, --signed-in, --gallery
  addBotFlags(hooks);           // --autoplay, --autoplay-skill
  addOnlineHooks(hooks);        // --services
}

}  // namespace fistlane
