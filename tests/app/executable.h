// The built executable, run through the shell: its exit code and everything it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace apptest {

struct Result {
  int code = -1;
  std::string output;  // stdout and stderr together
};

// `env`: "NAME=VALUE ..." for the run. Stopped after a minute (exit code 124): a run that waits on
// something fails instead of hanging the test.
inline Result exec(const std::string& args, const std::string& env = "") {
  const std::string cmd = "env " + env + " timeout 60 " + std::string(FISTLANE_BINARY_DIR) + "/fistlane " + args +
                          " 2>&1 </dev/null";
  Result r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace apptest
