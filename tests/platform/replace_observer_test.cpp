// The hook after a replaced file: the web build persists its in-memory files from it, so every save
// that succeeded must reach it exactly once, and a failed one never.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace {

struct Observed {
  std::vector<std::filesystem::path> paths;
  Observed() {
    fl::setReplaceObserver([this](const std::filesystem::path& p) { paths.push_back(p); });
  }
  ~Observed() { fl::setReplaceObserver(nullptr); }
};

TEST(ReplaceObserver, SeesEverySuccessfulReplaceAndNoFailedOne) {
  fltest::TempDir d;
  Observed seen;
  std::string err;
  const std::vector<uint8_t> bytes{1, 2, 3};

  ASSERT_TRUE(fl::replaceFile(d.path / "a.bin", bytes, err)) << err;
  EXPECT_FALSE(fl::replaceFile(d.path / "missing" / "b.bin", bytes, err));
  std::filesystem::create_directories(d.path / "adir");
  EXPECT_FALSE(fl::replaceFile(d.path / "adir", bytes, err));
  ASSERT_EQ(seen.paths.size(), 1u);
  EXPECT_EQ(seen.paths[0], d.path / "a.bin");

  // The stored settings save through the same door, once per write.
  fl::Files files(d.path / "data");
  fl::Log log;
  log.echo = false;
  fl::Settings settings(files, log);
  settings.setInt("OffSound", 0);
  settings.setInt("GetTutorial", 1);
  ASSERT_EQ(seen.paths.size(), 3u);
  EXPECT_EQ(seen.paths[1], files.path("settings.txt"));
  EXPECT_EQ(seen.paths[2], files.path("settings.txt"));
}

}  // namespace
