// Palette adaptation: adopting a file's palette, the fade around installing
// it, remapping pixels under forcing, and the checksum.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "resources/palette_files.h"
#include "runtime/data_area.h"
#include "runtime/runtime.h"
#include "runtime/termination.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace qor {
namespace {

using Palette = std::array<uint8_t, 768>;

struct RunEnded {
  int status;
};
[[noreturn]] void throw_on_exit(int status) { throw RunEnded{status}; }

struct ByName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

// A palette of grey ramps shifted by `seed`, every component 0..63.
Palette ramp(int seed) {
  Palette p;
  for (int i = 0; i < 768; i++) p[i] = uint8_t((i / 3 + seed * (1 + i % 3)) & 63);
  return p;
}

Palette system_palette() {
  Palette p;
  std::memcpy(p.data(), system_dac, 768);
  return p;
}

Palette current() {
  Palette p;
  std::memcpy(p.data(), paleta, 768);
  return p;
}

class PaletteFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    set_exit_hook(throw_on_exit);
    ASSERT_TRUE(arena_create(4000 + kExtraWords));
    imem_max = 4000;
    ASSERT_TRUE(alloc_transparency_tables());
    // The state after start-up: the default palette shown, no fade pending.
    std::memcpy(paleta, system_dac, 768);
    nueva_paleta();
    now_dacout_r = now_dacout_g = now_dacout_b = 0;
    dacout_r = dacout_g = dacout_b = 0;
    mem[w::fading] = 0;
  }
  void TearDown() override { runtime_reset(); }
};

// ---- The checksum -------------------------------------------------------------

TEST_F(PaletteFilesTest, ChecksumIsTheOneNuevaPaletaKeeps) {
  for (int seed : {0, 1, 7, 33}) {
    Palette p = ramp(seed);
    std::memcpy(paleta, p.data(), 768);
    nueva_paleta();
    EXPECT_EQ(palette_crc(p.data()), palcrc) << "seed " << seed;
  }
  Palette zero{};
  EXPECT_EQ(palette_crc(zero.data()), 0);
  zero[767] = 1;
  EXPECT_EQ(palette_crc(zero.data()), 2);
  zero[737] = 1;
  EXPECT_EQ(palette_crc(zero.data()), int32_t(0x80000002u));
}

// Two palettes that differ only before their last 31 bytes share the checksum
// but are different palettes: a graphic made for one is remapped to the other.
TEST_F(PaletteFilesTest, PalettesWithTheSameChecksumAreStillTold) {
  Palette file = system_palette();
  for (int i = 3; i < 48; i++) file[i] = uint8_t(63 - file[i]);  // colours 1..15 inverted
  ASSERT_EQ(palette_crc(file.data()), palcrc) << "the fixture must share the checksum";
  ASSERT_NE(file, current());

  paleta_cargada = 1;
  adaptar_paleta = 1;
  uint8_t remap[256];
  EXPECT_TRUE(palette_step(file.data(), remap));
  std::vector<uint8_t> pixels = {0, 1, 2, 15, 16};
  std::vector<uint8_t> want;
  for (uint8_t v : pixels) want.push_back(v ? find_color(file[3 * v], file[3 * v + 1], file[3 * v + 2]) : 0);
  ASSERT_NE(want, pixels) << "inverting the greys must move some of them";

  std::vector<uint8_t> by_table = pixels;
  adaptar(by_table.data(), int64_t(by_table.size()), file.data(), remap);
  EXPECT_EQ(by_table, want);
  std::vector<uint8_t> built_here = pixels;
  adaptar(built_here.data(), int64_t(built_here.size()), file.data(), nullptr);
  EXPECT_EQ(built_here, want);
}

// ---- Adopting a file's palette ------------------------------------------------------

struct AdoptCase {
  std::string name;
  int32_t cargada;          // paleta_cargada before the file
  bool file_is_current;     // the file's palette equals the shown one
  bool want_installed;      // the file's palette is shown afterwards
  bool want_remap;          // palette_step asks for a remap
};

const AdoptCase kAdopts[] = {
    {"first_file_other_palette", 0, false, true, false},
    {"first_file_same_palette", 0, true, false, false},
    {"later_file_other_palette", 1, false, false, true},
    {"later_file_same_palette", 1, true, false, false},
};

class Adopt : public PaletteFilesTest, public testing::WithParamInterface<AdoptCase> {};

