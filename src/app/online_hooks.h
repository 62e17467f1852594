// --services URL: the shared leaderboard server. Off by default (the local stand-ins, offline).
#pragma once

#include <string>

#include "app/journal.h"
#include "app/options.h"

namespace fistlane {

void addOnlineHooks(AppHooks& hooks);

// The first `frames` frames of a run's journal `bytes`, closed with `summary` (its frame count set to
// `frames`): the journal of the game that ended in its last frame. Empty with the reason when the
// journal is damaged or shorter.
// `later`, when given, is set when the journal does not hold the game's last frame yet.
std::string gameJournal(const std::string& bytes, uint64_t frames, JournalSummary summary, std::string& error,
                        bool* later = nullptr);

}  // namespace fistlane
