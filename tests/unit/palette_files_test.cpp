// Palette adaptation: adopting a file's palette, the fade around installing
// it, remapping pixels under forcing, and the checksum.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "process_runner.h"
#include "resources/fingerprint.h"
#include "resources/graphics.h"
#include "resources/lookup.h"
#include "resources/pack_format.h"
#include "resources/palette_files.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/runtime.h"
#include "core/termination.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace qor {
namespace {

using Palette = std::array<uint8_t, 768>;

using qortest::Call;

// Names each instance of a parameterised suite after its case's name field, so the names in each
// table must be distinct and made only of letters, digits and underscores, as gtest requires.
struct ByName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

// A palette of grey ramps shifted by `seed`, every component 0..63.
Palette ramp(int seed) {
  Palette p;
  // Each component is its colour index plus seed times 1, 2 or 3 for red, green and blue, kept to
  // six bits; with seed 5, colour 0 is (5, 10, 15) and colour 1 is (6, 11, 16).
  for (int i = 0; i < 768; i++) p[i] = uint8_t((i / 3 + seed * (1 + i % 3)) & 63);
  return p;
}

// A copy of system_dac that a test may change without touching the default palette itself.
Palette system_palette() {
  Palette p;
  std::memcpy(p.data(), system_dac, 768);
  return p;
}

// A copy of paleta taken now; the tests compare such copies before and after a call to tell
// whether a palette was installed.
Palette current() {
  Palette p;
  std::memcpy(p.data(), paleta, 768);
  return p;
}

class PaletteFilesTest : public testing::Test {
 protected:
  // Each test starts from a reset runtime whose exits throw instead of ending the process. The
  // arena holds 4000 words plus kExtraWords, and the first 4000 are program memory. The
  // transparency tables are allocated before nueva_paleta runs below.
  void SetUp() override {
    runtime_reset();
    set_exit_hook(qortest::throw_on_exit);
    ASSERT_TRUE(arena_create(4000 + kExtraWords));
    imem_max = 4000;
    ASSERT_TRUE(alloc_transparency_tables());
    // The state after start-up: the default palette shown, no fade pending.
    std::memcpy(paleta, system_dac, 768);
    // Makes the default palette the installed one, so palcrc holds its checksum.
    nueva_paleta();
    // Level 0 on every channel, for both the current and the target levels, shows the colours
    // unchanged, so the screen counts as visible and steady.
    now_dacout_r = now_dacout_g = now_dacout_b = 0;
    dacout_r = dacout_g = dacout_b = 0;
    mem[w::fading] = 0;
  }
  // Resets again so that no global set by one test reaches the next.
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
  // The checksum adds each byte to a running sum and shifts the sum left one bit, so the last byte
  // is shifted once: a 1 there gives 2.
  zero[767] = 1;
  EXPECT_EQ(palette_crc(zero.data()), 2);
  // Byte 737 is shifted 31 times, which puts its 1 in the top bit: 0x80000000, plus the 2 from
  // byte 767.
  zero[737] = 1;
  EXPECT_EQ(palette_crc(zero.data()), int32_t(0x80000002u));
}

// Two palettes that differ only before their last 31 bytes share the checksum
// but are different palettes: a graphic made for one is remapped to the other.
TEST_F(PaletteFilesTest, PalettesWithTheSameChecksumAreStillTold) {
  Palette file = system_palette();
  // Bytes 3..47 all come before index 737, so each is shifted left 32 times or more and drops out
  // of the 32-bit checksum. The inverted palette therefore keeps palcrc although its colours
  // differ.
  for (int i = 3; i < 48; i++) file[i] = uint8_t(63 - file[i]);  // colours 1..15 inverted
  ASSERT_EQ(palette_crc(file.data()), palcrc) << "the fixture must share the checksum";
  ASSERT_NE(file, current());

  // With a palette already adopted, the file is treated as a later one and asks for a remap. With
  // forcing on, adaptar changes pixels at all, as the Remap cases show.
  paleta_cargada = 1;
  adaptar_paleta = 1;
  uint8_t remap[256];
  // palette_step compares the palettes themselves, so equal checksums still give a remap.
  EXPECT_TRUE(palette_step(file.data(), remap));
  std::vector<uint8_t> pixels = {0, 1, 2, 15, 16};
  std::vector<uint8_t> want;
  // The expected remap: pixel 0 stays 0, and any other pixel becomes the shown colour nearest to
  // its colour in the file, as find_color picks it.
  for (uint8_t v : pixels) want.push_back(v ? find_color(file[3 * v], file[3 * v + 1], file[3 * v + 2]) : 0);
  ASSERT_NE(want, pixels) << "inverting the greys must move some of them";

  std::vector<uint8_t> by_table = pixels;
  // Passing the table from palette_step must give the same pixels as passing nullptr, where
  // adaptar works from the file palette alone.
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

// Only the first file, with paleta_cargada 0, can install its palette. A later file with another
// palette leaves the shown one and asks for a remap instead. A file equal to the shown palette
// neither installs nor remaps.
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
  // Every case leaves paleta_cargada at 1, including a first file that changed nothing.
  EXPECT_EQ(paleta_cargada, 1);
  EXPECT_EQ(current(), c.want_installed ? file : before);
  // Holds in every case: either the file was installed, or the default palette installed in SetUp
  // is still the shown one.
  EXPECT_EQ(palcrc, palette_crc(paleta)) << "the shown palette was installed";
  EXPECT_EQ(mem[w::fading], c.want_installed ? 1 : 0) << "only an install fades";
  if (c.want_remap) {
    // Colour 0 maps to itself, and every other colour maps to the shown colour nearest to the
    // file's colour.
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
  // The first file returns false yet marks a palette as adopted, so the next, different file is
  // remapped onto the shown palette rather than installed.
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

// A fade is asked for when any target channel is below 63, the whitened -64 included. Targets of
// 63 or 64 on all three channels count as a screen that shows nothing.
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
  // Current and target levels are equal, so the screen is steady at the case's levels when the
  // install comes.
  now_dacout_r = dacout_r = c.targets[0];
  now_dacout_g = dacout_g = c.targets[1];
  now_dacout_b = dacout_b = c.targets[2];
  // Speed 3 differs from the 8 that a fade sets, so the expectations below tell whether the fade
  // branch changed it.
  dacout_speed = 3;
  Palette p = ramp(3);
  install_palette(p.data());
  EXPECT_EQ(current(), p);
  EXPECT_EQ(palcrc, palette_crc(p.data()));
  // hacer_fade is cleared in both branches.
  EXPECT_EQ(hacer_fade, 0);
  if (c.want_fade) {
    // A fade brings the targets back to level 0 at speed 8 and raises the fading word; with no
    // fade, the levels and speed stay as set above.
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
  // Colour 0 becomes white and colour 1 black; the rest of ramp(11) stays.
  p[0] = p[1] = p[2] = 63;
  p[3] = p[4] = p[5] = 0;
  return p;
}

// One row per remap case: forcing is written to adaptar_paleta, give_table chooses between
// palette_step's table and nullptr, and same_palette makes the file equal to the shown palette.
struct RemapCase {
  std::string name;
  int32_t forcing;
  bool give_table;
  bool same_palette;
  bool want_changed;
};

// Pixels change only with forcing on and a file palette other than the shown one, whether or not
// the table is given.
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
  // With a palette already adopted, the file is not installed, so palette_step fills the table
  // whenever the palettes differ.
  paleta_cargada = 1;
  Palette file = c.same_palette ? current() : file_with_white_zero();
  uint8_t table[256];
  bool built = palette_step(file.data(), table);
  ASSERT_EQ(built, !c.same_palette);
  adaptar_paleta = c.forcing;

  std::vector<uint8_t> pixels;
  // Every byte value appears once, so the whole mapping is checked.
  for (int v = 0; v < 256; v++) pixels.push_back(uint8_t(v));
  std::vector<uint8_t> out = pixels;
  adaptar(out.data(), int64_t(out.size()), file.data(), c.give_table ? table : nullptr);
  if (!c.want_changed) {
    EXPECT_EQ(out, pixels);
    return;
  }
  // File colour 0 is white and white exists in the shown palette, yet pixel 0 is not moved.
  EXPECT_EQ(out[0], 0) << "colour 0 stays 0";
  EXPECT_EQ(out[1], find_color(0, 0, 0));
  // In the default palette, black is colour 240, since the search never returns colour 0 (see
  // find_color's cases).
  EXPECT_EQ(out[1], 240) << "black of the default palette other than 0";
  for (int v = 1; v < 256; v++)
    ASSERT_EQ(out[v], find_color(file[3 * v], file[3 * v + 1], file[3 * v + 2])) << v;
}

INSTANTIATE_TEST_SUITE_P(PaletteFiles, Remap, testing::ValuesIn(kRemaps), ByName());

TEST_F(PaletteFilesTest, RemapCountsOnlyTheGivenPixels) {
  adaptar_paleta = 1;
  uint8_t table[256];
  // A reversing table: value v becomes 255 - v.
  for (int i = 0; i < 256; i++) table[i] = uint8_t(255 - i);
  std::vector<uint8_t> px = {1, 2, 3, 4};
  // A count of 2 touches only the first two pixels: 1 becomes 254 and 2 becomes 253. The file
  // palette may be nullptr here because the table is given.
  adaptar(px.data(), 2, nullptr, table);
  EXPECT_EQ(px, (std::vector<uint8_t>{254, 253, 3, 4}));
  // A count of 0 or below changes nothing.
  adaptar(px.data(), 0, nullptr, table);
  adaptar(px.data(), -5, nullptr, table);
  EXPECT_EQ(px, (std::vector<uint8_t>{254, 253, 3, 4}));
}

// A palette changed with set_color after the install does not stand for the
// installed one: a file made for the installed palette needs no remap.
TEST_F(PaletteFilesTest, EqualityFollowsTheInstalledPaletteNotLaterColourChanges) {
  Palette p = ramp(2);
  install_palette(p.data());
  // Flips the low bit of colour 10's red component in the shown palette only.
  paleta[30] ^= 1;  // as set_color would
  // The comparison is with the palette as it was installed, not with paleta as it stands now.
  EXPECT_TRUE(same_as_installed(p.data()));
  Palette changed = current();
  EXPECT_FALSE(same_as_installed(changed.data()));
}

// palette_files_reset also zeroes pcxdac, checked here through one byte.
TEST_F(PaletteFilesTest, ResetClearsTheFlags) {
  paleta_cargada = adaptar_paleta = 1;
  pcxdac[5] = 9;
  palette_files_reset();
  EXPECT_EQ(paleta_cargada, 0);
  EXPECT_EQ(adaptar_paleta, 0);
  EXPECT_EQ(pcxdac[5], 0);
}

// ---- load_pal and force_pal ---------------------------------------------------------

// Files of each kind, their palette where the kind places it.
std::vector<uint8_t> with_magic(const uint8_t (&magic)[7], size_t at, const Palette& p, size_t size) {
  // Every byte not written is 0x55. The seven-byte magic is followed by a zero byte, and the
  // palette goes at `at`. The size must therefore be at least at + 768: 776 for a PAL at 8, 816
  // for a MAP at 48.
  std::vector<uint8_t> f(size, 0x55);
  std::memcpy(f.data(), magic, 7);
  f[7] = 0;
  std::memcpy(f.data() + at, p.data(), 768);
  return f;
}

// A PCX: header, `body` bytes that look like anything, then 12 and the
// palette in 8-bit components.
std::vector<uint8_t> pcx_file(const Palette& p, size_t body) {
  std::vector<uint8_t> f(128, 0);
  // Only these header bytes are set; the error case cut to 65 bytes ends just before f[65].
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8, f[65] = 1;
  // Body bytes run 3, 10, 17 and onward, wrapping at 256.
  for (size_t i = 0; i < body; i++) f.push_back(uint8_t(i * 7 + 3));
  f.push_back(12);
  // Each 6-bit component v is stored as v * 4 plus its own low two bits, so the loader has to drop
  // the low two bits: 63 is stored as 255 and 5 as 21, and they read back as 63 and 5. The whole
  // file is 128 + body + 1 + 768 bytes.
  for (uint8_t v : p) f.push_back(uint8_t(v * 4 + (v & 3)));  // low bits are dropped
  return f;
}

class LoadPalTest : public PaletteFilesTest {
 protected:
  void SetUp() override {
    PaletteFilesTest::SetUp();
    // Gives the first nine words of mem fixed values; the pack tests take program_fingerprint of
    // mem.
    for (int i = 0; i < 9; i++) mem[i] = 500 + 11 * i;
    // Each test gets a new ScratchDir, dropped in TearDown before the runtime is reset.
    dir_ = std::make_unique<qortest::ScratchDir>();
  }
  void TearDown() override {
    dir_.reset();
    PaletteFilesTest::TearDown();
  }

  static int32_t name(const std::string& s) {
    // Writes the NUL-ended name at word 3000 (byte 4 * 3000 of memb), clearing 256 bytes first. It
    // returns the word index, which the built-ins take as their argument; word 3000 lies below
    // imem_max 4000.
    constexpr int32_t kWord = 3000;
    std::memset(memb + 4 * kWord, 0, 256);
    std::memcpy(memb + 4 * kWord, s.c_str(), s.size() + 1);
    return kWord;
  }

  static Call call(int32_t (*fn)(int32_t*), int32_t arg) {
    // The flags are captured at entry. The second lambda puts adaptar_paleta and paleta_cargada
    // back to those values, and both lambdas go to qortest::call_twice.
    const int32_t forcing = adaptar_paleta, cargada = paleta_cargada;
    return qortest::call_twice(
        [&] {
          // The built-in reads its one argument from an array of words.
          int32_t a[1] = {arg};
          return fn(a);
        },
        [&] {
          adaptar_paleta = forcing;
          paleta_cargada = cargada;
        });
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
};

struct KindCase {
  std::string name;
  // Builds a whole file of this kind holding the given palette.
  std::vector<uint8_t> (*file)(const Palette&);
};

const KindCase kKinds[] = {
    {"pal", [](const Palette& p) { return with_magic(kPalMagic, 8, p, 1352); }},
    {"fpg", [](const Palette& p) { return with_magic(kFpgMagic, 8, p, 5000); }},
    {"fnt", [](const Palette& p) { return with_magic(kFntMagic, 8, p, 1400); }},
    {"map", [](const Palette& p) { return with_magic(kMapMagic, 48, p, 816); }},
    {"pal_just_long_enough", [](const Palette& p) { return with_magic(kPalMagic, 8, p, 776); }},
    {"pcx", [](const Palette& p) { return pcx_file(p, 3000); }},
    {"pcx_small", [](const Palette& p) { return pcx_file(p, 10); }},
    // The palette of the first 1352 bytes looks like a PAL's; only the end counts.
    {"pcx_with_decoy", [](const Palette& p) {
       std::vector<uint8_t> f = pcx_file(p, 2000);
       Palette decoy = ramp(40);
       // The decoy sits at byte 300, inside the body that begins at 128; the loader must still
       // take the palette that follows the 12 at the end.
       std::memcpy(f.data() + 300, decoy.data(), 768);
       return f;
     }},
};

class LoadPalKinds : public LoadPalTest, public testing::WithParamInterface<KindCase> {};

TEST_P(LoadPalKinds, InstallsThePalette) {
  Palette p = ramp(13);
  qortest::write_file("colours.dat", GetParam().file(p));
  // A file on disk whose palette differs from the shown one, loaded with nothing adopted yet, is
  // installed and reported with result 1.
  Call c = call(bi_load_pal, name("colours.dat"));
  EXPECT_EQ(c.error, 0);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(current(), p);
  EXPECT_EQ(paleta_cargada, 1);
  EXPECT_EQ(mem[w::fading], 1) << "a visible screen fades to the new palette";
}

TEST_P(LoadPalKinds, FromThePackFile) {
  Palette p = ramp(21);
  std::vector<uint8_t> img;
  std::string err;
  uint32_t fp = program_fingerprint(mem);
  // The pack is keyed with this program's fingerprint in all three places; the disk file of the
  // same name holds another palette.
  ASSERT_TRUE(pack::build({fp, fp, fp}, {{"COLOURS.DAT", GetParam().file(p)}}, img, err)) << err;
  qortest::write_file("game.dat", img);
  qortest::write_file("colours.dat", GetParam().file(ramp(1)));  // the pack entry wins
  // busca_packfile prints while it searches; the capture keeps that out of the test's output.
  testing::internal::CaptureStdout();
  busca_packfile();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(npackfiles, 1);
  // The name is given with a directory and in lower case, and it still finds the pack entry
  // COLOURS.DAT.
  Call c = call(bi_load_pal, name("sub\\colours.dat"));
  EXPECT_EQ(c.error, 0);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(current(), p);
}

INSTANTIATE_TEST_SUITE_P(PaletteFiles, LoadPalKinds, testing::ValuesIn(kKinds), ByName());

struct LoadPalErrorCase {
  std::string name;
  std::vector<uint8_t> file;  // written as "bad.dat" unless no_file
  bool no_file;
  int want_error;
};

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> cut(std::vector<uint8_t> f, size_t size) {
  f.resize(size);
  return f;
}

// Each kind one byte shorter than the palette it places.
const LoadPalErrorCase kLoadPalErrors[] = {
    {"missing", {}, true, 102},
    {"empty_file", {}, false, 103},
    {"text", text("just some words, no palette here"), false, 103},
    {"pack_magic", with_magic(kPackMagic, 8, ramp(2), 2000), false, 103},
    {"pal_cut_short", cut(with_magic(kPalMagic, 8, ramp(2), 776), 775), false, 103},
    {"fpg_cut_short", cut(with_magic(kFpgMagic, 8, ramp(2), 776), 775), false, 103},
    {"map_cut_short", cut(with_magic(kMapMagic, 48, ramp(2), 816), 815), false, 103},
    {"pal_header_only", cut(with_magic(kPalMagic, 8, ramp(2), 776), 7), false, 103},
    {"pcx_shorter_than_a_palette", cut(pcx_file(ramp(2), 0), 767), false, 103},
    {"pcx_header_cut_before_planes", cut(pcx_file(ramp(2), 0), 65), false, 103},
};

class LoadPalErrors : public LoadPalTest, public testing::WithParamInterface<LoadPalErrorCase> {};

TEST_P(LoadPalErrors, LeavesThePalette) {
  const LoadPalErrorCase& c = GetParam();
  // The case "missing" writes no file.
  if (!c.no_file) qortest::write_file("bad.dat", c.file);
  Palette before = current();
  Call r = call(bi_load_pal, name("bad.dat"));
  EXPECT_EQ(r.error, c.want_error);
  // Every failure returns 0 and leaves the shown palette. paleta_cargada stays 0, so a failed load
  // does not count as the first file.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(current(), before);
  EXPECT_EQ(paleta_cargada, 0);
}

INSTANTIATE_TEST_SUITE_P(PaletteFiles, LoadPalErrors, testing::ValuesIn(kLoadPalErrors), ByName());

// A damaged entry reads as no memory; an entry of no bytes as a bad size.
TEST_F(LoadPalTest, PackEntryErrors) {
  uint32_t fp = program_fingerprint(mem);
  std::vector<uint8_t> img;
  std::string err;
  ASSERT_TRUE(pack::build({fp, fp, fp},
                          {{"EMPTY.PAL", {}}, {"BROKEN.PAL", with_magic(kPalMagic, 8, ramp(3), 1352)}},
                          img, err))
      << err;
  // The record at byte 24 + 28 is read as BROKEN.PAL's, the second entry listed.
  PackEntry broken = pack::decode_entry(img.data() + 24 + 28);
  // Every packed byte from the third on is XORed with 0xA5, so the entry's data no longer unpacks;
  // the first two bytes are kept.
  for (int32_t i = 2; i < broken.packed; i++) img[size_t(broken.offset + i)] ^= 0xA5;
  qortest::write_file("game.dat", img);
  testing::internal::CaptureStdout();
  busca_packfile();
  testing::internal::GetCapturedStdout();
  // Both entries are found, although one is empty and the other damaged.
  ASSERT_EQ(npackfiles, 2);
  Palette before = current();
  for (auto [file, want] : {std::pair{"broken.pal", 100}, std::pair{"empty.pal", 200}}) {
    Call r = call(bi_load_pal, name(file));
    EXPECT_EQ(r.error, want) << file;
    EXPECT_EQ(r.result, 0) << file;
    EXPECT_EQ(current(), before) << file;
  }
}

// Loading a palette equal to the shown one returns 1 and counts as the first file, yet raises no
// fade.
TEST_F(LoadPalTest, ThePaletteAlreadyShownIsNotInstalledAgain) {
  qortest::write_file("same.pal", with_magic(kPalMagic, 8, current(), 1352));
  Call c = call(bi_load_pal, name("same.pal"));
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(paleta_cargada, 1);
  EXPECT_EQ(mem[w::fading], 0) << "no fade for the same palette";
}

TEST_F(LoadPalTest, ForcePal) {
  Palette forced = ramp(17);
  qortest::write_file("forced.pal", with_magic(kPalMagic, 8, forced, 1352));
  qortest::write_file("other.pal", with_magic(kPalMagic, 8, ramp(4), 1352));

  // Off when already off: nothing loaded, result 0.
  Palette before = current();
  Call off = call(bi_force_pal, 0);
  EXPECT_EQ(off.error, 0);
  EXPECT_EQ(off.result, 0);
  EXPECT_EQ(current(), before);
  EXPECT_EQ(paleta_cargada, 0);

  // Forcing loads the file's palette, installs it and turns adaptar_paleta on.
  Call on = call(bi_force_pal, name("forced.pal"));
  EXPECT_EQ(on.result, 1);
  EXPECT_EQ(adaptar_paleta, 1);
  EXPECT_EQ(current(), forced);

  // While forcing is on, load_pal is refused with error 183 and the forced palette stays.
  Call refused = call(bi_load_pal, name("other.pal"));
  EXPECT_EQ(refused.error, 183);
  EXPECT_EQ(refused.result, 0);
  EXPECT_EQ(current(), forced);

  // Loaders keep the forced palette and remap to it.
  uint8_t remap[256];
  Palette file = ramp(30);
  EXPECT_TRUE(palette_step(file.data(), remap));
  EXPECT_EQ(current(), forced);

  // Forcing again with another file replaces the forced palette.
  Call again = call(bi_force_pal, name("other.pal"));
  EXPECT_EQ(again.result, 1);
  EXPECT_EQ(adaptar_paleta, 1);
  EXPECT_EQ(current(), ramp(4));

  // A failed force leaves forcing off.
  Call missing = call(bi_force_pal, name("nowhere.pal"));
  // A missing file gives the same error 102 as it does for load_pal.
  EXPECT_EQ(missing.error, 102);
  EXPECT_EQ(missing.result, 0);
  EXPECT_EQ(adaptar_paleta, 0);

  EXPECT_EQ(call(bi_force_pal, 0).result, 0);
  EXPECT_EQ(adaptar_paleta, 0);
  EXPECT_EQ(current(), ramp(4)) << "turning forcing off keeps the palette";
  // With forcing off, load_pal installs a file's palette again.
  EXPECT_EQ(call(bi_load_pal, name("forced.pal")).result, 1);
  EXPECT_EQ(current(), forced);
}

}  // namespace
}  // namespace qor
