// The palette: fade steps, the palette built-ins, the nearest-colour search,
// the checksum and installing a palette.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "vm_harness.h"
#include "resources/system_font.h"
#include "runtime/builtins.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/runtime.h"
#include "core/termination.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace qor {
namespace {

using qortest::RunEnded;
using qortest::throw_on_exit;

// Program memory size in words. convert_palette's 256-word table must fit below it, so
// kTestImemMax - 256 is the last start that passes and kTestImemMax - 255 is refused.
constexpr int32_t kTestImemMax = 4000;

// Gives each parameterised instance its case's name field as the test name.
struct ByName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

class PaletteTest : public testing::Test {
 protected:
  // No transparency tables are made here; each test that calls nueva_paleta allocates them first.
  void SetUp() override {
    runtime_reset();
    set_exit_hook(throw_on_exit);
    ASSERT_TRUE(arena_create(kTestImemMax + kExtraWords));
    imem_max = kTestImemMax;
  }
  void TearDown() override { runtime_reset(); }

  static int32_t fading_word() { return mem[w::fading]; }
  static void set_levels(int32_t l) { now_dacout_r = now_dacout_g = now_dacout_b = l; }
  static std::array<int32_t, 3> levels() { return {now_dacout_r, now_dacout_g, now_dacout_b}; }

  // Calls a built-in through the dispatch table, as the interpreter does.
  static int32_t call(int number, std::vector<int32_t> args) {
    // builtin_implementation looks a built-in up by its number; a missing entry fails the
    // expectation, and the call then returns 0.
    BuiltinFn fn = builtin_implementation(number);
    EXPECT_NE(fn, nullptr) << "built-in " << number;
    // Appending a word keeps args.data() pointing at a valid word even when the list is empty.
    args.push_back(0);  // room for a built-in without arguments
    return fn ? fn(args.data()) : 0;
  }

  // The error the call reports, or 0 when it reports none.
  static int error_of(int number, std::vector<int32_t> args, int32_t* result = nullptr) {
    // v_function holds the number of the built-in being called while it runs.
    v_function = number;
    // An error prints a line starting with "Error " and the number, and then the exit hook throws
    // RunEnded. The number is read from after those six characters, so "Error 136 ..." gives 136.
    testing::internal::CaptureStdout();
    try {
      int32_t r = call(number, args);
      if (result) *result = r;
    } catch (const RunEnded&) {
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.rfind("Error ", 0), 0u) << out;
      return std::atoi(out.c_str() + 6);
    }
    // Without an error, the capture is dropped and 0 is returned; result is written only in this
    // case.
    testing::internal::GetCapturedStdout();
    return 0;
  }
};

// ---- Fades ----------------------------------------------------------------

enum class FadeCall { fade, fade_on, fade_off };

struct FadeCase {
  std::string name;
  int32_t start_level;
  FadeCall call;
  std::array<int32_t, 4> args;  // fade only
  int32_t want_fading;
  std::array<int32_t, 3> want_targets;
  // Levels (red, green, blue) after each set_paleta.
  std::vector<std::array<int32_t, 3>> steps;
};

std::vector<std::array<int32_t, 3>> even(std::vector<int32_t> ls) {
  std::vector<std::array<int32_t, 3>> v;
  for (int32_t l : ls) v.push_back({l, l, l});
  return v;
}

