// Saves that do not finish: a saver killed with SIGKILL at arbitrary moments, and a disk that fills up
// in the middle of a save. Either way the file holds the old set or the new one, never a broken one,
// and nothing of the unfinished save outlives the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "menu/store/photo_file.h"
#include "nrbf_builder.h"
#include "platform/engine.h"
#include "platform/files.h"

using namespace nrbftest;
using menu::PhotoSet;

namespace {

struct Dir {
  std::filesystem::path path;
  explicit Dir(const char* name) {
    path = std::filesystem::temp_directory_path() / ("fistlane-save-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Dir() { std::filesystem::remove_all(path); }
  std::size_t temporaries() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(path))
      if (e.path().filename() != "userdata.dat") ++n;
    return n;
  }
};

fl::EngineDesc quietStart(const std::filesystem::path& dataDir) {
  fl::EngineDesc d;
  d.dataDir = dataDir;
  d.echoLog = false;
  return d;
}

}  // namespace

// Both ways of writing the new file: unnamed until complete (O_TMPFILE), and the named temporary of a
// file system without it. Either way the next start leaves no temporary behind.
TEST(InterruptedSave, KilledSaverLeavesTheOldOrTheNewSetAndNoTemporaryAfterTheNextStart) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    fl::setUnnamedTemporaries(unnamed);  // the savers are forked from here and do the same
    Dir dir(unnamed ? "kill-unnamed" : "kill-named");
    const auto path = dir.path / "userdata.dat";
    const PhotoSet a = makeSet({{300, 200}, {64, 64}, {1, 1}}, 1);
    const PhotoSet b = makeSet({{512, 400}}, 2);
    std::string error;
    ASSERT_TRUE(menu::saveFile(path, a, error)) << error;

    std::mt19937 rng(20240611);
    int interrupted = 0;
    for (int round = 0; round < 25; ++round) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(fds[0]);
        std::string e;
        for (unsigned k = 0;; ++k) {
          if (!menu::saveFile(path, (k % 2) ? a : b, e)) ::_exit(3);
          const char c = 1;
          if (::write(fds[1], &c, 1) != 1) ::_exit(4);
        }
      }
      ::close(fds[1]);
      char c;
      ASSERT_EQ(::read(fds[0], &c, 1), 1) << "the saver never finished a save";
      // Not a wait for anything: only a spread of moments to kill at, from mid-write to mid-rename.
      ::usleep(std::uniform_int_distribution<unsigned>(0, 4000)(rng));
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ::close(fds[0]);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed by itself, status " << status;

      PhotoSet back;
      ASSERT_TRUE(menu::loadFile(path, back, error)) << "round " << round << ": " << error;
      EXPECT_TRUE(back == a || back == b) << "round " << round << " left a set that is neither";
      // A temporary left behind shows that this kill came in the middle of a save.
      if (dir.temporaries()) ++interrupted;
      { fl::Engine next(quietStart(dir.path)); }
      EXPECT_EQ(dir.temporaries(), 0u) << "round " << round << ": the next start left a temporary";
      ASSERT_TRUE(menu::loadFile(path, back, error)) << "round " << round << " after the start: " << error;
    }
    std::printf("[          ] %s: %d of 25 kills left a temporary, none was left after the next start\n",
                unnamed ? "unnamed" : "named", interrupted);
  }
  fl::setUnnamedTemporaries(true);
}

TEST(InterruptedSave, FullDiskKeepsTheOldFileAndReportsTheError) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    fl::setUnnamedTemporaries(unnamed);
    Dir dir(unnamed ? "full-unnamed" : "full-named");
    const auto path = dir.path / "userdata.dat";
    const PhotoSet a = makeSet({{40, 30}}, 3);
    std::string error;
    ASSERT_TRUE(menu::saveFile(path, a, error)) << error;

    // A file size limit makes write() fail part-way with EFBIG, as a full disk fails with ENOSPC.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim {8192, 8192};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      std::string e;
      const bool ok = menu::saveFile(path, makeSet({{200, 200}}, 4), e);
      ::_exit(ok ? 10 : e.find("userdata.dat") != std::string::npos ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the save claimed success; 11: the error did not name the file";

    PhotoSet back;
    ASSERT_TRUE(menu::loadFile(path, back, error)) << error;
    EXPECT_EQ(back, a);
    EXPECT_EQ(dir.temporaries(), 0u) << "the failed save left its temporary file";
  }
  fl::setUnnamedTemporaries(true);
}

TEST(InterruptedSave, SaveIntoAMissingDirectoryFailsCleanly) {
  std::string error;
  EXPECT_FALSE(menu::saveFile("/nonexistent-fistlane-dir/userdata.dat", makeSet({{1, 1}}), error));
  EXPECT_NE(error.find("nonexistent-fistlane-dir"), std::string::npos) << error;
}
