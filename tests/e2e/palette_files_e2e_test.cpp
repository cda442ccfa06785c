// load_pal and force_pal through the real runtime: the palette of each kind
// of file, the errors, and maps loaded while a palette is forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A palette that is black but for colour 77 (40, 50, 60) and colour 200
// (white): find_color(40, 50, 60) answers 77 only when it is installed.
Bytes probe_palette() {
  // Colours take three bytes each, so colour 77 starts at byte 231 and colour 200 at byte 600; 63
  // is the top of the 0 to 63 range that pcx_with scales by 4.
  Bytes p(768, 0);
  p[3 * 77] = 40, p[3 * 77 + 1] = 50, p[3 * 77 + 2] = 60;
  p[600] = p[601] = p[602] = 63;
  return p;
}

// Builds a file of size bytes filled with 0x33. It holds the three letters of kind, then the bytes
// 1A 0D 0A 00, then pal's 768 bytes at offset at. So at + 768 must not exceed size: a palette at 8
// needs 776 bytes, one at 48 needs 816.
Bytes with_magic(const char* kind, size_t at, const Bytes& pal, size_t size) {
  Bytes f(size, 0x33);
  std::memcpy(f.data(), kind, 3);
  const uint8_t tail[4] = {0x1A, 0x0D, 0x0A, 0x00};
  std::memcpy(f.data() + 3, tail, 4);
  std::memcpy(f.data() + at, pal.data(), 768);
  return f;
}

// A one-pixel PCX file holding colour 5. Its x and y limits are both 0, with 8 bits per pixel, one
// plane and one byte per line. Then comes the 12 byte that precedes a 256-colour PCX palette, with
// each 0 to 63 value scaled to 0 to 252.
Bytes pcx_with(const Bytes& pal) {
  Bytes f(128, 0);
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8, f[65] = 1;
  f[8] = f[10] = 0, f[12] = f[14] = 1, f[66] = 1;
  f.push_back(5);
  f.push_back(12);
  for (uint8_t v : pal) f.push_back(uint8_t(v * 4));
  return f;
}

// The body must leave the exit message and status on the stack. The game runs with dir as its
// working folder, so bare file names such as colours.dat resolve there.
qortest::CommandRun run_game(const std::string& dir, const std::string& body) {
  qortest::write_file(dir + "/game.qor",
                      qortest::assemble_or_fail("process main\n" + body + "    call_builtin exit\nend\n"));
  return qortest::run_command({QORLUNE_BIN, "game.qor"}, dir);
}

// load_pal's result x 2 + (find_color(40, 50, 60) == 77).
const char* kProbe = R"(
    push "done"
    push "colours.dat"
    call_builtin load_pal
    push 2
    mul
    push 40
    push 50
    push 60
    call_builtin find_color
    push 77
    eq
    add
)";

struct KindCase {
  std::string name;
  Bytes file;
};

class PaletteKinds : public testing::TestWithParam<KindCase> {};

// Expected status 3 = 1 × 2 + 1: load_pal returned 1, and find_color(40, 50, 60) then found colour
// 77.
TEST_P(PaletteKinds, LoadPalInstallsIt) {
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/colours.dat", GetParam().file);
  auto run = run_game(dir, kProbe);
  EXPECT_EQ(run.status, 3) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    PaletteFilesE2E, PaletteKinds,
    testing::Values(KindCase{"pal", with_magic("pal", 8, probe_palette(), 1352)},
                    KindCase{"fpg", with_magic("fpg", 8, probe_palette(), 3000)},
                    KindCase{"fnt", with_magic("fnt", 8, probe_palette(), 1400)},
                    KindCase{"map", with_magic("map", 48, probe_palette(), 900)},
                    KindCase{"pcx", pcx_with(probe_palette())}),
    [](const testing::TestParamInfo<KindCase>& p) { return p.param.name; });

struct ErrorCase {
  std::string name;
  std::string body;  // the game before its exit
  int error;
};

class PaletteErrors : public testing::TestWithParam<ErrorCase> {};

// Each body stops with an error before its exit. The pushed "over" and 0 would end the run with
// status 0, so status 26 and the error number in the output show that the error ended the run.
TEST_P(PaletteErrors, Reported) {
  std::string dir = qortest::make_temp_dir();
  qortest::write_file(dir + "/q.pal", with_magic("pal", 8, probe_palette(), 1352));
  qortest::write_text(dir + "/notes.txt", "no palette in here\n");
  auto run = run_game(dir, GetParam().body + "    push \"over\"\n    push 0\n");
  EXPECT_EQ(run.status, 26) << run.output;
  EXPECT_NE(run.output.find("Error " + std::to_string(GetParam().error) + " ("), std::string::npos)
      << run.output;
}

