// Replays in child processes: one per submission, side by side up to the pool's size.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "server/verify.h"

// Runs each journal's replay in a process of its own and brings the verdict back as JSON.
// verifyInChild starts the verifier, sends the journal over a socket, closes its sending side and
// then collects the answer from a pipe until end of file or a deadline. verifyMain is the other
// end: it reads standard input to its end, replays, and prints one JSON object whose keys must
// match those verifyInChild reads. Failures of the process machinery come back as verdicts with
// the code "internal".
extern char** environ;

namespace fistlane::server {

namespace {

Verdict internal(const std::string& why) {
  Verdict v;
  v.code = "internal";
  v.message = why;
  return v;
}

}  // namespace

Verdict verifyInChild(const std::string& verifier, const std::string& bytes, const VerifyLimits& limits,
                      const std::optional<PhotoCount>& photos) {
  int in[2], out[2];
  // A socket rather than a pipe, so that send() can take MSG_NOSIGNAL: a child that dies early
  // then gives an error here, not a SIGPIPE. Close-on-exec keeps both ends out of children that
  // other threads start meanwhile; a copy held there would delay end of file.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return internal("no socket pair");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return internal("no pipe");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[1], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // Nothing else of the server's (client connections, the listening socket) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  const std::string frames = std::to_string(limits.maxFrames), seconds = std::to_string(limits.maxSeconds);
  std::vector<std::string> args = {verifier, "--verify", "--max-frames", frames, "--max-replay-seconds", seconds};
  if (photos) {
    args.push_back("--photos");
    args.push_back(photos->unreadable ? "unreadable" : std::to_string(photos->count));
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, so this comes after the last push_back, which
  // could move them.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, verifier.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its copies of the child's ends: while out[1] stayed open here, read()
  // would never report end of file.
  close(in[1]);
  close(out[1]);
  if (rc != 0) {
    close(in[0]);
    close(out[0]);
    return internal("cannot start " + verifier);
  }
  // The whole journal first (the child reads it all before it replays), then the answer.
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = send(in[0], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  // verifyMain reads until end of file, so the replay starts only after this; in[0] itself stays
  // open until the child is reaped.
  shutdown(in[0], SHUT_WR);
  std::string answer;
  // Five seconds beyond the child's own cap (35 s for a cap of 30), so that verifyJournal's own
  // timeout verdict normally arrives before the kill.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.maxSeconds + 5.0);
  bool late = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    // A timeout or an interrupted wait goes round again, and the check above decides whether time
    // is up.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  if (late) kill(pid, SIGKILL);
  int status = 0;
  // Reaps the child in both cases, so none is left as a zombie.
  waitpid(pid, &status, 0);
  close(in[0]);
  close(out[0]);
  if (late) {
    Verdict v;
    v.code = "replay_timeout";
    v.message = "the replay took longer than " + seconds + " s";
    return v;
  }
  // With exceptions off, empty or broken output parses to a discarded value, which is not an
  // object and so ends as "internal" below.
  const nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
  if (!j.is_object() || !j.contains("ok"))
    return internal("the replay process ended without a verdict (status " + std::to_string(status) + ")");
  Verdict v;
  v.ok = j["ok"].get<bool>();
  v.code = j.value("code", "");
  v.message = j.value("message", "");
  v.score = j.value("score", int64_t{0});
  v.frames = j.value("frames", uint64_t{0});
  v.gameSeconds = j.value("gameSeconds", 0.0);
  return v;
}

int verifyMain(const VerifyLimits& limits, const std::optional<PhotoCount>& photos) {
  std::ios::sync_with_stdio(false);
  const std::string bytes{std::istreambuf_iterator<char>(std::cin), {}};
  const Verdict v = verifyJournal(bytes, limits, photos);
  const nlohmann::json j = {{"ok", v.ok},         {"code", v.code},     {"message", v.message},
                            {"score", v.score},   {"frames", v.frames}, {"gameSeconds", v.gameSeconds}};
  std::cout << j.dump() << "\n";
  // A refused journal also exits with 0: the verdict travels in the JSON alone.
  return 0;
}

}  // namespace fistlane::server
