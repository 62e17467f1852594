// The client of the shared leaderboard server. Every network call runs on a worker thread; what it
// learns reaches the game on the main loop, from deliver(). A finished game is first written to the
// outbox folder of the data directory and leaves it only when the server has taken it, so a game
// played while the server is away is sent once it answers again, and never counted twice (the server
// knows a game by its journal's hash).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/services.h"

namespace fistlane {

// A game that ended at frame `frames - 1` of the run's journal.
struct EndedGame {
  std::string journalPath;
  uint64_t frames = 0;
  int64_t score = 0;
  std::optional<int> lives;
  // The photo set the run began with, as the server's Fistlane-Photos header says it: the count of
  // photos, "unreadable", or empty when there was no photo file.
  std::string photos;
};

struct SharedBoardRow {
  int64_t rank = 0;
  std::string name;
  int64_t score = 0;
  bool mine = false;
};

struct OnlineOptions {
  std::string url;                       // http://host:port of fistlane-server
  std::filesystem::path dataDir;         // outbox/ and online.json live here
  // The closed journal of one game (on the worker thread); empty with the reason when it cannot be made.
  // `later`: not yet - the run's journal does not hold the game's last frame yet (the main loop writes
  // each frame once it has run), so the game is asked for again shortly.
  std::function<std::string(const EndedGame&, std::string& error, bool& later)> gameJournal;
  double retrySeconds = 3.0;             // wait before asking an unreachable server again
  std::function<void(const std::string&)> log;  // one line per event (never a token)
};

class OnlineClient {
 public:
  explicit OnlineClient(OnlineOptions options);
  ~OnlineClient();  // ended games not yet in the outbox are written there first
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  // Main loop.
  void gameEnded(EndedGame game);
  void wantBoard();
  void deliver();                        // takes over what the worker learned
  bool online() const { return online_; }
  const std::vector<SharedBoardRow>& board() const { return board_; }
  bool hasBoard() const { return hasBoard_; }
  // Games accepted by the server since the start (main loop's view).
  int sent() const { return sent_; }

  // Files waiting in the outbox (any thread).
  std::size_t queued() const;
  std::filesystem::path outbox() const { return options_.dataDir / "outbox"; }
  // Beside a journal of the outbox: the photo count its run began with (no file: no photo set).
  static std::filesystem::path photosFile(const std::filesystem::path& journal) { return journal.string() + ".photos"; }

 private:
  void work();
  // Writes each game's journal to the outbox; the games whose journal is not complete yet stay in
  // `games` for the next round.
  void fileGames(std::deque<EndedGame>& games, bool last);
  bool ensurePlayer();
  bool sendOutbox(bool lastTry);
  void fetchBoard();
  void note(const std::string& line);

  OnlineOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<EndedGame> ended_;
  std::pair<std::string, uint64_t> lastEnded_;  // journal and frame count of the last game that ended
  bool stop_ = false, boardWanted_ = false;
  // Filled by the worker, taken by deliver().
  bool workerOnline_ = false, boardReady_ = false;
  int workerSent_ = 0;
  std::vector<SharedBoardRow> workerBoard_;
  // The worker's own.
  std::string playerId_, token_;
  // The main loop's.
  bool online_ = false, hasBoard_ = false;
  int sent_ = 0;
  std::vector<SharedBoardRow> board_;
  std::thread thread_;
};

// Stands between the game and its local game services: everything goes to `inner` as before (so the
// game sees the same answers online and offline), and each score report also sends the game.
class OnlineGameServices : public fl::GameServices {
 public:
  OnlineGameServices(fl::GameServices& inner, OnlineClient& client, std::function<void(int64_t score)> ended)
      : inner_(inner), client_(client), ended_(std::move(ended)) {}
  void signIn(Done done) override { inner_.signIn(std::move(done)); }
  bool isSignedIn() const override { return inner_.isSignedIn(); }
  void reportProgress(const std::string& id, double progress, Done done) override {
    inner_.reportProgress(id, progress, std::move(done));
  }
  void reportScore(int64_t score, const std::string& board, Done done) override;
  void showLeaderboard() override;

 private:
  fl::GameServices& inner_;
  OnlineClient& client_;
  std::function<void(int64_t)> ended_;
};

// The player's token sealed for this machine and data directory (AES-256-GCM under a key derived from
// /etc/machine-id and the folder), as base64; and opened again (empty when it cannot be).
std::string sealToken(const std::string& token, const std::filesystem::path& dataDir);
std::string openToken(const std::string& sealed, const std::filesystem::path& dataDir);

}  // namespace fistlane