// Targets come from percentages clamped to 0..200: 100 is level 0, 0 is 64, 200 is -64, and 33
// gives 64 - 33 * 64 / 100 = 43 after truncation. A step moves each channel by the speed's
// absolute value modulo 65536 and stops at the target, so speed 30 goes 30, 60, 64, while INT_MIN
// or 65536 never moves. The fading word is set only when a target differs from the current level.
const FadeCase kFades[] = {
    {"to_black_in_8_frames", 0, FadeCall::fade, {0, 0, 0, 8}, 1, {64, 64, 64},
     even({8, 16, 24, 32, 40, 48, 56, 64, 64})},
    {"normal_sets_no_flag", 0, FadeCall::fade, {100, 100, 100, 8}, 0, {0, 0, 0}, even({0, 0})},
    {"white_saturates_in_one_step", 0, FadeCall::fade, {200, 200, 200, 64}, 1, {-64, -64, -64},
     even({-64, -64})},
    {"speed_0_stays_stuck", 0, FadeCall::fade, {0, 0, 0, 0}, 1, {64, 64, 64}, even({0, 0, 0})},
    {"negative_speed_is_absolute", 0, FadeCall::fade, {0, 0, 0, -8}, 1, {64, 64, 64},
     even({8, 16, 24})},
    {"speed_modulo_65536", 0, FadeCall::fade, {0, 0, 0, 65536 + 16}, 1, {64, 64, 64},
     even({16, 32})},
    {"speed_65536_is_0", 0, FadeCall::fade, {0, 0, 0, 65536}, 1, {64, 64, 64}, even({0})},
    {"most_negative_speed", 0, FadeCall::fade, {0, 0, 0, INT_MIN}, 1, {64, 64, 64}, even({0})},
    {"overshoot_stops_at_target", 0, FadeCall::fade, {0, 0, 0, 30}, 1, {64, 64, 64},
     even({30, 60, 64})},
    {"percent_clamped_and_truncated", 0, FadeCall::fade, {-50, 300, 33, 64}, 1, {64, -64, 43},
     {{64, -64, 43}}},
    {"channels_move_apart", 0, FadeCall::fade, {50, 150, 100, 20}, 1, {32, -32, 0},
     {{20, -20, 0}, {32, -32, 0}}},
    {"fade_on_from_black", 64, FadeCall::fade_on, {}, 1, {0, 0, 0},
     even({56, 48, 40, 32, 24, 16, 8, 0, 0})},
    {"fade_on_when_normal_sets_no_flag", 0, FadeCall::fade_on, {}, 0, {0, 0, 0}, even({0})},
    {"fade_off_from_normal", 0, FadeCall::fade_off, {}, 1, {64, 64, 64}, even({8, 16})},
    {"fade_off_when_black_sets_no_flag", 64, FadeCall::fade_off, {}, 0, {64, 64, 64}, even({64})},
    {"fade_from_white_back", -64, FadeCall::fade, {100, 100, 100, 40}, 1, {0, 0, 0},
     even({-24, 0})},
};

class FadeSteps : public PaletteTest, public testing::WithParamInterface<FadeCase> {};

TEST_P(FadeSteps, LevelsPerFrame) {
  const FadeCase& c = GetParam();
  // Current and target levels start equal, so any movement comes from the built-in.
  set_levels(c.start_level);
  dacout_r = dacout_g = dacout_b = c.start_level;
  int32_t result = -1;
  switch (c.call) {
    case FadeCall::fade:
      // Built-ins 14, 58 and 59 are fade, fade_on and fade_off; each returns 0.
      result = call(14, {c.args[0], c.args[1], c.args[2], c.args[3]});
      // The stored speed is the raw argument; the folding shows only in the levels below.
      EXPECT_EQ(dacout_speed, c.args[3]) << "the speed is stored unchanged";
      break;
    case FadeCall::fade_on:
      result = call(58, {});
      EXPECT_EQ(dacout_speed, 8);
      break;
    case FadeCall::fade_off:
      result = call(59, {});
      EXPECT_EQ(dacout_speed, 8);
      break;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fading_word(), c.want_fading);
  EXPECT_EQ((std::array<int32_t, 3>{dacout_r, dacout_g, dacout_b}), c.want_targets);
  for (size_t i = 0; i < c.steps.size(); i++) {
    // Each set_paleta moves the current levels one step toward the targets.
    set_paleta();
    EXPECT_EQ(levels(), c.steps[i]) << "after step " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Palette, FadeSteps, testing::ValuesIn(kFades),
                         ByName());

struct DacCase {
  std::string name;
  std::array<int32_t, 3> level;
  std::array<uint8_t, 3> colour;
  std::array<uint8_t, 3> want;
};

// Each shown component is the palette component minus the channel's level, clamped to 0..63. At
// level 8, 40 gives 32; at level -30, 40 gives 70, clamped to 63; at level 0, 200 becomes 63.
const DacCase kDacs[] = {
    {"normal", {0, 0, 0}, {10, 40, 63}, {10, 40, 63}},
    {"darker", {8, 8, 8}, {10, 40, 63}, {2, 32, 55}},
    {"clamped_at_0", {32, 32, 32}, {10, 40, 63}, {0, 8, 31}},
    {"black", {64, 64, 64}, {63, 63, 63}, {0, 0, 0}},
    {"lighter_clamped_at_63", {-30, -30, -30}, {10, 40, 63}, {40, 63, 63}},
    {"white", {-64, -64, -64}, {0, 0, 0}, {63, 63, 63}},
    {"per_channel", {64, 0, -64}, {20, 20, 20}, {0, 20, 63}},
    {"component_above_63_clamped", {0, 0, 0}, {200, 64, 63}, {63, 63, 63}},
};

class DacFromLevels : public PaletteTest, public testing::WithParamInterface<DacCase> {};

TEST_P(DacFromLevels, Components) {
  const DacCase& c = GetParam();
  now_dacout_r = dacout_r = c.level[0];
  now_dacout_g = dacout_g = c.level[1];
  now_dacout_b = dacout_b = c.level[2];
  // All 256 colours are the same, so sampling every 85th colour (0, 85, 170, 255) covers both
  // ends.
  for (int i = 0; i < 256; i++) std::memcpy(paleta + 3 * i, c.colour.data(), 3);
  set_paleta();
  for (int i = 0; i < 256; i += 85)
    EXPECT_EQ((std::array<uint8_t, 3>{dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]}), c.want)
        << "colour " << i;
}

