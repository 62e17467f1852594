// Runs the built fistlane executable with a command line; its exit code and everything it printed.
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
  int code;
  std::string output;
};

// `cwd`: the folder it runs in (empty: this process's).
inline Result exec(const std::string& args, bool withStderr = true, const std::filesystem::path& cwd = {}) {
  const std::string cmd = (cwd.empty() ? std::string() : "cd '" + cwd.string() + "' && ") + std::string(FISTLANE_BINARY_DIR) +
                          "/fistlane " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
  std::FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace apptest
