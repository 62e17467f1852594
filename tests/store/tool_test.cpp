// fistlane-photos, run as a program: info's JSON, make's generator, add's scale-and-crop of PNG and
// JPEG images, remove, export, and info on a fixed corpus of good and broken files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "menu/store/photo_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace fs = std::filesystem;

namespace {

// How one run of the tool ended. code is the exit status after a normal exit and the negated
// signal number otherwise, so a crash cannot look like an expected 0, 1 or 2.
struct Result {
  bool exited = false;
  int code = -1;
  std::string out, err;
};

// Reads the whole file as raw bytes; one that cannot be opened gives an empty string rather than
// an error.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("fistlane-tool-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run with the same process id and test name may have left files here; remove_all
    // accepts a missing directory.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), FISTLANE_PHOTOS_TOOL);
    // Both streams go to files in dir that each run truncates, so a Result holds the output of its
    // own run only.
    const fs::path out = dir / "stdout", err = dir / "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::dup2(e, 2);
      // execv wants writable char pointers ended by a null one. They point into args, which must
      // stay unchanged until the call. It returns only on failure, and then _exit ends the child
      // without running the test program's exit handlers.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Waiting here means the child has finished writing before the two files are read.
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // ASSERT_TRUE needs a void function, so a failed load is recorded as a test failure and the
  // caller still gets s back.
  menu::PhotoSet load(const fs::path& p) {
    menu::PhotoSet s;
    std::string error;
    EXPECT_TRUE(menu::loadFile(p, s, error)) << error;
    return s;
  }

  std::string file(const char* name) const { return (dir / name).string(); }

  fs::path dir;
};

// The generator exactly as the tool documents it, and the JSON line `info` prints for it.
std::string expectedInfo(uint32_t seed, const std::vector<std::pair<int, int>>& sizes) {
  std::string json = "{\"count\": " + std::to_string(sizes.size()) + ", \"photos\": [";
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    auto [w, h] = sizes[k];
    // Each photo starts the generator from its own state, so equal sizes still give different
    // pixels. With seed 0x9E3779B9, photo 0 starts from state 0 and its first byte is 0x3C; photo
    // 1 starts from 0x3C6EF372 ^ 0x9E3779B9 = 0xA2598ACB.
    uint32_t state = seed ^ uint32_t((k + 1) * 0x9E3779B9u);
    uint64_t hash = 0xcbf29ce484222325ull;
    // One step per channel byte, so a 3x2 photo hashes 18 bytes, each the top eight bits of the
    // new state.
    for (long i = 0; i < long(w) * h * 3; ++i) {
      state = state * 1664525u + 1013904223u;
      hash = (hash ^ uint8_t(state >> 24)) * 0x100000001b3ull;
    }
    char hex[40];
    std::snprintf(hex, sizeof hex, "0x%016" PRIx64, hash);
    json += std::string(k ? ", " : "") + "{\"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) +
            ", \"fnv1a64\": \"" + hex + "\"}";
  }
  return json + "]}\n";
}

}  // namespace

TEST_F(Tool, MakeThenInfo) {
  struct Case {
    std::string seed;
    uint32_t value;
    std::vector<std::pair<int, int>> sizes;
  };
  // The seeds cover decimal, the largest 32-bit value and hexadecimal. made.dat is reused, so make
  // has to replace the old set: appended photos would raise the count.
  for (const Case& c : {Case{"123456789", 123456789u, {{3, 2}, {1, 1}, {4, 5}}}, Case{"4294967295", 0xFFFFFFFFu, {{7, 3}}},
                        Case{"0x9E3779B9", 0x9E3779B9u, {{1, 1}, {1, 1}}}}) {
    std::vector<std::string> args = {"make", file("made.dat"), "--seed", c.seed};
    for (auto [w, h] : c.sizes) args.push_back(std::to_string(w) + "x" + std::to_string(h));
    Result m = run(args);
    ASSERT_EQ(m.code, 0) << m.err;
    Result i = run({"info", file("made.dat")});
    EXPECT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(i.out, expectedInfo(c.value, c.sizes));
  }
  EXPECT_EQ(run({"make", file("x.dat"), "--seed", "1", "0x4"}).code, 1);
  EXPECT_EQ(run({"make", file("x.dat"), "3x4"}).code, 2);
  EXPECT_FALSE(fs::exists(dir / "x.dat"));
}

