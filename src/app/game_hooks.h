// The game's own additions to the runner: the local services with their flags, and the autoplay bot.
#pragma once

#include "app/options.h"

namespace fistlane {

// Adds --ads, --signed-out, --signed-in, --gallery, --autoplay and --autoplay-skill, and the set-up that serves them.
void addGameHooks(AppHooks& hooks);

}  // namespace fistlane
