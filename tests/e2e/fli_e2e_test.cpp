// FLI/FLC animations through the real runtime: frames of files made by other
// tools compared with ffmpeg's decoding of the same files, placement and
// clipping, restarting, and damaged files that must end playback, never the
// program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder of FLI/FLC files made by other tools; "" on a machine without
// it (the tests that need it say so and are skipped).
std::string peer_dir() {
  std::string d = QORLUNE_PEER_IMAGES;
  return fs::is_directory(d) ? d : "";
}
#define NEEDS_PEER_IMAGES()                                                                  \
  if (peer_dir().empty())                                                                    \
  GTEST_SKIP() << "the files made by other tools are not on this machine: " QORLUNE_PEER_IMAGES \
               << " (set QORLUNE_PEER_IMAGES when configuring)"

// The game: waits for the start-up fade-in, opens the animation at (x, y),
// then shows a frame per frame until frame_fli gives 0. Exit status: the
// number of frames shown (modulo 256). With `restart_after` > 0 it calls
// reset_fli after that many frames and shows the animation again.
std::string player(const std::string& file, int x, int y, int restart_after = 0) {
  std::string s = ".global n, r, k\nprocess main\n"
                  "    push 130\n    call_builtin_drop ignore_error\n"
                  "    push restore_type\n    push 1\n    store_pop\n";
  for (int i = 0; i < 10; i++) s += "    frame\n";
  s += "    push \"" + file + "\"\n    push " + std::to_string(x) + "\n    push " + std::to_string(y) +
       "\n    call_builtin_drop start_fli\n";
  s += "@next:\n    push r\n    call_builtin frame_fli\n    store_pop\n"
       "    push_global r\n    push 0\n    ne\n    jump_false @done\n"
       "    push n\n    push_global n\n    push 1\n    add\n    store_pop\n"
       "    frame\n";
  if (restart_after > 0)
    s += "    push_global k\n    push 0\n    ne\n    jump_false @once\n    jump @next\n@once:\n"
         "    push_global n\n    push " + std::to_string(restart_after) + "\n    eq\n    jump_false @next\n"
         "    push k\n    push 1\n    store_pop\n    call_builtin_drop reset_fli\n";
  // After the end frame_fli keeps giving 0; anything else adds 200.
  s += "    jump @next\n@done:\n    push \"end\"\n    push_global n\n"
       "    call_builtin frame_fli\n    push 0\n    ne\n    push 200\n    mul\n    add\n"
       "    call_builtin exit\nend\n";
  return s;
}

qortest::CommandRun run_player(const std::string& dir, const std::string& source,
                               const std::vector<std::string>& options = {}) {
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(source));
  std::vector<std::string> argv = {QORLUNE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  return qortest::run_command(argv, dir, {}, 120);
}

std::string dump_name(const std::string& dir, int frame) {
  char n[32];
  std::snprintf(n, sizeof n, "/frame%06d.png", frame);
  return dir + n;
}

struct PeerCase {
  std::string name;
  std::string file;
  int frames;       // what frame_fli counts (the header's number)
  int first_shown;  // our first frame that ffmpeg shows as its frame 1
  // 64-level colours are multiplied by 4 here; ffmpeg also repeats their top
  // bits in the two low ones (63 gives 255, not 252): the six bits of the
  // colour itself must agree.
  uint8_t significant;
};

class FlicFrames : public testing::TestWithParam<PeerCase> {};

// Every frame the runtime presents equals ffmpeg's frame, colour for colour.
TEST_P(FlicFrames, MatchFfmpeg) {
  NEEDS_PEER_IMAGES();
  const PeerCase& c = GetParam();
  std::string src = peer_dir() + "/" + c.file;
  ASSERT_TRUE(fs::exists(src)) << src;
  qortest::ScratchDir dir;
  fs::copy_file(src, dir.path() + "/anim.fli");
  auto ff = qortest::run_command({"ffmpeg", "-v", "error", "-i", "anim.fli", "-f", "rawvideo", "-pix_fmt",
                                  "rgb24", "-fps_mode", "passthrough", "ffmpeg.rgb"},
                                 dir.path());
  ASSERT_EQ(ff.status, 0) << "ffmpeg (scripts/install-deps.sh installs it) failed: " << ff.output;
  Bytes reference = qortest::read_file(dir.path() + "/ffmpeg.rgb");
  const size_t frame_bytes = 320 * 200 * 3;
  ASSERT_GE(reference.size(), frame_bytes * size_t(c.frames - c.first_shown + 1));

  fs::create_directory(dir.path() + "/dumps");
  auto run = run_player(dir.path(), player("anim.fli", 0, 0), {"--dump-frames", "dumps"});
  ASSERT_EQ(run.status, c.frames % 256) << run.output;
  int compared = 0, differing = 0;
  std::string first_difference;
  for (int k = c.first_shown; k <= c.frames; k++) {
    qortest::Picture p = qortest::read_png(dump_name(dir.path() + "/dumps", 10 + k));
    ASSERT_EQ(p.w, 320u);
    ASSERT_EQ(p.h, 200u);
    const uint8_t* want = reference.data() + frame_bytes * size_t(k - c.first_shown);
    compared++;
    for (size_t i = 0; i < frame_bytes; i++)
      if (p.rgb[i] != (want[i] & c.significant)) {
        if (differing++ == 0)
          first_difference = "frame " + std::to_string(k) + " pixel (" + std::to_string(i / 3 % 320) + ", " +
                             std::to_string(i / 3 / 320) + ")";
        break;
      }
  }
  EXPECT_EQ(differing, 0) << "first at " << first_difference;
  EXPECT_EQ(compared, c.frames - c.first_shown + 1);
}