TEST_P(Adopt, Step) {
  const AdoptCase& c = GetParam();
  paleta_cargada = c.cargada;
  Palette file = c.file_is_current ? current() : ramp(5);
  Palette before = current();
  uint8_t remap[256];
  EXPECT_EQ(palette_step(file.data(), remap), c.want_remap);
  EXPECT_EQ(paleta_cargada, 1);
  EXPECT_EQ(current(), c.want_installed ? file : before);
  EXPECT_EQ(palcrc, palette_crc(paleta)) << "the shown palette was installed";
  EXPECT_EQ(mem[w::fading], c.want_installed ? 1 : 0) << "only an install fades";
  if (c.want_remap) {
    EXPECT_EQ(remap[0], 0);
    for (int i = 1; i < 256; i++)
      ASSERT_EQ(remap[i], find_color(file[3 * i], file[3 * i + 1], file[3 * i + 2])) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PaletteFiles, Adopt, testing::ValuesIn(kAdopts), ByName());

// The first file decides, even when it changes nothing on screen.
TEST_F(PaletteFilesTest, FirstFileWithTheSamePaletteKeepsItAgainstTheNext) {
  uint8_t remap[256];
  Palette same = current();
  EXPECT_FALSE(palette_step(same.data(), remap));
  Palette other = ramp(9);
  EXPECT_TRUE(palette_step(other.data(), remap));
  EXPECT_EQ(current(), same);
}

// ---- The fade around an install -------------------------------------------------

struct FadeWrapCase {
  std::string name;
  std::array<int32_t, 3> targets;  // dacout_r/g/b before the install
  bool want_fade;                  // fade out asked, then back in
};

const FadeWrapCase kFadeWraps[] = {
    {"visible", {0, 0, 0}, true},
    {"one_channel_visible", {64, 64, 62}, true},
    {"whitened", {-64, -64, -64}, true},
    {"faded_out", {64, 64, 64}, false},
    {"at_63_is_not_visible", {63, 63, 63}, false},
};

class FadeWrap : public PaletteFilesTest, public testing::WithParamInterface<FadeWrapCase> {};

TEST_P(FadeWrap, Install) {
  const FadeWrapCase& c = GetParam();
  now_dacout_r = dacout_r = c.targets[0];
  now_dacout_g = dacout_g = c.targets[1];
  now_dacout_b = dacout_b = c.targets[2];
  dacout_speed = 3;
  Palette p = ramp(3);
  install_palette(p.data());
  EXPECT_EQ(current(), p);
  EXPECT_EQ(palcrc, palette_crc(p.data()));
  EXPECT_EQ(hacer_fade, 0);
  if (c.want_fade) {
    EXPECT_EQ((std::array<int32_t, 4>{dacout_r, dacout_g, dacout_b, dacout_speed}),
              (std::array<int32_t, 4>{0, 0, 0, 8}));
    EXPECT_EQ(mem[w::fading], 1);
  } else {
    EXPECT_EQ((std::array<int32_t, 4>{dacout_r, dacout_g, dacout_b, dacout_speed}),
              (std::array<int32_t, 4>{c.targets[0], c.targets[1], c.targets[2], 3}));
    EXPECT_EQ(mem[w::fading], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(PaletteFiles, FadeWrap, testing::ValuesIn(kFadeWraps), ByName());

// ---- Remapping ------------------------------------------------------------------

// A file palette whose colour 0 is white and colour 1 black: under forcing
// colour 0 stays 0 although white is elsewhere in the shown palette.
Palette file_with_white_zero() {
  Palette p = ramp(11);
  p[0] = p[1] = p[2] = 63;
  p[3] = p[4] = p[5] = 0;
  return p;
}

struct RemapCase {
  std::string name;
  int32_t forcing;
  bool give_table;
  bool same_palette;
  bool want_changed;
};

const RemapCase kRemaps[] = {
    {"forcing_off_other_palette", 0, false, false, false},
    {"forcing_off_with_table", 0, true, false, false},
    {"forcing_on_other_palette", 1, false, false, true},
    {"forcing_on_with_table", 1, true, false, true},
    {"forcing_on_same_palette", 1, false, true, false},
};

class Remap : public PaletteFilesTest, public testing::WithParamInterface<RemapCase> {};

TEST_P(Remap, Pixels) {
  const RemapCase& c = GetParam();
  paleta_cargada = 1;
  Palette file = c.same_palette ? current() : file_with_white_zero();
  uint8_t table[256];
  bool built = palette_step(file.data(), table);
  ASSERT_EQ(built, !c.same_palette);
  adaptar_paleta = c.forcing;

  std::vector<uint8_t> pixels;
  for (int v = 0; v < 256; v++) pixels.push_back(uint8_t(v));
  std::vector<uint8_t> out = pixels;
  adaptar(out.data(), int64_t(out.size()), file.data(), c.give_table ? table : nullptr);
  if (!c.want_changed) {
    EXPECT_EQ(out, pixels);
    return;
  }
  EXPECT_EQ(out[0], 0) << "colour 0 stays 0";
  EXPECT_EQ(out[1], find_color(0, 0, 0));
  EXPECT_EQ(out[1], 240) << "black of the default palette other than 0";
  for (int v = 1; v < 256; v++)
    ASSERT_EQ(out[v], find_color(file[3 * v], file[3 * v + 1], file[3 * v + 2])) << v;
}

INSTANTIATE_TEST_SUITE_P(PaletteFiles, Remap, testing::ValuesIn(kRemaps), ByName());

TEST_F(PaletteFilesTest, RemapCountsOnlyTheGivenPixels) {
  adaptar_paleta = 1;
  uint8_t table[256];
  for (int i = 0; i < 256; i++) table[i] = uint8_t(255 - i);
  std::vector<uint8_t> px = {1, 2, 3, 4};
  adaptar(px.data(), 2, nullptr, table);
  EXPECT_EQ(px, (std::vector<uint8_t>{254, 253, 3, 4}));
  adaptar(px.data(), 0, nullptr, table);
  adaptar(px.data(), -5, nullptr, table);
  EXPECT_EQ(px, (std::vector<uint8_t>{254, 253, 3, 4}));
}

// A palette changed with set_color after the install does not stand for the
// installed one: a file made for the installed palette needs no remap.
TEST_F(PaletteFilesTest, EqualityFollowsTheInstalledPaletteNotLaterColourChanges) {
  Palette p = ramp(2);
  install_palette(p.data());
  paleta[30] ^= 1;  // as set_color would
  EXPECT_TRUE(same_as_installed(p.data()));
  Palette changed = current();
  EXPECT_FALSE(same_as_installed(changed.data()));
}

TEST_F(PaletteFilesTest, ResetClearsTheFlags) {
  paleta_cargada = adaptar_paleta = 1;
  pcxdac[5] = 9;
  palette_files_reset();
  EXPECT_EQ(paleta_cargada, 0);
  EXPECT_EQ(adaptar_paleta, 0);
  EXPECT_EQ(pcxdac[5], 0);
}

}  // namespace
}  // namespace qor
