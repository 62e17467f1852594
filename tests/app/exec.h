// Runs the built fistlane executable through the shell: its exit code and everything it printed.
// And the whole of a file.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace apptest {

struct Result {
  int code = -1;
  std::string output;  // stdout, and stderr too unless left out
};

struct How {
  std::string env;                // "NAME=VALUE ..." for the run
  bool withStderr = true;         // false: stderr is thrown away
  std::filesystem::path cwd;      // the folder it runs in (empty: this process's)
  int timeoutSeconds = 600;       // then stopped, exit code 124: a run that waits on something fails
};

// The usual variations.
inline How quiet(std::filesystem::path cwd = {}) {
  How h;
  h.withStderr = false;
  h.cwd = std::move(cwd);
  return h;
}
inline How withEnv(std::string env) {
  How h;
  h.env = std::move(env);
  return h;
}
inline How within(int seconds) {
  How h;
  h.timeoutSeconds = seconds;
  return h;
}

inline Result exec(const std::string& args, const How& how = {}) {
  const std::string cmd = (how.cwd.empty() ? std::string() : "cd '" + how.cwd.string() + "' && ") + "env " + how.env +
                          " timeout " + std::to_string(how.timeoutSeconds) + " " + std::string(FISTLANE_BINARY_DIR) +
                          "/fistlane " + args + (how.withStderr ? " 2>&1" : " 2>/dev/null") + " </dev/null";
  Result r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace apptest