INSTANTIATE_TEST_SUITE_P(Palette, DacFromLevels, testing::ValuesIn(kDacs),
                         ByName());

// ---- roll_palette -------------------------------------------------------------

struct RollCase {
  std::string name;
  std::array<int32_t, 3> args;
  // Where the colours of the rotated range went: (colour, position) pairs.
  std::vector<std::pair<int, int>> moves;
  int lo, hi;  // the range that may change, [lo, hi)
};

// A shift is taken modulo the count, so 17 over 16 colours moves one place and -33 moves back one.
// The range ends at colour 255. A first colour beyond 255 is folded to a byte, while a negative
// first colour and count act as their absolute values. The most negative shift moves nothing.
const RollCase kRolls[] = {
    {"one_step", {16, 16, 1}, {{16, 17}, {17, 18}, {30, 31}, {31, 16}}, 16, 32},
    {"clipped_at_255", {250, 20, 1}, {{250, 251}, {254, 255}, {255, 250}}, 250, 256},
    {"negative_shift", {16, 16, -1}, {{16, 31}, {17, 16}, {31, 30}}, 16, 32},
    {"shift_beyond_count", {16, 16, 17}, {{16, 17}, {31, 16}}, 16, 32},
    {"large_negative_shift", {16, 16, -33}, {{16, 31}, {17, 16}}, 16, 32},
    {"most_negative_shift", {0, 256, INT_MIN}, {{0, 0}, {255, 255}}, 0, 256},
    {"negative_first_and_count", {-16, -16, 1}, {{16, 17}, {31, 16}}, 16, 32},
    {"first_folded_to_a_byte", {256 + 16, 16, 2}, {{16, 18}, {30, 16}, {31, 17}}, 16, 32},
    {"whole_palette", {0, 256, 255}, {{0, 255}, {1, 0}, {255, 254}}, 0, 256},
    {"count_0_changes_nothing", {40, 0, 3}, {}, 0, 0},
    {"count_1_changes_nothing", {40, 1, 3}, {{40, 40}}, 40, 41},
    {"first_255_count_clipped_to_1", {255, 5, 1}, {{255, 255}}, 255, 256},
};

class RollPalette : public PaletteTest, public testing::WithParamInterface<RollCase> {};

