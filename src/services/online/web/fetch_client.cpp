/*
 * Talks to the leaderboard server from the browser's main loop, with one request in flight at a
 * time and no waiting. Repeated calls of deliver() drive it: they file ended games in the outbox,
 * act on the answer that finished() left behind, and let next() choose the following request. A
 * player comes first, then the waiting games one by one, then the board. The session decides what
 * answers mean, while the vault seals and opens the player's token asynchronously, so a new player
 * is held back until the seal is there.
 */
#include "services/online/web/fetch_client.h"

#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <cstring>

namespace fistlane::web {

namespace fs = std::filesystem;

namespace {

// The token of a new player's answer, or "" when the answer makes none.
std::string newToken(const OnlineAnswer& a) {
  if (a.status != 201) return {};
  const nlohmann::json body = nlohmann::json::parse(a.body, nullptr, false);
  if (!body.is_object() || !body.contains("id") || !body.contains("token") || !body["token"].is_string()) return {};
  return body["token"].get<std::string>();
}

}  // namespace

// The vault needs dataDir before the session's initialiser moves the options away, so it has to be
// initialised first. Both callbacks replace any the caller set and capture `this`, which ties them
// to this object's address.
FetchClient::FetchClient(OnlineOptions options)
    : vault_((options.dataDir / "online.json").string()),
      session_([&] {
        // Sealed by then: a new player's answer waits for its token's seal (deliver()).
        options.sealToken = [this](const std::string& token) { return vault_.sealed(token).value_or(""); };
        options.openToken = [this](const std::string& kept) { return vault_.open(kept); };
        return std::move(options);
      }()) {}

FetchClient::~FetchClient() {
  if (fetch_) {
    fetch_->userData = nullptr;  // an answer after this finds nobody
    emscripten_fetch_close(fetch_);
  }
}

// Seconds, to match retrySeconds; the browser's clock gives milliseconds.
double FetchClient::now() { return emscripten_get_now() / 1000.0; }

void FetchClient::start(const OnlineRequest& q, Asked asked, unsigned long timeoutMs) {
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  // The init call zeroes the struct, so copying at most size - 1 characters leaves the method
  // terminated.
  std::strncpy(attr.requestMethod, q.method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.onsuccess = finished;
  attr.onerror = finished;
  attr.userData = this;
  attr.timeoutMSecs = timeoutMs;
  body_ = q.body;
  auth_ = q.bearer.empty() ? std::string() : "Bearer " + q.bearer;
  type_ = q.contentType;
  photos_ = q.photos;
  // Room for three name and value pairs plus the null that ends the list.
  const char* headers[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  int h = 0;
  if (!auth_.empty()) {
    headers[h++] = "Authorization";
    headers[h++] = auth_.c_str();
  }
  if (!photos_.empty()) {
    headers[h++] = "Fistlane-Photos";
    headers[h++] = photos_.c_str();
  }
  if (!type_.empty() && !body_.empty()) {
    headers[h++] = "Content-Type";
    headers[h++] = type_.c_str();
  }
  attr.requestHeaders = headers;
  attr.requestData = body_.empty() ? nullptr : body_.data();
  attr.requestDataSize = body_.size();
  asked_ = asked;
  // The browser copies the headers and the body before this returns.
  fetch_ = emscripten_fetch(&attr, (session_.options().url + q.path).c_str());
  if (!fetch_) {
    asked_ = Asked::Nothing;
    unreachable();
  }
}

// Serves success and failure alike. It only stores the answer and frees the slot; the session is
// not touched until deliver() runs on the main loop.
void FetchClient::finished(emscripten_fetch_t* f) {
  auto* self = static_cast<FetchClient*>(f->userData);
  if (self) {
    OnlineAnswer a;
    a.status = f->status;
    if (f->data && f->numBytes > 0) a.body.assign(f->data, static_cast<std::size_t>(f->numBytes));
    if (a.status == 0) a.error = f->statusText[0] ? f->statusText : "no answer";
    self->answer_ = std::move(a);
    self->fetch_ = nullptr;
  }
  emscripten_fetch_close(f);
}

void FetchClient::unreachable() {
  online_ = false;
  // With the default of 3 seconds, a failure at 12.5 keeps next() idle until 15.5.
  retryAt_ = now() + session_.options().retrySeconds;
}

void FetchClient::take(const OnlineAnswer& a) {
  const Asked asked = asked_;
  // Cleared before the switch, so that an answer is acted on once.
  asked_ = Asked::Nothing;
  switch (asked) {
    case Asked::Player:
      if (std::string token = newToken(a); !token.empty()) {
        // Sealing only starts here. The answer is kept with its token, and deliver() passes it to
        // the session once the seal is known.
        vault_.seal(token);
        newPlayer_.emplace(a, std::move(token));
      } else {
        takePlayer(a);
      }
      break;
    case Asked::Game:
      switch (session_.takeGameAnswer(sending_, a, session_.queued())) {
        case OnlineSession::Sent::Taken:
          ++sent_;
          boardStale_ = true;
          break;
        case OnlineSession::Sent::Refused:
          break;
        default:
          // Unreachable, Busy and Forgotten all wait for the retry time. The journal is still in
          // the outbox and outboxChanged_ is still set, so it is sent again; after Forgotten,
          // loadPlayer() fails first and a new player is requested.
          unreachable();
      }
      break;
    case Asked::Board:
      if (auto rows = session_.takeBoard(a)) {
        board_ = std::move(*rows);
        hasBoard_ = true;
      } else if (a.status == 0) {
        unreachable();
      }
      break;
    case Asked::Nothing:
      break;
  }
}

void FetchClient::takePlayer(const OnlineAnswer& a) {
  if (!session_.takeNewPlayer(a)) {
    if (a.status == 0) session_.note("online: " + session_.options().url + " does not answer (" + a.error + ")");
    unreachable();
  }
}

// Starts at most one request per call. With two games waiting, successive rounds send the older,
// then the other, and only then ask for the board.
void FetchClient::next() {
  // The stored player is read once the key to its token is open.
  if (fetch_ || newPlayer_ || !vault_.ready() || now() < retryAt_ || !(outboxChanged_ || boardStale_ || boardWanted_))
    return;
  if (!session_.loadPlayer()) return start(session_.newPlayer(), Asked::Player, 10000);
  const std::vector<fs::path> files = session_.outboxFiles();
  if (!files.empty()) {
    sending_ = files.front().string();
    // The server replays the game before it answers.
    return start(session_.sendGame(files.front()), Asked::Game, 60000);
  }
  online_ = true;  // every game handed over
  outboxChanged_ = false;
  if (boardStale_ || boardWanted_) {
    boardStale_ = boardWanted_ = false;
    start(session_.board(), Asked::Board, 10000);
  }
}

void FetchClient::deliver() {
  if (!ended_.empty()) {
    const std::size_t before = ended_.size();
    session_.fileGames(ended_, false);
    // A smaller count means that a game was filed or given up; those whose journal is incomplete
    // stay in ended_ for the next call.
    outboxChanged_ = outboxChanged_ || ended_.size() != before;
  }
  if (answer_) {
    const OnlineAnswer a = std::move(*answer_);
    answer_.reset();
    take(a);
  }
  if (vault_.takeRewritten()) {
    session_.note("online: the player's token stored unsealed by an earlier version is sealed now");
    if (session_.options().stored) session_.options().stored();
  }
  if (newPlayer_) {
    const std::optional<std::string> sealed = vault_.sealed(newPlayer_->second);
    // No value means the seal is still pending, while an empty string means it failed. Returning
    // here also holds back next(), so no second player is requested meanwhile.
    if (!sealed) return;  // WebCrypto answers between frames
    if (sealed->empty())
      session_.note("online: this browser cannot seal the player's token: it is not stored, and the player lasts as long as the page");
    takePlayer(newPlayer_->first);
    // Reset only after takePlayer(), which reads the answer by reference.
    newPlayer_.reset();
  }
  next();
}

}  // namespace fistlane::web