INSTANTIATE_TEST_SUITE_P(
    FliE2E, FlicFrames,
    // 2422.flc begins with a prefix chunk, which counts as frame 1 and shows nothing.
    testing::Values(PeerCase{"fli_64_level_colours", "a.fli", 384, 1, 0xFC},
                    PeerCase{"flc_with_prefix", "2422.flc", 27, 2, 0xFF}),
    [](const testing::TestParamInfo<PeerCase>& p) { return p.param.name; });

// Damaged and hostile files (most of the peer files come from fuzzing): each
// is refused or played until it ends, and the program carries on.
TEST(FliE2E, DamagedFilesEndPlaybackNotTheProgram) {
  NEEDS_PEER_IMAGES();
  std::string root = peer_dir();
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string ext = e.path().extension().string();
    if (ext == ".fli" || ext == ".flc") files.push_back(e.path());
  }
  ASSERT_GE(files.size(), 40u) << root;
  for (const fs::path& f : files) {
    qortest::ScratchDir dir;
    fs::copy_file(f, dir.path() + "/anim.fli");
    auto run = run_player(dir.path(), player("anim.fli", 0, 0));
    EXPECT_TRUE(run.status >= 0 && run.status < 256 && run.output.find("Error 130") == std::string::npos)
        << f << "\n"
        << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << f;
  }
}

// A small animation made by hand: a header, then frames of chunks.
struct Flic {
  Bytes bytes = Bytes(128, 0);
  explicit Flic(uint16_t type, uint16_t w, uint16_t h) {
    put16(4, type);
    put16(8, w);
    put16(10, h);
    put16(12, 8);
  }
  void put16(size_t at, uint32_t v) {
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
  }
  static void add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
  }
  static Bytes chunk(uint16_t type, const Bytes& data) {
    Bytes c;
    add32(c, uint32_t(data.size() + 6));
    c.push_back(uint8_t(type));
    c.push_back(uint8_t(type >> 8));
    c.insert(c.end(), data.begin(), data.end());
    return c;
  }
  void frame(const std::vector<Bytes>& chunks, uint16_t type = 0xF1FA) {
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    add32(bytes, uint32_t(body.size() + 16));
    bytes.push_back(uint8_t(type));
    bytes.push_back(uint8_t(type >> 8));
    bytes.push_back(uint8_t(chunks.size()));
    bytes.push_back(0);
    bytes.insert(bytes.end(), 8, 0);
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes[6]++;
  }
};

// Colour 9 red, then a 40 x 20 block of colour 9 (one byte run per line).
Flic red_block() {
  Flic f(0xAF12, 40, 20);
  Bytes brun;
  for (int y = 0; y < 20; y++) brun.insert(brun.end(), {1, 40, 9});
  f.frame({Flic::chunk(4, {1, 0, 9, 1, 255, 0, 0}), Flic::chunk(15, brun)});
  return f;
}

// Placed at (300, 190) the block is cut by the screen's right and bottom
// edges; nothing else changes. It is red: colour chunks change what is shown.
TEST(FliE2E, PlacedAtXYAndClippedToTheScreen) {
  qortest::ScratchDir dir;
  qortest::write_file(dir.path() + "/anim.fli", red_block().bytes);
  auto run = run_player(dir.path(), player("anim.fli", 300, 190), {"--dump-frame", "11=shot.png"});
  ASSERT_EQ(run.status, 1) << run.output;
  qortest::Picture p = qortest::read_png(dir.path() + "/shot.png");
  ASSERT_EQ(p.w, 320u);
  int red = 0, inside = 0;
  for (uint32_t y = 0; y < 200; y++)
    for (uint32_t x = 0; x < 320; x++) {
      const uint8_t* px = &p.rgb[3 * (y * 320 + x)];
      bool is_red = px[0] == 255 && px[1] == 0 && px[2] == 0;
      bool in = x >= 300 && y >= 190;
      red += is_red;
      inside += is_red && in;
    }
  EXPECT_EQ(inside, 20 * 10);
  EXPECT_EQ(red, 20 * 10);
}

// reset_fli starts the animation again from its first frame.
TEST(FliE2E, ResetStartsAgain) {
  qortest::ScratchDir dir;
  Flic f = red_block();
  f.frame({});
  f.frame({});
  qortest::write_file(dir.path() + "/anim.fli", f.bytes);
  auto run = run_player(dir.path(), player("anim.fli", 0, 0, 2));
  EXPECT_EQ(run.status, 2 + 3) << run.output;
}

// The header promises three frames but the file ends after the first: the
// header the second frame needs never came, and playback ends with a message
// instead of taking stale bytes for it.
TEST(FliE2E, MissingNextHeaderEndsPlayback) {
  qortest::ScratchDir dir;
  Flic f = red_block();
  f.bytes[6] = 3;
  qortest::write_file(dir.path() + "/anim.fli", f.bytes);
  auto run = run_player(dir.path(), player("anim.fli", 0, 0));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("frame 2"), std::string::npos) << run.output;
}

TEST(FliE2E, MissingFileAndWrongHeaderAreErrors) {
  qortest::ScratchDir dir;
  qortest::write_file(dir.path() + "/notes.fli", Bytes(300, 'x'));
  for (auto [file, error] : {std::pair<const char*, int>{"nowhere.fli", 147}, {"notes.fli", 130}}) {
    std::string s = ".global r\nprocess main\n    push r\n    push \"" + std::string(file) +
                    "\"\n    push 0\n    push 0\n    call_builtin start_fli\n    store_pop\n"
                    "    push \"end\"\n    push 9\n    call_builtin exit\nend\n";
    auto run = run_player(dir.path(), s);
    EXPECT_EQ(run.status, 26) << run.output;
    EXPECT_NE(run.output.find("Error " + std::to_string(error) + " ("), std::string::npos) << run.output;
  }
}

}  // namespace
