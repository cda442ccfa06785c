// save_pcx and save_map through the real runtime: the PCX read back by
// ImageMagick, and the MAP and PCX read back by the runtime's own loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 19, kH = 15;  // an odd width: PCX lines are not padded

// "map" 1A 0D 0A 00, version, width, height, code, description, palette,
// 576 bytes of colour ranges, control points, pixels.
Bytes map_file(int w, int h, const Bytes& palette, const Bytes& pixels, int points) {
  Bytes f(1392, 0);
  const char magic[] = "map\x1A\x0D\x0A";
  std::memcpy(f.data(), magic, 7);
  f[8] = uint8_t(w), f[9] = uint8_t(w >> 8), f[10] = uint8_t(h), f[11] = uint8_t(h >> 8);
  std::memcpy(f.data() + 48, palette.data(), 768);
  f.push_back(uint8_t(points));
  f.push_back(0);
  for (int k = 0; k < points; k++) f.insert(f.end(), {3, 0, 2, 0});
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// Every colour once, then runs of equal pixels, some above 63.
Bytes picture() {
  Bytes px;
  for (int i = 0; i < 256; i++) px.push_back(uint8_t(i));
  while (px.size() < size_t(kW * kH)) px.push_back(px.size() % 40 < 25 ? 200 : 7);
  return px;
}

Bytes file_palette() {
  Bytes p(768);
  for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t((i * 11 + i / 3) & 63);
  return p;
}

const char* kGame = R"(
.global code, again, frompcx, saved
process main
    push code
    push "in.map"
    call_builtin load_map/pcx
    store_pop
    ; a colour changed after loading: the writers use the palette of now
    push 5
    push 1
    push 2
    push 3
    call_builtin_drop set_color
    push saved
    push 0
    push_global code
    push "out.pcx"
    call_builtin save_pcx
    store_pop
    push saved
    push 0
    push_global code
    push "out.map"
    call_builtin save_map
    push 2
    mul
    add_assign
    pop
    push again
    push "out.map"
    call_builtin load_map/pcx
    store_pop
    push saved
    push 0
    push_global again
    push "again.map"
    call_builtin save_map
    push 4
    mul
    add_assign
    pop
    push frompcx
    push "out.pcx"
    call_builtin load_map/pcx
    store_pop
    push saved
    push 0
    push_global frompcx
    push "frompcx.map"
    call_builtin save_map
    push 8
    mul
    add_assign
    pop
    push "done"
    push_global saved
    call_builtin exit
end
)";

class ImageWritersE2E : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = qortest::make_temp_dir();
    qortest::write_file(dir_ + "/in.map", map_file(kW, kH, file_palette(), picture(), 1));
    qortest::write_file(dir_ + "/game.qor", qortest::assemble_or_fail(kGame));
    run_ = qortest::run_command({QORLUNE_BIN, "game.qor"}, dir_);
    saved_palette_ = file_palette();
    saved_palette_[15] = 1, saved_palette_[16] = 2, saved_palette_[17] = 3;
  }
  Bytes read(const std::string& name) { return qortest::read_file(dir_ + "/" + name); }
  static Bytes pixels_of_map(const Bytes& f) {
    if (f.size() < 1394) return {};
    return Bytes(f.begin() + 1394, f.end());
  }

  std::string dir_;
  qortest::CommandRun run_;
  Bytes saved_palette_;
};

TEST_F(ImageWritersE2E, PcxReadByImageMagick) {
  ASSERT_EQ(run_.status, 15) << run_.output;
  auto conv = qortest::run_command({"convert", "out.pcx", "-depth", "8", "out.rgb"}, dir_);
  ASSERT_EQ(conv.status, 0) << conv.output;
  Bytes rgb = read("out.rgb");
  Bytes px = picture();
  ASSERT_EQ(rgb.size(), px.size() * 3);
  for (size_t i = 0; i < px.size(); i++)
    for (int c = 0; c < 3; c++)
      ASSERT_EQ(rgb[3 * i + size_t(c)], saved_palette_[3 * px[i] + size_t(c)] * 4)
          << "pixel " << i << " component " << c;
}

TEST_F(ImageWritersE2E, MapRoundTrips) {
  ASSERT_EQ(run_.status, 15) << run_.output;
  Bytes out = read("out.map");
  ASSERT_EQ(out.size(), 1394u + kW * kH);
  EXPECT_EQ(Bytes(out.begin() + 48, out.begin() + 816), saved_palette_);
  EXPECT_EQ(out[8] | out[9] << 8, kW);
  EXPECT_EQ(out[10] | out[11] << 8, kH);
  EXPECT_EQ(pixels_of_map(out), picture());
  // Loaded again and saved again: the same file (the control point is gone
  // already in the first save).
  EXPECT_EQ(read("again.map"), out);
  // The PCX loaded by the runtime gives the same pixels.
  EXPECT_EQ(pixels_of_map(read("frompcx.map")), picture());
}

}  // namespace

namespace {

// Opening a file to write rewrites the backslashes of the game's own string,
// as loading does: save_pcx, save_map and save leave slashes in the names the
// game passed. The folder part is not used: the files land in the current
// folder (no folder is named after their extensions).
TEST(ImageWritersNames, SavingRewritesTheGamesBackslashes) {
  const char* game = R"(
.global code, buffer
.string pcx 20 = "sub\\pic.pcx"
.string map 20 = "a\\b\\pic.map"
.string data 20 = "sub\\data.sav"
.string plain 20 = "sub\\kept.pcx"
process main
    push code
    push 2
    push 2
    push 0
    push 0
    push 9
    call_builtin new_map
    store_pop
    push 0
    push_global code
    push pcx
    call_builtin_drop save_pcx
    push 0
    push_global code
    push map
    call_builtin_drop save_map
    push data
    push buffer
    push 1
    call_builtin_drop save
    push pcx
    push "|"
    string_concat
    push map
    string_concat
    push "|"
    string_concat
    push data
    string_concat
    push "|"
    string_concat
    push plain
    string_concat
    push 0
    call_builtin exit
end
)";
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(game));
  qortest::CommandRun r = qortest::run_command({QORLUNE_BIN, "game.qor"}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  // A string that no save was given keeps its backslash.
  const std::string want = "sub/pic.pcx|a/b/pic.map|sub/data.sav|sub\\kept.pcx\n";
  ASSERT_GE(r.output.size(), want.size()) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - want.size()), want) << r.output;
  EXPECT_FALSE(qortest::read_file(dir + "/pic.pcx").empty());
  EXPECT_FALSE(qortest::read_file(dir + "/pic.map").empty());
  EXPECT_FALSE(qortest::read_file(dir + "/data.sav").empty());
}

}  // namespace