TEST_P(RollPalette, Moves) {
  const RollCase& c = GetParam();
  // Red holds the colour's own index, and green and blue differ from it, so a memcmp tells where
  // each colour came from.
  for (int i = 0; i < 256; i++) {
    paleta[3 * i] = static_cast<uint8_t>(i);
    paleta[3 * i + 1] = static_cast<uint8_t>(255 - i);
    paleta[3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
  }
  uint8_t before[768];
  std::memcpy(before, paleta, 768);
  // roll_palette returns its first argument unchanged, even when that argument is negative or
  // needs folding, and it raises activar_paleta to 1.
  EXPECT_EQ(call(68, {c.args[0], c.args[1], c.args[2]}), c.args[0]);
  EXPECT_EQ(activar_paleta, 1);
  for (auto [colour, pos] : c.moves)
    EXPECT_EQ(0, std::memcmp(paleta + 3 * pos, before + 3 * colour, 3))
        << "colour " << colour << " should be at " << pos;
  // Colours outside [lo, hi) keep their values.
  for (int i = 0; i < 256; i++) {
    bool outside = i < c.lo || i >= c.hi;
    EXPECT_TRUE(!outside || std::memcmp(paleta + 3 * i, before + 3 * i, 3) == 0) << "colour " << i << " moved";
  }
  // A rotation keeps every colour of the range.
  std::vector<int> seen(256, 0);
  for (int i = c.lo; i < c.hi; i++) seen[paleta[3 * i]]++;
  for (int i = c.lo; i < c.hi; i++) EXPECT_EQ(seen[i], 1) << "colour " << i;
}

INSTANTIATE_TEST_SUITE_P(Palette, RollPalette, testing::ValuesIn(kRolls),
                         ByName());

// ---- set_color ------------------------------------------------------------------

struct SetColorCase {
  std::string name;
  std::array<int32_t, 4> args;
  int colour;
  std::array<uint8_t, 3> want;
};

// Index and components are taken as absolute values; then the index keeps its low eight bits and
// each component its low six. So -5 is colour 5, 70 gives 6, -63 gives 63 and 127 gives 63.
// INT_MIN stays 0, while INT_MIN + 1 gives 63.
const SetColorCase kSetColors[] = {
    {"plain", {7, 1, 2, 3}, 7, {1, 2, 3}},
    {"folded", {-5, 70, 0, 0}, 5, {6, 0, 0}},
    {"index_and_254", {256 + 254, -63, 64, 127}, 254, {63, 0, 63}},
    {"most_negative", {INT_MIN, INT_MIN, INT_MIN + 1, -1}, 0, {0, 63, 1}},
};

class SetColor : public PaletteTest, public testing::WithParamInterface<SetColorCase> {};

TEST_P(SetColor, Components) {
  const SetColorCase& c = GetParam();
  // set_color returns its first argument as given.
  EXPECT_EQ(call(78, {c.args[0], c.args[1], c.args[2], c.args[3]}), c.args[0]);
  EXPECT_EQ((std::array<uint8_t, 3>{paleta[3 * c.colour], paleta[3 * c.colour + 1],
                                    paleta[3 * c.colour + 2]}),
            c.want);
  EXPECT_EQ(activar_paleta, 1);
}

INSTANTIATE_TEST_SUITE_P(Palette, SetColor, testing::ValuesIn(kSetColors),
                         ByName());

TEST_F(PaletteTest, PendingUploadsAreNotRaisedAgain) {
  // An activar_paleta already at 3 is not lowered to 1 by set_color or roll_palette.
  activar_paleta = 3;
  call(78, {1, 2, 3, 4});
  call(68, {0, 10, 1});
  EXPECT_EQ(activar_paleta, 3);
}

TEST_F(PaletteTest, SetColorLeavesDisplayedPaletteForTheNextStep) {
  // set_color writes only paleta; dac, whose byte 27 is colour 9's red, follows at the next
  // set_paleta.
  call(78, {9, 10, 20, 30});
  EXPECT_EQ(dac[27], 0);
  set_paleta();
  EXPECT_EQ(dac[27], 10);
  EXPECT_EQ(dac[29], 30);
}

// ---- find_color -------------------------------------------------------------------

// The search written out plainly: colours 1..255 but `skip`, first smallest.
int nearest_plain(const uint8_t* pal, int skip, int r, int g, int b) {
  // Squared distance over colours 1..255 except skip; the strict < keeps the first of equal
  // distances.
  int best = -1;
  long best_d = 0;
  for (int c = 1; c <= 255; c++) {
    if (c == skip) continue;
    long d = long(r - pal[3 * c]) * (r - pal[3 * c]) + long(g - pal[3 * c + 1]) * (g - pal[3 * c + 1]) +
             long(b - pal[3 * c + 2]) * (b - pal[3 * c + 2]);
    if (best < 0 || d < best_d) best = c, best_d = d;
  }
  return best;
}

struct FindCase {
  std::string name;
  int skip;  // last_c1
  std::array<int32_t, 3> args;
  int want;
};

// Colour 0 is never chosen, so black is 240 in the default palette and 208 once 240 is skipped,
// and skipping 15 moves white to 63. Arguments are folded like set_color's: -63 and 127 both read
// as 63, and INT_MIN reads as 0.
const FindCase kFinds[] = {
    {"black_is_240_never_0", 1, {0, 0, 0}, 240},
    {"white_is_15", 1, {63, 63, 63}, 15},
    {"white_after_font_took_15", 15, {63, 63, 63}, 63},
    {"black_when_240_is_the_ink", 240, {0, 0, 0}, 208},
    {"pure_red_first_of_equals", 1, {63, 0, 0}, 22},
    {"folded_arguments", 15, {-63, 127, 63 + 64}, 63},
    {"most_negative_is_0", 1, {INT_MIN, INT_MIN, INT_MIN}, 240},
};

class FindColor : public PaletteTest, public testing::WithParamInterface<FindCase> {};

TEST_P(FindColor, DefaultPalette) {
  const FindCase& c = GetParam();
  std::memcpy(paleta, system_dac, 768);
  // last_c1 is the colour the search skips.
  last_c1 = static_cast<uint8_t>(c.skip);
  EXPECT_EQ(call(163, {c.args[0], c.args[1], c.args[2]}), c.want);
  // find_col also keeps the last result.
  EXPECT_EQ(find_col, c.want);
}

INSTANTIATE_TEST_SUITE_P(Palette, FindColor, testing::ValuesIn(kFinds),
                         ByName());

TEST_F(PaletteTest, FindColorAgreesWithThePlainSearch) {
  uint32_t x = 12345;
  // A linear congruential generator with a fixed seed, so every run sees the same queries.
  auto next = [&x] { return x = x * 1103515245u + 12345u, int(x >> 16); };
  for (int round = 0; round < 4; round++) {
    // Rounds 0 to 2 use 6-bit components, and round 3 fills whole bytes. last_c1 is random too;
    // when it is 0, skipping it changes nothing, since colour 0 is never searched.
    for (uint8_t& v : paleta) v = static_cast<uint8_t>(round == 3 ? next() & 255 : next() & 63);
    last_c1 = static_cast<uint8_t>(next() & 255);
    for (int q = 0; q < 300; q++) {
      int r = next() & 63, g = next() & 63, b = next() & 63;
      ASSERT_EQ(find_color(r, g, b), nearest_plain(paleta, last_c1, r, g, b))
          << "round " << round << " query " << r << "," << g << "," << b;
    }
  }
}

// ---- palcrc and nueva_paleta ----------------------------------------------------------

struct CrcCase {
  std::string name;
  std::vector<std::pair<int, uint8_t>> bytes;
  int32_t want;
};

// Worked: 3 at 766 goes to 6 and then 12. With 5 at 767 as well, (6 + 5) * 2 = 22. A 1 at 737 is
// shifted 31 times into the top bit. 63 at 0 and 1 at 736 are shifted 32 times or more and vanish.
const CrcCase kCrcs[] = {
    {"zero", {}, 0},
    {"last_byte", {{767, 1}}, 2},
    {"second_last", {{766, 3}}, 12},
    {"both", {{766, 3}, {767, 5}}, 22},
    {"top_bit", {{737, 1}}, INT_MIN},
    {"shifted_out", {{0, 63}, {736, 1}}, 0},
};

class PalCrc : public PaletteTest, public testing::WithParamInterface<CrcCase> {};

TEST_P(PalCrc, Value) {
  ASSERT_TRUE(alloc_transparency_tables());
  for (auto [at, v] : GetParam().bytes) paleta[at] = v;
  nueva_paleta();
  EXPECT_EQ(palcrc, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Palette, PalCrc, testing::ValuesIn(kCrcs),
                         ByName());

TEST_F(PaletteTest, DefaultPaletteChecksum) {
  ASSERT_TRUE(alloc_transparency_tables());
  std::memcpy(paleta, system_dac, 768);
  nueva_paleta();
  uint32_t crc = 0;
  // The checksum spelled out: add each byte, then shift left one bit, in 32 bits.
  for (int i = 0; i < 768; i++) crc = (crc + system_dac[i]) << 1;
  EXPECT_EQ(palcrc, static_cast<int32_t>(crc));
}

TEST_F(PaletteTest, SystemPaletteRamps) {
  // The first 16 colours are greys rising strictly, colour 15 has red 63, and every component fits
  // in six bits.
  for (int i = 0; i < 15; i++) EXPECT_LT(system_dac[3 * i], system_dac[3 * i + 3]) << "grey " << i;
  for (int i = 0; i < 16; i++)
    EXPECT_TRUE(system_dac[3 * i] == system_dac[3 * i + 1] && system_dac[3 * i] == system_dac[3 * i + 2]);
  EXPECT_EQ(system_dac[45], 63);
  for (uint8_t v : system_dac) EXPECT_LE(v, 63);
}

TEST_F(PaletteTest, InstallingThePaletteAtStartUp) {
  ASSERT_TRUE(alloc_transparency_tables());
  ASSERT_TRUE(build_system_font());
  // With the levels at 64 and speed 8, nueva_paleta also takes one fade step, from 64 to 56, so
  // colour 15's red of 63 shows as 7.
  set_levels(64);
  dacout_speed = 8;
  std::memcpy(paleta, system_dac, 768);
  nueva_paleta();
  // With the font built and the palette installed, last_c1 is 15.
  EXPECT_EQ(last_c1, 15);
  EXPECT_EQ(levels(), (std::array<int32_t, 3>{56, 56, 56})) << "one fade step";
  EXPECT_EQ(dac[45], 63 - 56);
  EXPECT_EQ(ghost[5], 5);
  EXPECT_EQ(ghost[7 * 257], 7);
  EXPECT_EQ(fading_word(), 0) << "no fade asked for";
}

TEST_F(PaletteTest, InstallingWithAFadeRequest) {
  ASSERT_TRUE(alloc_transparency_tables());
  set_levels(64);
  dacout_r = dacout_g = dacout_b = 64;
  dacout_speed = 2;
  // A pending fade request makes nueva_paleta clear it, bring the targets back to 0 at speed 8 and
  // raise the fading word.
  hacer_fade = 1;
  std::memcpy(paleta, system_dac, 768);
  nueva_paleta();
  EXPECT_EQ(hacer_fade, 0);
  EXPECT_EQ((std::array<int32_t, 4>{dacout_r, dacout_g, dacout_b, dacout_speed}),
            (std::array<int32_t, 4>{0, 0, 0, 8}));
  EXPECT_EQ(fading_word(), 1);
}

// ---- convert_palette ---------------------------------------------------------------------

struct ConvertCase {
  std::string name;
  std::array<int32_t, 3> args;
  int want_error;
};

// The table takes 256 words; it must start above 0 and end by kTestImemMax. It is checked before
// the file, so the invalid file 64 still reports the table's error. Files run 0..63, and file 0
// accepts graph 1999 but not 2000.
const ConvertCase kConverts[] = {
    {"table_at_0", {0, 1, 0}, 136},
    {"table_negative", {0, 1, -5}, 136},
    {"table_end_past_program_part", {0, 1, kTestImemMax - 255}, 136},
    {"table_far_away", {0, 1, INT_MAX}, 136},
    {"table_last_fit_then_no_map", {0, 1, kTestImemMax - 256}, 121},
    {"file_negative", {-1, 1, 100}, 109},
    {"file_64", {64, 1, 100}, 109},
    {"graph_0", {0, 0, 100}, 110},
    {"graph_2000_of_file_0", {0, 2000, 100}, 110},
    {"graph_1999_of_file_0", {0, 1999, 100}, 121},
    {"file_without_fpg", {1, 999, 100}, 111},
    {"graph_1000_of_file_1", {1, 1000, 100}, 110},
    {"table_checked_first", {64, 0, 0}, 136},
};

class ConvertPalette : public PaletteTest, public testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertPalette, Errors) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(error_of(72, {c.args[0], c.args[1], c.args[2]}), c.want_error);
}

TEST_P(ConvertPalette, IgnoredErrorLeavesTheFirstArgument) {
  const ConvertCase& c = GetParam();
  // Listing the expected error as ignored makes the call report none and return its first
  // argument.
  omitidos[nomitidos++] = c.want_error;
  int32_t result = 0x1234;
  EXPECT_EQ(error_of(72, {c.args[0], c.args[1], c.args[2]}, &result), 0);
  EXPECT_EQ(result, c.args[0]);
}

INSTANTIATE_TEST_SUITE_P(Palette, ConvertPalette, testing::ValuesIn(kConverts),
                         ByName());

}  // namespace
}  // namespace qor
