// The API from the outside: hostile requests, forged journals, the path of an honest game, rate
// limits and CORS. Every error must be a JSON body with its stable code.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "app/journal.h"
#include "config.h"
#include "fixture.h"

namespace {

using nlohmann::json;
using namespace fistlane::server;
using servertest::TempDir;
using servertest::TestServer;

// Both strings stay empty when registration fails.
struct Who {
  std::string id, token;
};

// Every call registers another player. The result is not asserted here, so a failed registration
// shows up later, as an empty id or token in the calling test.
Who newPlayer(httplib::Client& c) {
  auto r = c.Post("/v1/players", "", "application/json");
  if (!r || r->status != 201) return {};
  const json b = json::parse(r->body);
  return {b["id"], b["token"]};
}

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// The error code of an answer ("" when it is not an error body).
std::string codeOf(const httplib::Result& r) {
  // A request that got no response has its own text, so it cannot pass for a success, whose code
  // is "".
  if (!r) return "(no answer)";
  // Parsing with exceptions off turns a body that is not JSON into a discarded value. That value
  // is no object, so the next line answers "" and the test fails on its comparison instead of on a
  // throw.
  const json b = json::parse(r->body, nullptr, false);
  if (!b.is_object() || !b.contains("error") || !b["error"].contains("code")) return "";
  return b["error"]["code"];
}

// The check is an EXPECT because a fatal ASSERT can only be used in a function returning void. On
// a parse error the caller still gets j, in whatever state the parser left it.
fistlane::Journal parsed(const std::string& bytes) {
  fistlane::Journal j;
  std::string error;
  EXPECT_TRUE(fistlane::parseJournal(bytes, j, error)) << error;
  return j;
}

// A journal written again from its parts, closed with a proper checksum (a forger's tool).
std::string encode(const fistlane::Journal& j, fistlane::JournalSummary s) {
  std::string records;
  // Each frame is encoded against the one before it, and the first against none. That is why a
  // changed journal has to be written again from its frames instead of being patched in place.
  for (std::size_t i = 0; i < j.frames.size(); ++i) fistlane::encodeFrame(i ? &j.frames[i - 1] : nullptr, j.frames[i], records);
  // The count always follows the frames actually written, whatever the summary said. A case that
  // needs a false count therefore has to build its bytes without this function.
  s.frames = j.frames.size();
  // The checksum covers the records only, not the header, so a changed seed or scene still closes
  // with a matching one.
  return fistlane::encodeHeader(j.header) + records + fistlane::encodeSummary(s, fistlane::hashText(records));
}

// Follows one real game through the API: register, name the player, post the journal, post it
// twice more, then read the boards and achievements. The later steps depend on the earlier ones,
// because the board entries expect the name set before the game was posted.
TEST(Api, AnHonestGameIsVerifiedStoredOnceAndRanked) {
  const std::string& journal = servertest::botJournal();
  ASSERT_FALSE(journal.empty()) << "the bot's game was not queued";
  const int64_t claimed = *parsed(journal).summary->score;
  TestServer server;
  auto c = server.client();
  // The second player never has a game of their own. They serve to resend the first player's
  // journal and later to ask for a rank that does not exist.
  const Who me = newPlayer(c), other = newPlayer(c);
  ASSERT_EQ(me.token.size(), 64u);
  ASSERT_NE(me.token, other.token);
  ASSERT_EQ(c.Put("/v1/players/" + me.id + "/name", bearer(me.token), R"({"name":"Ace_Puncher-1.0"})", "application/json")->status, 200);

  auto r = c.Post("/v1/games", bearer(me.token), journal, "application/octet-stream");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  json b = json::parse(r->body);
  EXPECT_EQ(b["score"], claimed);
  EXPECT_TRUE(b["verified"]);
  // A game's id is the SHA-256 of its journal bytes, so the same bytes give the same id whoever
  // sends them. The two repeats below depend on that.
  EXPECT_EQ(b["game"], sha256Hex(journal));
  EXPECT_EQ(b["places"]["all"], 1);
  EXPECT_EQ(b["achievements"], json::array({config::achievement_first_date}));

  // The owner's repeat is answered 200 and marked as a duplicate, where the first upload got 201.
  r = c.Post("/v1/games", bearer(me.token), journal, "application/octet-stream");  // sent again
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_TRUE(json::parse(r->body)["duplicate"]);
  // The same bytes from another player are a conflict, and the game stays with the player who sent
  // it first.
  r = c.Post("/v1/games", bearer(other.token), journal, "application/octet-stream");  // someone else's
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(codeOf(r), "game_taken");

  // The journal has been posted three times by now, yet each period must hold exactly one entry.
  for (const char* period : {"all", "week", "day"}) {
    b = json::parse(c.Get(std::string("/v1/board?period=") + period)->body);
    ASSERT_EQ(b["entries"].size(), 1u) << period;
    EXPECT_EQ(b["entries"][0]["name"], "Ace_Puncher-1.0");
    EXPECT_EQ(b["entries"][0]["score"], claimed);
  }
  b = json::parse(c.Get("/v1/board/around?player=" + me.id + "&radius=3")->body);
  EXPECT_EQ(b["rank"], 1);
  EXPECT_EQ(b["entries"].size(), 1u);
  // A known player without a game gets an ordinary answer with a null rank, not an error.
  b = json::parse(c.Get("/v1/board/around?player=" + other.id)->body);
  EXPECT_TRUE(b["rank"].is_null());
  b = json::parse(c.Get("/v1/players/" + me.id + "/achievements")->body);
  ASSERT_EQ(b["achievements"].size(), 1u);
  EXPECT_EQ(b["achievements"][0]["game"], sha256Hex(journal));
}

// Each case is sent to the same server by the same player and must be refused with 422 and one of
// its listed codes. At the end the all-time board must still be empty.
TEST(Api, ForgedJournalsAreRefusedWithTheirCode) {
  const std::string& journal = servertest::botJournal();
  ASSERT_FALSE(journal.empty());
  const fistlane::Journal honest = parsed(journal);
  const int64_t score = *honest.summary->score;
  // Works on copies, so each case starts from the honest game. Since encode closes the result with
  // a matching frame count and checksum, the refusal has to come from the replay or the journal's
  // content, not from the damage check.
  auto with = [&](auto change) {
    fistlane::Journal j = honest;
    fistlane::JournalSummary s = *honest.summary;
    change(j, s);
    return encode(j, s);
  };
  // One bit in the middle is flipped and the bytes are not encoded again, so the old checksum no
  // longer fits.
  std::string flipped = journal;
  flipped[flipped.size() / 2] ^= 0x01;
  struct Case {
    std::string name;
    std::string body;
    // A changed run may play on to a different score, not finish, or diverge from its record, so
    // some cases accept more than one code.
    std::vector<std::string> codes;  // any of these
  };
  const std::vector<Case> cases = {
      {"a claimed score the replay does not reach",
       with([&](auto&, auto& s) { s.score = score + 100; }), {"score_mismatch"}},
      {"edited events: the taps of the second half removed",
       with([](auto& j, auto&) {
         // The events are emptied but the frames stay, so the journal keeps its length and only
         // the input is gone.
         for (std::size_t i = j.frames.size() / 2; i < j.frames.size(); ++i) j.frames[i].events.clear();
       }),
       {"score_mismatch", "not_finished", "replay_diverged"}},
      {"a journal from another seed", with([](auto& j, auto&) { j.header.seed += 1; }),
       {"score_mismatch", "not_finished", "replay_diverged"}},
      {"a byte changed without the checksum", flipped, {"journal_damaged"}},
      {"cut before its game over",
       with([](auto& j, auto&) { j.frames.resize(j.frames.size() - 60); }), {"not_finished"}},
      {"frames of the run after its game over", [&] {
         // The longer recording is cut to 30 frames past the honest game's end and closed with the
         // honest summary. It has to be at least that long, because resize would otherwise pad it
         // with blank frames.
         fistlane::Journal run = parsed(servertest::botRun().run);
         run.frames.resize(honest.frames.size() + 30);
         return encode(run, *honest.summary);
       }(), {"not_finished"}},
      {"a journal of the menu that never reaches a game",
       with([](auto& j, auto& s) {
         j.header.scene = "Menu";
         j.frames.resize(20);
       }),
       {"not_finished", "replay_diverged"}},
      {"a summary that claims 10^9 frames", [&] {
         // Everything before the last 0x80 byte, where the closing record is taken to begin, is
         // kept as it was: the header and the records together.
         std::string records = journal.substr(0, journal.rfind('\x80'));
         fistlane::JournalSummary s = *honest.summary;
         // encode() would replace this count with the true one, so the closing record is written
         // by hand here.
         s.frames = 1000000000;
         // The header's length is found by encoding it again, so that it can be left out of the
         // hash. The checksum then matches the records and the frame count is the only false part.
         const std::size_t head = fistlane::encodeHeader(honest.header).size();
         return records + fistlane::encodeSummary(s, fistlane::hashText(records.substr(head)));
       }(), {"journal_damaged"}},
      {"no closing record", journal.substr(0, journal.rfind('\x80')), {"journal_unclosed"}},
      {"not a journal at all", "GET / HTTP/1.1\r\n\r\n", {"journal_damaged"}},
      {"an empty body", "", {"journal_damaged"}},
  };
  TestServer server;
  auto c = server.client();
  const Who me = newPlayer(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto r = c.Post("/v1/games", bearer(me.token), k.body, "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << r->body;
    EXPECT_NE(std::find(k.codes.begin(), k.codes.end(), codeOf(r)), k.codes.end()) << r->body;
  }
  // Reads the store directly, so a forged game would be noticed even if its answer had looked like
  // a refusal.
  EXPECT_TRUE(server.store->top(Period::AllTime, 0, 10).empty());  // nothing forged reached the board
}

// What a run with a photo set needs, and what the server cannot replay: the gallery's pictures.
TEST(Api, PhotoSetsAreReplayedFromTheirCountAndTheGalleryIsRefused) {
  // A game recorded with a photo set can only be replayed when the request says how many photos
  // there were. This test sends that count missing, malformed, too large and correct, then adds a
  // game that needs none and one that used the gallery.
  const auto& photos = servertest::photoGame("three");
  ASSERT_FALSE(photos.journal.empty()) << "the bot's game with photos was not queued";
  ASSERT_EQ(photos.photos, "3");
  // A game of the "Game" scene alone never loads the photo set: no count is needed.
  TempDir dir("api-photos");
  servertest::putPhotoFile(dir.path / "game", "three");
  servertest::playBotGame(dir.path / "game", servertest::kNobody, 1400, 3);
  const auto gameScene = servertest::outbox(dir.path / "game");
  ASSERT_EQ(gameScene.size(), 1u);
  // Makes sure the case means something: the header does name a photo set, and the server must
  // still accept the game without a count.
  ASSERT_FALSE(parsed(apptest::readFile(gameScene[0])).header.photos.empty());
  // A journal that holds an answer of the gallery (its picker or its permission prompt).
  fistlane::Journal gallery = parsed(servertest::botJournal());
  // Only this answer is added; the frames, events and claimed score remain those of an honest
  // game, so the refusal can be traced to the gallery alone.
  gallery.frames[3].answers.push_back(R"({"service":"gallery","op":"pickImage","args":["Select Photos","image/*"],"answer":null})");
  const std::string galleryJournal = encode(gallery, *gallery.summary);

  struct Case {
    std::string what, journal;
    // An empty optional sends no header at all, which is a different case from a header with a bad
    // value.
    std::optional<std::string> header;
    int status;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"no count", photos.journal, std::nullopt, 422, "photos_uncounted"},
      {"a count that is no number", photos.journal, "three", 400, "bad_photos"},
      {"a count past the cap", photos.journal, "10001", 400, "bad_photos"},
      {"the count of the photos", photos.journal, "3", 201, ""},  // after the refusals: it is stored
      {"the Game scene alone, no count", apptest::readFile(gameScene[0]), std::nullopt, 201, ""},
      {"the gallery was opened", galleryJournal, std::nullopt, 422, "photos_unsupported"},
  };
  TestServer server;
  auto c = server.client();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets its own player and so its own token; a refusal in one case cannot weigh on
    // the next.
    const Who me = newPlayer(c);
    httplib::Headers h = bearer(me.token);
    if (k.header) h.emplace("Fistlane-Photos", *k.header);
    auto r = c.Post("/v1/games", h, k.journal, "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    // A 201 body holds no error, so codeOf gives "" and matches the empty code in the table.
    EXPECT_EQ(codeOf(r), k.code) << r->body;
    if (k.status == 201) {
      EXPECT_EQ(json::parse(r->body)["score"], *parsed(k.journal).summary->score);
    }
  }
}

// The journal is an honest one, so nothing but the limit can refuse it.
TEST(Api, TheReplayIsCappedInFramesAndTime) {
  const std::string& journal = servertest::botJournal();
  ASSERT_FALSE(journal.empty());
  struct Case {
    std::string name;
    VerifyLimits limits;
    std::string code;
  };
  // Each case tightens one limit and leaves the other wide: 500 frames with 30 seconds, then a
  // million frames with a millionth of a second.
  const std::vector<Case> cases = {
      {"more frames than the cap", {500, 30.0}, "game_too_long"},
      {"longer than the time cap", {1000000, 1e-6}, "replay_timeout"},
  };
  for (const Case& k : cases)
    for (const char* verifier : {"", "-"}) {  // in a child process, and in the server's own
    SCOPED_TRACE(k.name + (*verifier ? " in the server's process" : " in a child process"));
    ApiConfig config;
    config.limits = k.limits;
    config.verifier = verifier;
    // The limits and the verifier are part of the server's configuration, so each of the four
    // combinations needs a server of its own.
    TestServer server(config);
    auto c = server.client();
    const Who me = newPlayer(c);
    auto r = c.Post("/v1/games", bearer(me.token), journal, "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422);
    EXPECT_EQ(codeOf(r), k.code) << r->body;
  }
}

// Sends one bad request per row and checks the status, the code and the content type. The rows
// share one server and two players, so the checks after the loop can tell whether any of them left
// a mark.
TEST(Api, HostileRequestsGetAJsonErrorWithAStableCode) {
  ApiConfig config;
  // The cap is 1 MiB, and the oversized body in the table is exactly one byte longer.
  config.maxBodyBytes = 1 << 20;
  TestServer server(config);
  auto c = server.client();
  const Who me = newPlayer(c), other = newPlayer(c);
  // The shape is that of a real token, 64 lower-case hex digits, so the request gets past the
  // format check and fails on the lookup. The same length in capitals is refused earlier, as
  // bad_token.
  const std::string unknown(64, 'a');
  const std::string name = "/v1/players/" + me.id + "/name";
  struct Case {
    std::string what, method, path;
    std::string token;  // "" none
    std::string body;
    int status;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"a game without a token", "POST", "/v1/games", "", "x", 401, "bad_token"},
      {"a token of the wrong shape", "POST", "/v1/games", "not-a-token", "x", 401, "bad_token"},
      {"a token in capitals", "POST", "/v1/games", std::string(64, 'A'), "x", 401, "bad_token"},
      {"a token nobody has", "POST", "/v1/games", unknown, "x", 401, "unknown_token"},
      {"another player's token on my name", "PUT", name, other.token, R"({"name":"Thief"})", 403, "not_your_player"},
      {"an oversized body", "POST", "/v1/games", me.token, std::string((1 << 20) + 1, 'j'), 413, "body_too_large"},
      {"malformed JSON", "PUT", name, me.token, R"({"name": "Ann")", 400, "bad_json"},
      {"JSON that is not an object", "PUT", name, me.token, R"(["Ann"])", 400, "bad_json"},
      {"a name that is a number", "PUT", name, me.token, R"({"name": 12345})", 400, "bad_name"},
      {"a name with markup", "PUT", name, me.token, R"({"name": "<b>Ann</b>"})", 400, "bad_name"},
      {"a name with a script", "PUT", name, me.token, R"({"name": "<script>x</script>"})", 400, "bad_name"},
      {"a name with SQL", "PUT", name, me.token, R"({"name": "x'); DROP TABLE players;--"})", 400, "bad_name"},
      {"a name with a quote", "PUT", name, me.token, R"({"name": "Ann\"s"})", 400, "bad_name"},
      {"a name too short", "PUT", name, me.token, R"({"name": "Al"})", 400, "bad_name"},
      {"a name too long", "PUT", name, me.token, R"({"name": "Abcdefghijklmnopqrstu"})", 400, "bad_name"},
      {"a name with a leading space", "PUT", name, me.token, R"({"name": " Ann"})", 400, "bad_name"},
      {"a name with two spaces", "PUT", name, me.token, R"({"name": "An  n"})", 400, "bad_name"},
      {"a name with a control character", "PUT", name, me.token, R"({"name": "Ann\u0000x"})", 400, "bad_name"},
      {"a name outside A to Z", "PUT", name, me.token, R"({"name": "Zo\u00eb"})", 400, "bad_name"},
      {"a board of no period", "GET", "/v1/board?period=month", "", "", 400, "bad_period"},
      {"a board of no length", "GET", "/v1/board?limit=0", "", "", 400, "bad_limit"},
      {"a board too long", "GET", "/v1/board?limit=101", "", "", 400, "bad_limit"},
      {"a board length that is text", "GET", "/v1/board?limit=1;DROP", "", "", 400, "bad_limit"},
      {"around nobody's id", "GET", "/v1/board/around?player=' OR 1=1", "", "", 400, "bad_player"},
      {"a player nobody is", "GET", "/v1/players/" + std::string(32, '0'), "", "", 404, "no_such_player"},
      {"a path that is not there", "GET", "/v1/../etc/passwd", "", "", 404, "not_found"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // An empty token means no Authorization header, not an empty one.
    httplib::Headers h = k.token.empty() ? httplib::Headers{} : bearer(k.token);
    httplib::Result r = k.method == "GET"   ? c.Get(k.path, h)
                        : k.method == "PUT" ? c.Put(k.path, h, k.body, "application/json")
                                            : c.Post(k.path, h, k.body, "application/octet-stream");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status) << r->body;
    EXPECT_EQ(codeOf(r), k.code) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  }
  EXPECT_EQ(server.store->player(me.id)->name, "");  // none of them changed the name
  // The player table still answers after the names and queries that carried SQL.
  EXPECT_TRUE(server.store->player(other.id));
}

// The bucket holds 200 requests and refills at 50 a second, so a quick run of 1000 must use it up.
TEST(Api, ABurstFromOneAddressIsRateLimited) {
  ApiConfig config;
  config.addressPerSecond = 50;
  config.addressBurst = 200;
  TestServer server(config);
  auto c = server.client();
  // One connection is reused, which keeps the loop fast. The requests outrun the refill only if
  // all 1000 take less than (1000 - 200) / 50 = 16 seconds.
  c.set_keep_alive(true);
  int ok = 0, limited = 0;
  // The clock starts before the first request, so the measured time covers every moment in which
  // the bucket could refill.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) {
    auto r = c.Get("/v1/board");
    ASSERT_TRUE(r);
    if (r->status == 200) ++ok;
    if (r->status == 429) {
      ++limited;
      EXPECT_EQ(codeOf(r), "rate_limited");
      EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Any status other than 200 or 429 would leave this sum short.
  EXPECT_EQ(ok + limited, 1000);
  EXPECT_GT(limited, 0);
  // The allowance is the burst plus the refill over the measured time. After 2 seconds it is 200 +
  // 100 + 1 = 301, where the 1 makes up for the fraction lost in the cast.
  EXPECT_LE(ok, 200 + static_cast<int>(50 * seconds) + 1) << seconds << " s";
}

// The bucket holds 5 and refills by 1 a second, so of eight quick requests the first five pass and
// the rest get 429. The exact count of 5 depends on the loop ending before another token is added.
TEST(Api, OneTokenIsRateLimitedWhateverItsAddress) {
  ApiConfig config;
  config.tokenPerSecond = 1;
  config.tokenBurst = 5;
  TestServer server(config);
  auto c = server.client();
  const Who me = newPlayer(c), other = newPlayer(c);
  std::vector<int> statuses;
  for (int i = 0; i < 8; ++i)
    statuses.push_back(c.Put("/v1/players/" + me.id + "/name", bearer(me.token), R"({"name":"Ann"})", "application/json")->status);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 5);
  EXPECT_EQ(statuses.back(), 429);
  // Another player's token has its own bucket.
  EXPECT_EQ(c.Put("/v1/players/" + other.id + "/name", bearer(other.token), R"({"name":"Bob"})", "application/json")->status, 200);
}

// An unlisted origin still gets its plain GET answered with 200, but without the header a browser
// needs before it lets the page read the reply. A preflight from such an origin is refused with
// 403.
TEST(Api, CorsAnswersOnlyTheConfiguredOrigins) {
  ApiConfig config;
  config.origins = {"https://play.example"};
  TestServer server(config);
  auto c = server.client();
  struct Case {
    std::string origin, method;
    int status;
    std::string allowed;  // the Access-Control-Allow-Origin answered ("" none)
  };
  const std::vector<Case> cases = {
      {"https://play.example", "GET", 200, "https://play.example"},
      {"https://evil.example", "GET", 200, ""},
      {"https://play.example", "OPTIONS", 204, "https://play.example"},
      {"https://evil.example", "OPTIONS", 403, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.origin + " " + k.method);
    httplib::Headers h = {{"Origin", k.origin}, {"Access-Control-Request-Method", "POST"}};
    auto r = k.method == "GET" ? c.Get("/v1/board", h) : c.Options("/v1/games", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    // A missing header reads as "", which is how the table writes that none is expected.
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), k.allowed);
  }
}

TEST(Tokens, ComeFromTheCsprngAndAreKeptOnlyAsAHash) {
  const std::string a = randomToken(), b = randomToken();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  // This is the well-known SHA-256 test value for "abc"; it pins down the hash that the token
  // lookup below and the game ids rely on.
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TestServer server;
  auto c = server.client();
  const Who me = newPlayer(c);
  // The lookup finds the player by the token's hash, and the token itself, passed in place of the
  // hash, finds nobody.
  EXPECT_TRUE(server.store->playerByTokenHash(sha256Hex(me.token)));
  EXPECT_FALSE(server.store->playerByTokenHash(me.token));
}

}  // namespace
