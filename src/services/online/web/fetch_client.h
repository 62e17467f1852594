// The web page's client of the shared leaderboard server: the same session as the desktop's (outbox,
// player, answers), its requests carried by the browser's fetch. Nothing waits: a request is started
// from the main loop, its answer arrives between frames and is taken on the next one; one request is
// in flight at a time. The player's token is kept sealed by the browser's WebCrypto (token_vault.h).
#pragma once

#include <emscripten/fetch.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/online/online_protocol.h"
#include "services/online/web/token_vault.h"

namespace fistlane::web {

class FetchClient : public OnlineLink {
 public:
  explicit FetchClient(OnlineOptions options);
  ~FetchClient() override;
  FetchClient(const FetchClient&) = delete;
  FetchClient& operator=(const FetchClient&) = delete;

  void gameEnded(EndedGame game) override {
    if (once_.first(game)) ended_.push_back(std::move(game));
  }
  void wantBoard() override { boardWanted_ = true; }
  // Files ended games, takes the answer that came and starts the next request.
  void deliver() override;
  bool online() const override { return online_; }
  bool hasBoard() const override { return hasBoard_; }
  const std::vector<SharedBoardRow>& board() const override { return board_; }
  int sent() const { return sent_; }
  std::size_t queued() const { return session_.queued(); }

 private:
  enum class Asked { Nothing, Player, Game, Board };
  void take(const OnlineAnswer& answer);
  void takePlayer(const OnlineAnswer& answer);
  void next();
  void start(const OnlineRequest& request, Asked asked, unsigned long timeoutMs);
  static void finished(emscripten_fetch_t* fetch);
  void unreachable();
  static double now();  // seconds

  TokenVault vault_;  // before the session, whose sealing and opening go through it
  OnlineSession session_;
  // A new player's answer, waiting until its token is sealed (nothing else is sent meanwhile).
  std::optional<std::pair<OnlineAnswer, std::string>> newPlayer_;
  EndedOnce once_;
  std::deque<EndedGame> ended_;  // not yet in the outbox (their journal is not complete yet)
  Asked asked_ = Asked::Nothing;
  std::string sending_;          // the outbox file of the game in flight
  emscripten_fetch_t* fetch_ = nullptr;
  std::optional<OnlineAnswer> answer_;
  std::string body_, auth_, type_, photos_;  // of the request in flight
  double retryAt_ = 0.0;
  bool online_ = false, hasBoard_ = false, boardWanted_ = false, boardStale_ = true;
  // Something may wait in the outbox: the folder is read only then, not every frame.
  bool outboxChanged_ = true;
  int sent_ = 0;
  std::vector<SharedBoardRow> board_;
};

}  // namespace fistlane::web
