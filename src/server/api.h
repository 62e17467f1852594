// The /v1 HTTP API over a Store: players, names, verified games, boards, achievements. Everything it
// keeps lives in the database; the rate limits and the verification queue are per process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/store.h"
#include "server/verify.h"

namespace httplib {
class Server;
}

namespace fistlane::server {

struct ApiConfig {
  std::size_t maxBodyBytes = 2u << 20;      // a journal of an hour of play is well under this
  std::vector<std::string> origins;         // browser origins allowed by CORS ("*" allows any)
  int verifyWorkers = 2;                    // replays at the same time
  int verifyQueue = 64;                     // submissions that may wait for a worker
  VerifyLimits limits;
  // The fistlane-server executable that replays each journal in a child process of its own. Empty:
  // replays run in this process one at a time (the game's code is not made to run twice at once).
  std::string verifier;
  // Token buckets: a burst of `burst` requests, refilled at `perSecond`.
  double tokenPerSecond = 5, tokenBurst = 20;
  double addressPerSecond = 50, addressBurst = 200;
  bool trustProxy = false;                  // take the client's address from X-Forwarded-For
  std::function<int64_t()> clock;           // unix seconds; empty: the system clock
};

// A token bucket per key.
class RateLimiter {
 public:
  RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
  bool allow(const std::string& key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double rate_, burst_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

// At most `workers` replays at once and `queue` waiting; a full queue answers "busy".
class VerifyPool {
 public:
  VerifyPool(int workers, int queue) : workers_(workers), queue_(queue) {}
  // false when the queue is full; else runs `work` once a worker is free.
  bool run(const std::function<void()>& work);

 private:
  int workers_, queue_;
  int active_ = 0, waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable free_;
};

class Api {
 public:
  Api(Store& store, ApiConfig config);
  // Sets the routes, the CORS and error handling and the body cap on `server`.
  void install(httplib::Server& server);

 private:
  int64_t now() const;
  Store& store_;
  ApiConfig config_;
  RateLimiter byToken_, byAddress_;
  VerifyPool pool_;
};

// 32 bytes from the operating system's CSPRNG as 64 hex digits (throws when it fails).
std::string randomToken();
// SHA-256 as 64 hex digits.
std::string sha256Hex(const std::string& bytes);
// The display name rules; empty when `name` is fine, else why not.
std::string checkName(const std::string& name);

}  // namespace fistlane::server
