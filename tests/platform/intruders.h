// Things that can stand where the game expects a file of its own or a file the player gave it: each
// must be refused with its reason, without the game waiting on it or reading it without end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace fltest {

enum class Intruder { Fifo, Folder, DanglingLink, LinkLoop, Device };

struct IntruderCase {
  const char* name;
  Intruder kind;
  const char* reason;  // what the refusal says
};

inline constexpr IntruderCase kIntruders[] = {
    {"FIFO", Intruder::Fifo, "a FIFO"},
    {"folder", Intruder::Folder, "a folder"},
    {"dangling link", Intruder::DanglingLink, "a symbolic link to nothing"},
    {"link loop", Intruder::LinkLoop, "a loop of symbolic links"},
    // A read of /dev/zero never ends.
    {"device", Intruder::Device, "a device"},
};

// Puts one at `at` (whose folder must exist).
inline void plant(Intruder kind, const std::filesystem::path& at) {
  namespace fs = std::filesystem;
  switch (kind) {
    case Intruder::Fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at;
      break;
    case Intruder::Folder:
      fs::create_directories(at / "inside");
      break;
    case Intruder::DanglingLink:
      fs::create_symlink(at.parent_path() / "nowhere-at-all", at);
      break;
    case Intruder::LinkLoop: {
      fs::path other = at;
      other += ".loop";
      fs::create_symlink(other, at);
      fs::create_symlink(at, other);
      break;
    }
    case Intruder::Device:
      fs::create_symlink("/dev/zero", at);
      break;
  }
}

// What is at `at` now, as lstat sees it (the intruder is left as it was, or moved as a whole).
inline std::filesystem::file_type typeAt(const std::filesystem::path& at) {
  std::error_code ec;
  return std::filesystem::symlink_status(at, ec).type();
}
inline std::filesystem::file_type plantedType(Intruder kind) {
  using T = std::filesystem::file_type;
  return kind == Intruder::Fifo ? T::fifo : kind == Intruder::Folder ? T::directory : T::symlink;
}

// Runs `work` on a thread of its own and says whether it finished within the time: a read that
// blocks on a FIFO fails the test instead of hanging it (the stuck thread is abandoned).
inline bool finishesWithin(std::chrono::seconds limit, std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return f.wait_for(limit) == std::future_status::ready;
}

}  // namespace fltest
