// The /v1 routes. Each error is a JSON body {"error": {"code", "message"}} whose code never changes.
#include "server/api.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "config.h"

namespace fistlane::server {

using nlohmann::json;

namespace {

// Two digits a byte, high half first and in lower case: 0x3f becomes "3f". isHex and the player
// route accept lower case only, so the case must not change here.
std::string hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

// The argument counts bytes, and the string is twice as long: 16 gives the 32 digits of a player
// id.
std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop carries
  // on from what it has. Any other failure throws, which the exception handler turns into a 500.
  while (got < bytes) {
    const ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    got += static_cast<std::size_t>(n);
  }
  return hex(buf.data(), bytes);
}

void send(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void fail(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  send(res, status, {{"error", {{"code", code}, {"message", message}}}});
}

bool isHex(const std::string& s, std::size_t length) {
  return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

json entryJson(const BoardEntry& e) {
  return {{"rank", e.rank}, {"player", e.playerId}, {"name", e.name}, {"score", e.score}, {"at", e.at}};
}

// The number in a query parameter, within [lo, hi]; false when it is not one.
bool intParam(const httplib::Request& req, const char* name, int lo, int hi, int& out) {
  if (!req.has_param(name)) return true;
  const std::string v = req.get_param_value(name);
  // Digits only shuts out signs and spaces, and six of them at most keep stoi in range: the
  // largest value it can meet is 999999.
  if (v.empty() || v.size() > 6 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int n = std::stoi(v);
  if (n < lo || n > hi) return false;
  out = n;
  return true;
}

// Names the errors that arrive without a body of their own; the routes pass their codes to fail()
// directly.
const char* statusCode(int status) {
  switch (status) {
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 413: return "body_too_large";
    case 414: return "uri_too_long";
    case 500: return "internal";
    default: return "bad_request";
  }
}

}  // namespace

// Gives 64 hex digits, the exact length authorise demands of a bearer token.
std::string randomToken() { return randomHex(32); }

std::string sha256Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_sha256(), nullptr)) throw std::runtime_error("sha256 failed");
  return hex(out, n);
}

// Returns the reason for a refusal, or an empty string when the name is accepted. The length is
// counted in bytes, which equals characters here because only ASCII passes the loop.
std::string checkName(const std::string& name) {
  if (name.size() < 3 || name.size() > 20) return "a name has 3 to 20 characters";
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return "a name holds only letters A to Z, digits, spaces and _ - .";
  }
  if (name.front() == ' ' || name.back() == ' ') return "a name does not begin or end with a space";
  if (name.find("  ") != std::string::npos) return "a name has no two spaces in a row";
  return {};
}

// A token bucket for each key: a call costs one token, and tokens return at rate_ a second up to
// burst_. At a rate of 2, a bucket holding 0.5 is refused now but has 1.1 after 0.3 s and passes.
// The steady clock keeps refills right when the system time is changed.
bool RateLimiter::allow(const std::string& key) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // Clearing has to come before try_emplace, since it would invalidate the bucket reference used
  // below. Every key then starts again with a full burst.
  if (buckets_.size() > 100000) buckets_.clear();  // a flood of fresh keys must not grow this forever
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
    // The time moves forward even when the call is refused, because the tokens earned up to now
    // have already been added; otherwise they would be counted twice.
    b.at = now;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

// Runs the work on the calling thread, so it has finished when this returns true; false means it
// was never started. With 2 workers and a queue of 1, two callers run, a third waits and a fourth
// is turned away at once.
bool VerifyPool::run(const std::function<void()>& work) {
  {
    std::unique_lock lock(mutex_);
    if (active_ >= workers_ && waiting_ >= queue_) return false;
    ++waiting_;
    free_.wait(lock, [&] { return active_ < workers_; });
    --waiting_;
    ++active_;
  }
  // The destructor gives the slot back even when the work throws; without it each exception would
  // leave one worker fewer for good. It is set up after the block above has released the mutex,
  // which it locks itself.
  struct Done {
    VerifyPool& p;
    ~Done() {
      std::lock_guard lock(p.mutex_);
      --p.active_;
      p.free_.notify_one();
    }
  } done{*this};
  work();
  return true;
}

