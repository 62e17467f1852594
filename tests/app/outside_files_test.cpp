// A FIFO anywhere the game reads does not hang it: the built executable plays the scripted photo
// session (photo box, gallery, cropper, a game) with a FIFO, a folder, a device or a broken link in
// the place of each file it reads, and every one is refused with its reason while the game runs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../platform/helpers.h"
#include "../platform/intruders.h"
#include "exec.h"
#include "menu/store/photo_file.h"

namespace fs = std::filesystem;

namespace outside_files {

std::size_t linesOf(const fs::path& p) {
  std::ifstream in(p);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string lastLine(const fs::path& p) {
  std::ifstream in(p);
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return last;
}

constexpr int kFrames = 300;  // the session's taps end at frame 152; the game starts after them

struct Place {
  const char* name;
  std::function<fs::path(const fs::path& data, const fs::path& gallery, const fs::path& run)> at;
  bool isInput;  // the --input file itself: refused before anything runs
};

TEST(OutsideFiles, NothingInTheWayOfAFileHangsOrStopsTheGame) {
  const Place places[] = {
      {"settings.txt", [](auto& d, auto&, auto&) { return d / "settings.txt"; }, false},
      {"userdata.dat", [](auto& d, auto&, auto&) { return d / "userdata.dat"; }, false},
      {"gameservices.json", [](auto& d, auto&, auto&) { return d / "gameservices.json"; }, false},
      {"gallery-permission.txt", [](auto& d, auto&, auto&) { return d / "gallery-permission.txt"; }, false},
      {"gallery entry", [](auto&, auto& g, auto&) { return g / "a.png"; }, false},
      {"--input file", [](auto&, auto&, auto& r) { return r / "input.jsonl"; }, true},
  };
  for (const Place& place : places) {
    for (const auto& intruder : fltest::kIntruders) {
      SCOPED_TRACE(std::string(place.name) + " is " + intruder.name);
      fltest::TempDir run;
      const fs::path data = run.path / "data", gallery = run.path / "gallery", trace = run.path / "trace.jsonl";
      fs::create_directories(data);
      fs::create_directories(gallery);
      // One real picture, listed after the intruder's name.
      fs::copy_file(FISTLANE_SOURCE_DIR "/docs/screenshots/menu.png", gallery / "b.png");
      const fs::path at = place.at(data, gallery, run.path);
      fltest::plant(intruder.kind, at);

      const std::string input = place.isInput ? at.string() : FISTLANE_SOURCE_DIR "/tests/menu/data/photo_session.jsonl";
      const apptest::Result r = apptest::exec("--headless --no-draw --size 540x960 --setting GetTutorial=1 --frames " +
                            std::to_string(kFrames) + " --data-dir '" + data.string() + "' --gallery '" +
                            gallery.string() + "' --input '" + input + "' --trace '" + trace.string() + "'",
                                                  apptest::within(60));
      ASSERT_NE(r.code, 124) << "the run waited on it:\n" << r.output;
      if (place.isInput) {
        EXPECT_EQ(r.output.rfind("fistlane: --input \"", 0), 0u) << r.output;
        EXPECT_NE(r.output.find(std::string("\": ") + intruder.reason), std::string::npos) << r.output;
        EXPECT_EQ(r.code, 2) << r.output;
        EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line:\n" << r.output;
        EXPECT_FALSE(fs::exists(trace)) << "nothing ran";
        continue;
      }
      EXPECT_NE(r.output.find(at.string() + ": " + intruder.reason), std::string::npos) << r.output;
      EXPECT_EQ(r.code, 0) << r.output;
      EXPECT_EQ(linesOf(trace), std::size_t(kFrames)) << "every frame ran";
      EXPECT_NE(lastLine(trace).find("\"scene\":\"Game\""), std::string::npos) << "the session went on into a game";
      // The picked photo was stored, except where the photo file's place was taken: there the first
      // save moves the intruder aside whole and stores nothing yet.
      menu::PhotoSet set;
      std::string error;
      if (std::string(place.name) == "userdata.dat") {
        fs::path aside = at;
        aside += ".bad";
        EXPECT_EQ(fltest::typeAt(aside), fltest::plantedType(intruder.kind));
      } else {
        ASSERT_TRUE(menu::loadFile(data / "userdata.dat", set, error)) << error << "\n" << r.output;
        EXPECT_EQ(set.size(), 1u);
      }
    }
  }
}

}  // namespace outside_files