TEST_F(Tool, InfoOnARejectedFileNamesTheFault) {
  ASSERT_EQ(run({"make", file("a.dat"), "--seed", "5", "2x2"}).code, 0);
  std::string bytes = slurp(dir / "a.dat");
  // The temporary stream closes at the end of this statement, so the shortened file is complete
  // before the tool opens it.
  std::ofstream(dir / "cut.dat", std::ios::binary) << bytes.substr(0, bytes.size() - 5);
  Result r = run({"info", file("cut.dat")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cut.dat"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(run({"info", file("none.dat")}).code, 1);
}

TEST_F(Tool, AddScalesCropsAndStoresBottomUp) {
  // 1500 x 900, RGBA: a green band on the far left (cropped away), the upper half red and fully
  // transparent, the lower half blue and opaque.
  const int w = 1500, h = 900;
  std::vector<uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      if (x < 250) { p[0] = 0; p[1] = 255; p[2] = 0; p[3] = 255; }
      else if (y < h / 2) { p[0] = 255; p[1] = 0; p[2] = 0; p[3] = 0; }
      else { p[0] = 0; p[1] = 0; p[2] = 255; p[3] = 255; }
    }
  ASSERT_TRUE(stbi_write_png(file("in.png").c_str(), w, h, 4, rgba.data(), w * 4));
  // 100 x 60 JPEG: no scaling, cropped to 60 x 60.
  std::vector<uint8_t> rgb(100 * 60 * 3, 128);
  ASSERT_TRUE(stbi_write_jpg(file("in.jpg").c_str(), 100, 60, 3, rgb.data(), 95));

  Result a = run({"add", file("set.dat"), file("in.png")});
  ASSERT_EQ(a.code, 0) << a.err;
  Result b = run({"add", file("set.dat"), file("in.jpg")});
  ASSERT_EQ(b.code, 0) << b.err;
  std::ofstream(dir / "junk.png") << "not an image";
  EXPECT_EQ(run({"add", file("set.dat"), file("junk.png")}).code, 1);

  auto s = load(dir / "set.dat");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.width[0], 614);  // 900 * 1024 / 1500, rounded
  EXPECT_EQ(s.height[0], 614);
  EXPECT_EQ(s.width[1], 60);
  EXPECT_EQ(s.height[1], 60);
  const int side = 614;
  auto px = [&](int x, int row) { return &s.bytes[0][(std::size_t(row) * side + x) * 3]; };
  // Scaled, a centred crop drops (1024 - 614) / 2 = 205 columns on each side, while the green band
  // spans about 250 * 1024 / 1500 = 171, so none of it may remain. Sampling every seventh pixel
  // still finds a band that wide.
  bool green = false;
  for (int row = 0; row < side; row += 7)
    for (int x = 0; x < side; x += 7) green |= px(x, row)[1] > 128;
  EXPECT_FALSE(green) << "the crop was not centred";
  EXPECT_GT(px(side / 2, 2)[2], 200) << "row 0 is not the bottom of the picture";
  // Row 611 is near the top, where the source alpha is 0; multiplying colour by alpha would leave
  // 0 here.
  EXPECT_GT(px(side / 2, side - 3)[0], 200) << "transparent red did not stay red";
  EXPECT_NEAR(s.bytes[1][0], 128, 3);
}

TEST_F(Tool, RemoveAndExport) {
  ASSERT_EQ(run({"make", file("s.dat"), "--seed", "9", "1x1", "2x3", "3x1", "4x4"}).code, 0);
  const auto before = load(dir / "s.dat");

  // Valid indices run from 0 to 3, so 4 is refused and the file must stay as it was.
  EXPECT_EQ(run({"remove", file("s.dat"), "4"}).code, 1);
  EXPECT_EQ(load(dir / "s.dat"), before);
  ASSERT_EQ(run({"remove", file("s.dat"), "2", "0"}).code, 0);
  const auto after = load(dir / "s.dat");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.bytes[0], before.bytes[1]);
  EXPECT_EQ(after.bytes[1], before.bytes[3]);

  ASSERT_EQ(run({"export", file("s.dat"), "0", file("p.png")}).code, 0);
  int w, h, n;
  // Asking for 3 channels gives 6 bytes per row of this 2 pixel wide image, so PNG bytes 0 to 5
  // are compared with stored bytes 12 to 17.
  unsigned char* img = stbi_load(file("p.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 3);
  // The PNG's first row is the top of the picture, the stored photo's last row.
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(img[y * 6 + i], after.bytes[0][std::size_t((2 - y) * 6 + i)]);
  stbi_image_free(img);
  EXPECT_EQ(run({"export", file("s.dat"), "2", file("q.png")}).code, 1);
}

TEST_F(Tool, InfoNeverCrashesOnTheCorpus) {
  std::size_t files = 0;
  for (const char* sub : {"/fuzz/corpus", "/tests/store/broken"}) {
    // The leading slash goes because joining an absolute path would discard FISTLANE_SOURCE_DIR.
    const fs::path corpus = fs::path(FISTLANE_SOURCE_DIR) / (std::string(sub).substr(1));
    if (!fs::exists(corpus)) continue;
    for (const auto& e : fs::directory_iterator(corpus)) {
      Result r = run({"info", e.path().string()});
      ++files;
      EXPECT_TRUE(r.exited && (r.code == 0 || r.code == 1)) << e.path() << " ended with " << r.code << "\n" << r.err;
      if (r.code == 0) {
        EXPECT_EQ(r.out.rfind("{\"count\": ", 0), 0u) << r.out;
      } else if (r.code == 1) {
        EXPECT_FALSE(r.err.empty());
      }
    }
  }
  // Missing directories are skipped above, so without this floor a loop over no files would pass.
  EXPECT_GT(files, 10u) << "the corpus is missing";
}