// The limiters and the pool read config_, not the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so config_ must be declared before
// them.
Api::Api(Store& store, ApiConfig config)
    : store_(store),
      config_(std::move(config)),
      byToken_(config_.tokenPerSecond, config_.tokenBurst),
      byAddress_(config_.addressPerSecond, config_.addressBurst),
      pool_(config_.verifyWorkers, config_.verifyQueue) {}

// Seconds since the epoch, from config_.clock when one is set. Stored times and the starts of the
// board periods both come from here, so they share one clock.
int64_t Api::now() const {
  if (config_.clock) return config_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Registers the handlers and returns. They hold `this`, so the Api must outlive the server's use
// of them, while the local helpers are captured by value because they are gone once this function
// ends.
void Api::install(httplib::Server& svr) {
  svr.set_payload_max_length(config_.maxBodyBytes);

  auto address = [this](const httplib::Request& req) {
    if (config_.trustProxy && req.has_header("X-Forwarded-For")) {
      const std::string v = req.get_header_value("X-Forwarded-For");
      // Takes the first entry of the list: "a, b" gives "a". With no comma, find returns npos and
      // substr keeps the whole value.
      return v.substr(0, v.find(','));
    }
    return req.remote_addr;
  };

  // Runs before any route. The cross-origin headers go on before the rate check, so that a page
  // from an allowed origin can read a 429 too; a preflight is answered before that check and
  // spends no token.
  svr.set_pre_routing_handler([this, address](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      const bool allowed = std::find(config_.origins.begin(), config_.origins.end(), origin) != config_.origins.end() ||
                           std::find(config_.origins.begin(), config_.origins.end(), "*") != config_.origins.end();
      if (allowed) {
        // The answer names the caller's origin even when the list holds "*". It therefore differs
        // between origins, and Vary tells caches to keep the copies apart.
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Vary", "Origin");
      }
      if (req.method == "OPTIONS") {
        if (!allowed) {
          fail(res, 403, "origin_not_allowed", "this origin may not call the API");
          return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Fistlane-Photos");
        res.set_header("Access-Control-Max-Age", "600");
        res.status = 204;
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (!byAddress_.allow(address(req))) {
      res.set_header("Retry-After", "1");
      fail(res, 429, "rate_limited", "too many requests from this address");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library calls this for error statuses set by the routes as well, so a body already
    // written by fail() must be left as it is.
    if (res.body.empty()) fail(res, res.status, statusCode(res.status), "the request cannot be served (HTTP " + std::to_string(res.status) + ")");
  });
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const StoreError&) {
      res.set_header("Retry-After", "5");
      fail(res, 503, "store_unavailable", "the database cannot be reached; try again later");
    } catch (...) {
      fail(res, 500, "internal", "the server failed on this request");
    }
  });

  // The player behind the request's bearer token, or an error already written.
  auto authorise = [this](const httplib::Request& req, httplib::Response& res) -> std::optional<Player> {
    const std::string h = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // A missing header reads as an empty string and fails here as well. The shape is checked
    // before any hashing, rate counting or database work.
    if (h.rfind(prefix, 0) != 0 || !isHex(h.substr(prefix.size()), 64)) {
      fail(res, 401, "bad_token", "send Authorization: Bearer and the 64-digit token of a player");
      return std::nullopt;
    }
    const std::string hash = sha256Hex(h.substr(prefix.size()));
    // The limiter comes before the store, so a token over its rate causes no lookup. Its key is
    // the hash, so the token itself is not kept in the buckets.
    if (!byToken_.allow(hash)) {
      res.set_header("Retry-After", "1");
      fail(res, 429, "rate_limited", "too many requests with this token");
      return std::nullopt;
    }
    std::optional<Player> p = store_.playerByTokenHash(hash);
    if (!p) fail(res, 401, "unknown_token", "no player has this token");
    return p;
  };
  // The same, and the player must be the one the path names.
  auto owner = [authorise](const httplib::Request& req, httplib::Response& res) -> std::optional<Player> {
    std::optional<Player> p = authorise(req, res);
    // Works only on routes whose first capture group is the player id. An empty result means the
    // error has been written, and the handler just returns.
    if (p && p->id != req.matches[1].str()) {
      fail(res, 403, "not_your_player", "the token belongs to another player");
      return std::nullopt;
    }
    return p;
  };
  auto periodOf = [](const httplib::Request& req, httplib::Response& res) -> std::optional<Period> {
    std::optional<Period> p = parsePeriod(req.get_param_value("period"));
    if (!p) fail(res, 400, "bad_period", "period is all, week or day");
    return p;
  };

  svr.Get("/v1/health", [this](const httplib::Request&, httplib::Response& res) {
    send(res, 200, {{"ok", true}, {"schema", store_.schemaVersion()}});
  });

  svr.Post("/v1/players", [this](const httplib::Request&, httplib::Response& res) {
    // The token leaves the server only in this answer, and the store receives just its hash, so a
    // lost token cannot be read back.
    const std::string id = randomHex(16), token = randomToken();
    store_.createPlayer(id, sha256Hex(token), now());
    send(res, 201, {{"id", id}, {"token", token}});
  });

  // The group matches exactly what randomHex(16) produces. A path with an id of another shape
  // matches no route and ends as a 404 from the error handler.
  const std::string player = R"(/v1/players/([0-9a-f]{32}))";
  svr.Get(player, [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<Player> p = store_.player(req.matches[1]);
    if (!p) return fail(res, 404, "no_such_player", "no player has this id");
    send(res, 200, {{"id", p->id}, {"name", p->name}, {"created", p->createdAt}});
  });

  svr.Put(player + "/name", [this, owner](const httplib::Request& req, httplib::Response& res) {
    std::optional<Player> p = owner(req, res);
    if (!p) return;
    // With exceptions switched off, broken JSON comes back as a discarded value and gets a 400; a
    // thrown parse error would have ended as a 500.
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return fail(res, 400, "bad_json", "the body is not a JSON object");
    if (!body.contains("name") || !body["name"].is_string())
      return fail(res, 400, "bad_name", "the body needs \"name\", a string");
    const std::string name = body["name"].get<std::string>();
    if (const std::string why = checkName(name); !why.empty()) return fail(res, 400, "bad_name", why);
    store_.setName(p->id, name);
    send(res, 200, {{"id", p->id}, {"name", name}});
  });

  svr.Get(player + "/achievements", [this](const httplib::Request& req, httplib::Response& res) {
    // Checked first so that an unknown id gives a 404, while a known player with no achievements
    // gets an empty list.
    if (!store_.player(req.matches[1])) return fail(res, 404, "no_such_player", "no player has this id");
    json list = json::array();
    for (const Achievement& a : store_.achievements(req.matches[1]))
      list.push_back({{"id", a.id}, {"game", a.gameHash}, {"at", a.at}});
    send(res, 200, {{"player", req.matches[1].str()}, {"achievements", list}});
  });

  // Takes a game from upload to board: identify the player, look the body up by hash, replay it
  // through the pool, store it, then grant achievements. The score comes from the replay's
  // verdict, not from a field the client sends.
  svr.Post("/v1/games", [this, authorise](const httplib::Request& req, httplib::Response& res) {
    std::optional<Player> p = authorise(req, res);
    if (!p) return;
    std::optional<PhotoCount> photos;
    // The assignment inside the condition fills `photos`. Without the header it stays empty, which
    // is allowed; a header that cannot be parsed is refused.
    if (req.has_header("Fistlane-Photos") && !(photos = parsePhotoCount(req.get_header_value("Fistlane-Photos"))))
      return fail(res, 400, "bad_photos",
                  "Fistlane-Photos is the count of photos the run began with (0 to " + std::to_string(kMaxPhotos) +
                      ") or unreadable");
    // The hash of the raw body is the game's identity, so the same bytes sent again are the same
    // game, and one changed byte makes another.
    const std::string hash = sha256Hex(req.body);
    auto answer = [&](int status, const GameRecord& g, const json& gained) {
      json places = json::object();
      // Read when the answer is built, after a new game has been stored, so the ranks can take it
      // into account. A period in which the player has no place is left out of the object.
      for (Period period : {Period::AllTime, Period::Week, Period::Day})
        if (auto e = store_.placeOf(period, periodStart(period, now()), g.playerId)) places[periodName(period)] = e->rank;
      send(res, status, {{"game", g.hash}, {"score", g.score}, {"frames", g.frames}, {"verified", true},
                         {"duplicate", status == 200}, {"achievements", gained}, {"places", places}});
    };
    // True means a response has been written: 200 with the stored result for the same player, 409
    // for another. Asking before the replay spares a repeated upload the cost of verification.
    auto existing = [&]() {
      std::optional<GameRecord> g = store_.game(hash);
      if (g && g->playerId != p->id) fail(res, 409, "game_taken", "another player submitted this game");
      else if (g) answer(200, *g, json::array());
      return g.has_value();
    };
    if (existing()) return;
    Verdict v;
    // Captures locals by reference, which works because the pool runs it on this thread before
    // run() returns. After a true result `v` holds the verdict.
    auto replay = [&] {
      if (!config_.verifier.empty()) return void(v = verifyInChild(config_.verifier, req.body, config_.limits, photos));
      // Static, so replays inside this process go one at a time however many workers the pool has.
      // A replay waiting here still holds its pool slot.
      static std::mutex oneAtATime;
      std::lock_guard lock(oneAtATime);
      v = verifyJournal(req.body, config_.limits, photos);
    };
    if (!pool_.run(replay)) {
      res.set_header("Retry-After", "2");
      return fail(res, 503, "busy", "every verifier is busy; try again shortly");
    }
    // A verifier that failed internally is the server's error, 500; any other refusal concerns the
    // submitted game and gives 422.
    if (!v.ok) return fail(res, v.code == "internal" ? 500 : 422, v.code, v.message);
    GameRecord g{hash, p->id, v.score, v.frames, now()};
    if (!store_.addGame(g)) {  // the same game arrived twice at once: the first one stored wins
      // Answers from the stored row, as for a repeated upload, and grants nothing: achievements
      // are left to the request whose insert succeeded.
      existing();
      return;
    }
    json gained = json::array();
    auto give = [&](const char* id) {
      // Only ids for which grant returns true are reported as gained. They carry the game's own
      // time, not a second reading of the clock.
      if (store_.grant(p->id, id, hash, g.at)) gained.push_back(id);
    };
    give(config::achievement_first_date);
    // The bound is inclusive: a score of 100 earns it and 99 does not.
    if (v.score >= 100) give(config::achievement_one_hundred);
    answer(201, g, gained);
  });

  svr.Get("/v1/board", [this, periodOf](const httplib::Request& req, httplib::Response& res) {
    std::optional<Period> period = periodOf(req, res);
    if (!period) return;
    // The default has to be set before intParam, which leaves it in place when the request names
    // no limit.
    int limit = 10;
    if (!intParam(req, "limit", 1, 100, limit)) return fail(res, 400, "bad_limit", "limit is a number from 1 to 100");
    json list = json::array();
    for (const BoardEntry& e : store_.top(*period, periodStart(*period, now()), limit)) list.push_back(entryJson(e));
    send(res, 200, {{"period", periodName(*period)}, {"entries", list}});
  });

  svr.Get("/v1/board/around", [this, periodOf](const httplib::Request& req, httplib::Response& res) {
    std::optional<Period> period = periodOf(req, res);
    if (!period) return;
    int radius = 5;
    // Zero is a valid radius here, unlike the board's limit, which starts at 1. Both share the
    // error code bad_limit.
    if (!intParam(req, "radius", 0, 50, radius)) return fail(res, 400, "bad_limit", "radius is a number from 0 to 50");
    const std::string id = req.get_param_value("player");
    if (!isHex(id, 32)) return fail(res, 400, "bad_player", "player is a 32-digit player id");
    const int64_t start = periodStart(*period, now());
    const Store::Neighbours near = store_.around(*period, start, id, radius);
    json list = json::array();
    for (const BoardEntry& e : near.entries) list.push_back(entryJson(e));
    // The player's existence is not checked: when the store finds no place for the id, rank is
    // null and the answer is still a 200.
    send(res, 200, {{"period", periodName(*period)}, {"player", id},
                    {"rank", near.me ? json(near.me->rank) : json(nullptr)}, {"entries", list}});
  });
}

}  // namespace fistlane::server
