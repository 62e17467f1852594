// --services URL: the shared leaderboard server. Off by default (the local stand-ins, offline).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/journal.h"
#include "app/input_source.h"
#include "app/options.h"
#include "services/online/online_protocol.h"

namespace fistlane {

void addOnlineHooks(AppHooks& hooks);

// The client's options for the server at `url`: the engine's data directory, the run's journal read
// from its file, one log line per event on stderr.
OnlineOptions onlineOptions(std::string url, fl::Engine& engine);
// Puts `client` between the engine's game services and the game: each reported score sends its game,
// and the leaderboard screen shows the shared board (or says it has local scores only). The run keeps
// it. `frames` is to feed the loop before every frame (it tells the client where a game ended).
bool installOnline(fl::Engine& engine, RunParts& run, std::shared_ptr<OnlineLink> client,
                   std::unique_ptr<InputSource>& frames, std::string& error);

// What the client tells the server of the photo file a run began with: the count of its photos, or
// "unreadable" when the file (`bytes`; null: it did not read) is no photo set the menu would load.
std::string photoCount(const std::vector<uint8_t>* bytes);

// The first `frames` frames of a run's journal `bytes`, closed with `summary` (its frame count set to
// `frames`): the journal of the game that ended in its last frame. Empty with the reason when the
// journal is damaged or shorter.
// `later`, when given, is set when the journal does not hold the game's last frame yet.
std::string gameJournal(const std::string& bytes, uint64_t frames, JournalSummary summary, std::string& error,
                        bool* later = nullptr);

}  // namespace fistlane
