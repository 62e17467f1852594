// The desktop's client of the shared leaderboard server. Every network call runs on a worker thread;
// what it learns reaches the game on the main loop, from deliver(). A finished game is first written to
// the outbox folder of the data directory and leaves it only when the server has taken it, so a game
// played while the server is away is sent once it answers again, and never counted twice (the server
// knows a game by its journal's hash).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "services/online/online_protocol.h"

namespace fistlane {

class OnlineClient : public OnlineLink {
 public:
  // The token is sealed for this machine unless the options bring their own sealing.
  explicit OnlineClient(OnlineOptions options);
  ~OnlineClient() override;  // ended games not yet in the outbox are written there first
  OnlineClient(const OnlineClient&) = delete;
  OnlineClient& operator=(const OnlineClient&) = delete;

  // Main loop.
  void gameEnded(EndedGame game) override;
  void wantBoard() override;
  void deliver() override;               // takes over what the worker learned
  bool online() const override { return online_; }
  const std::vector<SharedBoardRow>& board() const override { return board_; }
  bool hasBoard() const override { return hasBoard_; }
  // Games accepted by the server since the start (main loop's view).
  int sent() const { return sent_; }

  // Files waiting in the outbox (any thread).
  std::size_t queued() const { return session_.queued(); }
  std::filesystem::path outbox() const { return session_.outbox(); }

 private:
  void work();
  bool ensurePlayer();
  bool sendOutbox(bool lastTry);
  void fetchBoard();
  OnlineAnswer call(const OnlineRequest& request, int readTimeout = 10);

  OnlineSession session_;  // the worker's
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<EndedGame> ended_;
  EndedOnce once_;
  bool stop_ = false, boardWanted_ = false;
  // Filled by the worker, taken by deliver().
  bool workerOnline_ = false, boardReady_ = false;
  int workerSent_ = 0;
  std::vector<SharedBoardRow> workerBoard_;
  // The main loop's.
  bool online_ = false, hasBoard_ = false;
  int sent_ = 0;
  std::vector<SharedBoardRow> board_;
  std::thread thread_;
};

// The player's token sealed for this machine and data directory (AES-256-GCM under a key derived from
// /etc/machine-id and the folder), as base64; and opened again (empty when it cannot be).
std::string sealToken(const std::string& token, const std::filesystem::path& dataDir);
std::string openToken(const std::string& sealed, const std::filesystem::path& dataDir);

}  // namespace fistlane
