// What every client of the shared leaderboard server does the same way, whatever carries its requests
// (a worker thread on the desktop, the browser's fetch on the web): the outbox of finished games in
// the data directory, the stored player, the requests and what each answer means. Nothing here waits
// on the network.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// The last heart can go to two cubes in one frame, and each loss reports the score: one game all
// the same. first() is false for a report of the game it saw last.
class EndedOnce {
 public:
  bool first(const EndedGame& g) {
    if (g.journalPath == last_.first && g.frames == last_.second) return false;
    last_ = {g.journalPath, g.frames};
    return true;
  }

 private:
  std::pair<std::string, uint64_t> last_;  // journal and frame count of the last game that ended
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
  // The closed journal of one game; empty with the reason when it cannot be made.
  // `later`: not yet - the run's journal does not hold the game's last frame yet (the main loop writes
  // each frame once it has run), so the game is asked for again shortly.
  std::function<std::string(const EndedGame&, std::string& error, bool& later)> gameJournal;
  double retrySeconds = 3.0;             // wait before asking an unreachable server again
  std::function<void(const std::string&)> log;  // one line per event (never a token)
  // The player's token as kept in online.json, and back (empty: it cannot be opened here). Empty
  // functions keep it as it is.
  std::function<std::string(const std::string&)> sealToken, openToken;
  std::function<void()> stored;          // after each change to the outbox or online.json
};

// One HTTP request of the protocol and its answer (status 0: none came, `error` says why).
struct OnlineRequest {
  std::string method, path, body, contentType;
  std::string bearer;  // the player's token, for the Authorization header
  std::string photos;  // the Fistlane-Photos header, when the game's run began with a photo file
};
struct OnlineAnswer {
  int status = 0;
  std::string body, error;
};

// The protocol's state that both clients keep: the player and the outbox.
class OnlineSession {
 public:
  explicit OnlineSession(OnlineOptions options);
  const OnlineOptions& options() const { return options_; }
  void note(const std::string& line) const;

  std::filesystem::path outbox() const { return options_.dataDir / "outbox"; }
  // Beside a journal of the outbox: the photo count its run began with (no file: no photo set).
  static std::filesystem::path photosFile(const std::filesystem::path& journal) { return journal.string() + ".photos"; }
  std::size_t queued() const;
  // The outbox's games, oldest first.
  std::vector<std::filesystem::path> outboxFiles() const;
  // Writes each game's journal to the outbox; the games whose journal is not complete yet stay in
  // `games` for the next round (all are tried for good when `last`).
  template <class Games>
  void fileGames(Games& games, bool last) {
    Games notYet;
    for (const EndedGame& g : games)
      if (!fileGame(g, last)) notYet.push_back(g);
    games = std::move(notYet);
  }

  // The player: from online.json when it was made for this server; else the request that makes one.
  bool hasPlayer() const { return !token_.empty(); }
  const std::string& playerId() const { return playerId_; }
  bool loadPlayer();
  OnlineRequest newPlayer() const { return {"POST", "/v1/players", "", "application/json", "", ""}; }
  bool takeNewPlayer(const OnlineAnswer& answer);

  // Sending one game of the outbox, and what its answer means for it.
  OnlineRequest sendGame(const std::filesystem::path& file) const;
  enum class Sent { Taken, Unreachable, Busy, Forgotten, Refused };
  // Taken and Refused leave the outbox (refused games are kept aside with the reason); Forgotten: the
  // server no longer knows the player, who is made again next time.
  Sent takeGameAnswer(const std::filesystem::path& file, const OnlineAnswer& answer, std::size_t waiting);

  OnlineRequest board() const { return {"GET", "/v1/board?period=all&limit=10", "", "", "", ""}; }
  std::optional<std::vector<SharedBoardRow>> takeBoard(const OnlineAnswer& answer) const;

 private:
  bool fileGame(const EndedGame& g, bool last);  // false: not yet
  void stored() const;

  OnlineOptions options_;
  std::string playerId_, token_;
};

// What the game needs of a client, whatever carries its requests. Every call is on the main loop.
class OnlineLink {
 public:
  virtual ~OnlineLink() = default;
  virtual void gameEnded(EndedGame game) = 0;
  virtual void wantBoard() = 0;
  virtual void deliver() = 0;  // takes over what the network brought since the last frame
  virtual bool online() const = 0;
  virtual bool hasBoard() const = 0;
  virtual const std::vector<SharedBoardRow>& board() const = 0;
};

// Stands between the game and its local game services: everything goes to `inner` as before (so the
// game sees the same answers online and offline), and each score report also sends the game.
class OnlineGameServices : public fl::GameServices {
 public:
  OnlineGameServices(fl::GameServices& inner, OnlineLink& client, std::function<void(int64_t score)> ended)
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
  OnlineLink& client_;
  std::function<void(int64_t)> ended_;
};

}  // namespace fistlane
