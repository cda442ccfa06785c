// Pictures painted by the map-editing built-ins, as the runtime presents
// them: each case paints the background (directly or through maps it edits)
// and its frame is compared with a small reference picture, after a few
// pixels are checked by rule. QORLUNE_UPDATE_GOLDEN=1 rewrites the
// references from the runs (then look at them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"
#include "video/palette.h"

namespace {

// The setup every case shares: `arrow` is a 24 x 12 map of colour 40 centred
// at (4, 6) with an 8 x 4 block of colour 70 in its top-right corner, so that
// turns and mirrors show; `plate` is a 40 x 30 map of colour 10 with no
// centre given (new_map puts it at (0, 0)).
const char* const kSetup = R"(
.set restore_type = 1
.global arrow, corner, plate, n, t
process main
    push arrow|push4 24, 12, 4, 6|push 40|call_builtin new_map|store_pop
    push corner|push4 8, 4, 0, 0|push 70|call_builtin new_map|store_pop
    push 0|push_global arrow|push_global corner|push 16|push 0|call_builtin_drop map_put
    push plate|push4 40, 30, 0, 0|push 10|call_builtin new_map|store_pop
)";

// Paints with `body` in frame 1 and `later` in frame 2, then waits.
std::string program(const std::string& body, const std::string& later = "") {
  std::string s = std::string(kSetup) + body + "\n    frame\n" + later +
                  "\n@wait:\n    frame\n    jump @wait\nend\n";
  for (size_t at; (at = s.find('|')) != std::string::npos;) s.replace(at, 1, "\n    ");
  return s;
}

struct Probe {
  int x, y, colour;  // palette index of the default palette
};

struct Case {
  const char* name;  // tests/fixtures/NAME.png
  std::string source;
  std::vector<Probe> probes;
};

std::vector<Case> cases() {
  return {
      // put: centred on (4, 6), and clipped by the screen's left edge; an
      // xput in region 1 keeps only the arrow's rows above y = 149.
      {"map_edit_put",
       program("push 0|push_global arrow|push 60|push 50|call_builtin_drop put\n"
               "    push 0|push_global arrow|push 2|push 100|call_builtin_drop put\n"
               "    push 1|push4 100, 140, 100, 9|call_builtin_drop define_region\n"
               "    push 0|push_global arrow|push 120|push 146|push4 0, 100, 0, 1|call_builtin_drop xput"),
       {{56, 44, 40}, {79, 44, 70}, {80, 44, 0}, {0, 94, 40}, {116, 148, 40}, {116, 149, 0}}},
      // xput: turned 45 degrees at 150 %, mirrored, halved and mirrored
      // upside down, and translucent over a plate.
      {"map_edit_xput",
       program("push 0|push_global arrow|push 60|push 60|push4 45000, 150, 1, 0|call_builtin_drop xput\n"
               "    push 0|push_global arrow|push 160|push 60|push4 0, 50, 2, 0|call_builtin_drop xput\n"
               "    push 0|push_global plate|push 200|push 100|call_builtin_drop put\n"
               "    push 0|push_global arrow|push 210|push 110|push4 0, 100, 4, 99|call_builtin_drop xput"),
       {{60, 60, 40}, {205, 105, 10}}},
      // put_screen: the plate's centre is (0, 0), the arrow's (4, 6); both
      // land with their top-left corner at the screen's; the second clears
      // the first.
      {"map_edit_put_screen",
       program("push 0|push_global plate|call_builtin_drop put_screen\n"
               "    push 0|push_global arrow|call_builtin_drop put_screen"),
       {{0, 0, 40}, {23, 0, 70}, {24, 0, 0}, {30, 20, 0}, {0, 11, 40}, {0, 12, 0}}},
      // map_put and map_xput into the plate (clipped to it), which is then
      // put on the background twice; map_put_pixel marks a corner of it.
      {"map_edit_map_put",
       program("push 0|push_global plate|push_global arrow|push 30|push 20|call_builtin_drop map_put\n"
               "    push 0|push_global plate|push_global arrow|push 6|push 4|push 90000|push 100|push 1|call_builtin_drop map_xput\n"
               "    push 0|push_global plate|push 39|push 29|push 15|call_builtin_drop map_put_pixel\n"
               "    push 0|push_global plate|push 100|push 100|call_builtin_drop put\n"
               "    push 0|push_global plate|push 150|push 100|push4 30000, 200, 0, 0|call_builtin_drop xput"),
       {{139, 129, 15}, {100, 100, 10}, {126, 114, 40}}},
      // map_block_copy of a rectangle partly outside the arrow into the plate
      // near its edge; map_get_pixel copies one pixel of the result.
      {"map_edit_block_copy",
       program("push 0|push_global plate|push 30|push -2|push_global arrow|push4 10, -3, 20, 20|call_builtin_drop map_block_copy\n"
               "    push 0|push_global plate|push 0|push 0|push_global arrow|push4 -5, 0, 12, 5|call_builtin_drop map_block_copy\n"
               "    push 0|push_global plate|push 100|push 100|call_builtin_drop put\n"
               "    push 200|push 150|push 0|push_global plate|push 36|push 1|call_builtin map_get_pixel|call_builtin_drop put_pixel"),
       {{200, 150, 70}, {100, 100, 10}, {105, 100, 40}, {104, 100, 10}, {130, 100, 10}, {130, 101, 40},
        {136, 101, 70}, {139, 104, 70}, {139, 105, 40}, {130, 113, 10}}},
      // screen_copy in frame 2 of region 1 (16 x 8 over the arrow drawn in
      // frame 1, with two empty rows above it) into a rectangle of the plate
      // twice its size, colour 0 included; the plate is then drawn.
      {"map_edit_screen_copy",
       program("push 0|push_global arrow|push 20|push 20|call_builtin_drop put\n"
               "    push 1|push4 24, 12, 16, 8|call_builtin_drop define_region",
               "    push 1|push 0|push_global plate|push4 2, 2, 32, 16|call_builtin_drop screen_copy\n"
               "    push 0|push_global plate|push 200|push 100|call_builtin_drop put"),
       {{200, 100, 10}, {202, 102, 0}, {203, 105, 0}, {202, 106, 40}, {218, 106, 70}, {217, 106, 40},
        {232, 112, 70}, {233, 113, 70}, {233, 117, 40}, {234, 118, 10}}},
  };
}

