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
  explicit Observed(fl::Files& files) {
    files.setReplaceObserver([this](const std::filesystem::path& p) { paths.push_back(p); });
  }
};

TEST(ReplaceObserver, SeesEverySuccessfulReplaceAndNoFailedOne) {
  fltest::TempDir d;
  fl::Files files(d.path / "data");
  Observed seen(files);
  std::string err;
  const std::vector<uint8_t> bytes{1, 2, 3};

  ASSERT_TRUE(files.replace(d.path / "a.bin", bytes, err)) << err;
  EXPECT_FALSE(files.replace(d.path / "missing" / "b.bin", bytes, err));
  std::filesystem::create_directories(d.path / "adir");
  EXPECT_FALSE(files.replace(d.path / "adir", bytes, err));
  ASSERT_EQ(seen.paths.size(), 1u);
  EXPECT_EQ(seen.paths[0], d.path / "a.bin");
  // The observer is the files object's own: another one, or the bare function, tells it nothing.
  fl::Files other(d.path / "other");
  ASSERT_TRUE(other.replace(d.path / "c.bin", bytes, err)) << err;
  ASSERT_TRUE(fl::replaceFile(d.path / "d.bin", bytes, err)) << err;
  EXPECT_EQ(seen.paths.size(), 1u);

  // The stored settings save through the same door, once per write.
  fl::Log log;
  log.echo = false;
  fl::Settings settings(files, log);
  settings.setInt("OffSound", 0);
  settings.setInt("GetTutorial", 1);
  ASSERT_EQ(seen.paths.size(), 3u);
  EXPECT_EQ(seen.paths[1], files.path("settings.txt"));
  EXPECT_EQ(seen.paths[2], files.path("settings.txt"));
  // What a caller replaces itself and reports (the photo store) reaches it too.
  files.replaced(files.path("userdata.dat"));
  ASSERT_EQ(seen.paths.size(), 4u);
  EXPECT_EQ(seen.paths[3], files.path("userdata.dat"));
}

}  // namespace
