// Proving a game: the journal of one game is played again headless (null graphics, nothing drawn)
// with the same game code as the player's build, and the score is the one the replay ends with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fistlane::server {

struct VerifyLimits {
  uint64_t maxFrames = 60ull * 60 * 60;  // an hour of play at 60 frames a second
  double maxSeconds = 30.0;              // wall time one replay may take
};

struct Verdict {
  bool ok = false;
  std::string code;       // why not: a stable error code (see docs/server.md)
  std::string message;
  int64_t score = 0;      // the replay's score at its game over
  uint64_t frames = 0;
  double gameSeconds = 0; // game time the journal covers
};

// What the player's client says of the photo set its run began with (the journal keeps only the
// file's hash): how many photos it held, or that it could not be read. The game's logic never looks
// at a photo's pixels: a generator with photos draws one number more per cube than one without
// (which photo, whatever their count), and the photo box lays out one tile per photo. So the replay
// runs on stand-in pictures of that count.
struct PhotoCount {
  bool unreadable = false;
  int count = 0;
};
inline constexpr int kMaxPhotos = 10000;
// The header value ("3", "unreadable"); nullopt when it is neither.
std::optional<PhotoCount> parsePhotoCount(const std::string& text);

// `bytes` is one closed journal whose last frame is the one in which its game ended. `photos`: what
// the client said of the run's photo set (nullopt: nothing).
Verdict verifyJournal(const std::string& bytes, const VerifyLimits& limits,
                      const std::optional<PhotoCount>& photos = std::nullopt);

}  // namespace fistlane::server

namespace fistlane::server {

// The same replay in a child process (`verifier --verify`, the journal on its standard input): the
// game's code keeps state of its own per process, so replays side by side each need one. The child is
// killed when it runs past the time cap.
Verdict verifyInChild(const std::string& verifier, const std::string& bytes, const VerifyLimits& limits,
                      const std::optional<PhotoCount>& photos = std::nullopt);

// The child's side: reads a journal from standard input, writes the verdict to standard output as JSON.
int verifyMain(const VerifyLimits& limits, const std::optional<PhotoCount>& photos = std::nullopt);

}  // namespace fistlane::server