std::string fixture(const std::string& name) {
  return std::string(QORLUNE_SOURCE_DIR) + "/tests/fixtures/" + name + ".png";
}

// A PNG as 8-bit RGB.
std::vector<uint8_t> rgb_of(const std::string& png, const std::string&) { return qortest::read_png(png).rgb; }

TEST(MapEditPictures, FramesMatchTheirReferences) {
  const bool update = std::getenv("QORLUNE_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::string dir = qortest::make_temp_dir();
    qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(c.source));
    qortest::CommandRun r = qortest::run_command(
        {QORLUNE_BIN, "--frames", "10", "--dump-frame", "10=shot.png", "game.qor"}, dir, {}, 30);
    EXPECT_EQ(r.status, 26) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    std::vector<uint8_t> got = rgb_of(dir + "/shot.png", dir);
    ASSERT_EQ(got.size(), 320u * 200u * 3u) << r.output;
    for (const Probe& p : c.probes) {
      const uint8_t* px = &got[(size_t(p.y) * 320 + size_t(p.x)) * 3];
      for (int ch = 0; ch < 3; ch++)
        EXPECT_EQ(px[ch], qor::system_dac[3 * p.colour + ch] * 4)
            << "pixel " << p.x << ", " << p.y << " should be colour " << p.colour;
    }
    if (update) {
      qortest::write_file(fixture(c.name), qortest::read_file(dir + "/shot.png"));
      continue;
    }
    std::vector<uint8_t> want = rgb_of(fixture(c.name), dir);
    ASSERT_EQ(want.size(), got.size()) << "missing reference " << fixture(c.name);
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); i += 3)
      differing += got[i] != want[i] || got[i + 1] != want[i + 1] || got[i + 2] != want[i + 2];
    EXPECT_EQ(differing, 0u) << "pixels that differ from the reference";
  }
}

}  // namespace
