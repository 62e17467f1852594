// A local game-services client: one player profile on this machine with achievements and the score
// board, kept in a JSON file in the data directory, and a leaderboard screen drawn with the game's widgets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/services.h"

namespace fl {
class Engine;
}

namespace fistlane {

struct ScoreEntry {
  int64_t score = 0;
  std::string date;  // UTC, "2025-03-01T18:04:05Z"
};

// The stored profile: achievements by id (progress 0..100) and boards by id (every report, best first).
struct GameProfile {
  std::map<std::string, double> achievements;
  std::map<std::string, std::vector<ScoreEntry>> boards;
};

class LocalGameServices : public fl::GameServices {
 public:
  static constexpr const char* kFileName = "gameservices.json";
  static constexpr std::size_t kBoardSize = 10;          // rows the leaderboard screen lists
  static constexpr const char* kPlayerName = "You";      // the one player of this device, as listed
  static constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
  // Reports kept per board: the lowest go first beyond it, so the file (about 40 bytes a report) stays
  // well inside kMaxFileBytes, which it must, or the next start could not read the profile back.
  static constexpr std::size_t kMaxReports = 10000;

  // `signedOut`: a player who never signs in (sign-in fails, reports are ignored).
  // `clock`: seconds since 1970 for the dates of scores; empty uses the system clock.
  LocalGameServices(fl::Engine& engine, bool signedOut, std::function<int64_t()> clock = {});
  ~LocalGameServices() override;

  void signIn(Done done) override;
  bool isSignedIn() const override { return signedIn_; }
  void reportProgress(const std::string& achievementId, double progress, Done done) override;
  void reportScore(int64_t score, const std::string& leaderboardId, Done done) override;
  void showLeaderboard() override;

  // Once per frame, from Services::update: completion callbacks, the leaderboard screen.
  void update();

  // A shared board to show instead of this machine's scores; nullopt shows the local ones and says so.
  // Unset (no server configured): the local scores as they always were.
  struct SharedRow {
    int64_t rank = 0;
    std::string name;
    int64_t score = 0;
  };
  std::function<std::optional<std::vector<SharedRow>>()> sharedBoard;

  const GameProfile& profile() const { return profile_; }
  std::filesystem::path filePath() const;
  fl::Object* leaderboardScreen() const { return screen_.get(); }
  fl::Object* closeControl() const { return close_.get(); }

  // The profile file's text and its reading, for the tests and the fuzzer.
  static std::string toJson(const GameProfile& p);
  // false (with the reason) for anything but a well-formed profile.
  static bool fromJson(const std::string& text, GameProfile& p, std::string& error);
  static std::string formatDate(int64_t secondsSince1970);

 private:
  void load();
  bool save(std::string& error);
  void later(Done done, bool ok);
  void buildScreen();

  fl::Engine& engine_;
  bool signedOut_;
  std::function<int64_t()> clock_;
  bool signedIn_ = false;
  bool readOnly_ = false;  // a damaged file could not be moved aside: never write over it
  GameProfile profile_;
  std::vector<std::pair<Done, bool>> pending_;
  bool screenWanted_ = false;
  fl::ObjectRef screen_, close_;
};

}  // namespace fistlane