// In the forced case, load_pal while force_pal's palette is in place is error 183.
INSTANTIATE_TEST_SUITE_P(
    PaletteFilesE2E, PaletteErrors,
    testing::Values(ErrorCase{"missing", "    push \"nowhere.pal\"\n    call_builtin_drop load_pal\n", 102},
                    ErrorCase{"not_a_palette", "    push \"notes.txt\"\n    call_builtin_drop load_pal\n", 103},
                    ErrorCase{"forced", "    push \"q.pal\"\n    call_builtin_drop force_pal\n"
                                        "    push \"q.pal\"\n    call_builtin_drop load_pal\n", 183}),
    [](const testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

// A map made for another palette, loaded with forcing on or off and saved
// again: forcing remaps its pixels, colour 0 stays 0.
TEST(PaletteFilesE2E, ForcingRemapsLoadedMaps) {
  // Colours 0 and 9 of the map's own palette are both (40, 50, 60), the probe's colour 77; the
  // rest follow (i × 13) & 63.
  Bytes file_pal(768);
  for (int i = 0; i < 768; i++) file_pal[size_t(i)] = uint8_t((i * 13) & 63);
  for (int c : {0, 9}) file_pal[3 * c] = 40, file_pal[3 * c + 1] = 50, file_pal[3 * c + 2] = 60;
  Bytes pixels;
  // Every third pixel is 0, the next one 9, and the rest i × 4, so i = 2 gives 8 and i = 5 gives
  // 20.
  for (int i = 0; i < 64; i++) pixels.push_back(uint8_t(i % 3 == 0 ? 0 : i % 3 == 1 ? 9 : i * 4));
  Bytes map = with_magic("map", 48, file_pal, 1392);
  std::fill(map.begin() + 7, map.begin() + 48, 0);
  map[8] = 8, map[10] = 8, map[12] = 1;  // 8 x 8, code 1
  // Two zero bytes follow the 1392-byte file, so the 64 pixels start at offset 1394.
  map.insert(map.end(), {0, 0});
  map.insert(map.end(), pixels.begin(), pixels.end());

  for (bool forcing : {false, true}) {
    std::string dir = qortest::make_temp_dir();
    qortest::write_file(dir + "/q.pal", with_magic("pal", 8, probe_palette(), 1352));
    qortest::write_file(dir + "/in.map", map);
    std::string body = forcing ? "    push \"q.pal\"\n    call_builtin_drop force_pal\n"
                               : "    push \"q.pal\"\n    call_builtin_drop load_pal\n";
    body += "    push \"done\"\n    push 0\n    push \"in.map\"\n    call_builtin load_map/pcx\n"
            "    push \"out.map\"\n    call_builtin save_map\n";
    auto run = run_game(dir, body);
    ASSERT_EQ(run.status, 1) << run.output;
    Bytes out = qortest::read_file(dir + "/out.map");
    ASSERT_EQ(out.size(), 1394u + 64);
    // Both runs save the palette installed by load_pal or force_pal, not the map's own palette.
    EXPECT_EQ(Bytes(out.begin() + 48, out.begin() + 816), probe_palette()) << "the palette stays";
    Bytes got(out.begin() + 1394, out.end());
    if (!forcing) {
      EXPECT_EQ(got, pixels) << "forcing off: pixels as in the file";
      continue;
    }
    std::set<int> others;
    for (size_t i = 0; i < pixels.size(); i++) {
      // Colour 0 stays 0 although its colour matches 77; colour 9 goes to 77, whose colour it
      // shares.
      if (pixels[i] == 0) EXPECT_EQ(got[i], 0) << i;
      else if (pixels[i] == 9) EXPECT_EQ(got[i], 77) << i;
      else others.insert(got[i]);
    }
    // The other colours land on the forced palette's three colours: the
    // first black (1), colour 77 or the white.
    for (int v : others) EXPECT_TRUE(v == 1 || v == 77 || v == 200) << v;
    // others is a set, so this asks only that at least one pixel went to colour 1, a black other
    // than 0.
    EXPECT_EQ(others.count(1), 1u);
  }
}

}  // namespace
