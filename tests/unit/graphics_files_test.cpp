// MAP and PCX files through load_map, the palette step of the loaders, and
// load_screen.
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "graphics_fixture.h"
#include "resources/fingerprint.h"
#include "resources/lookup.h"
#include "resources/pack_format.h"

namespace qor::gfxtest {
namespace {

using qortest::gfx::Bytes;
using qortest::gfx::fpg;
using qortest::gfx::graph;
using qortest::gfx::map_file;
using qortest::gfx::pcx;
using qortest::gfx::put16;
using qortest::gfx::put32;

class GraphicsFiles : public GraphicsTest {};

// Each file load_map takes becomes its own map in file 0, with codes handed out from 1000 up.
// a.map gets 1000 and b.map 1001. Point 1 keeps its negative x, and the centre comes from point 0,
// (2, 1).
TEST_F(GraphicsFiles, MapFileBecomesASeparateMap) {
  Bytes pixels = {1, 2, 3, 4, 5, 6};
  write("a.map", map_file(3, 2, {{2, 1}, {-1, 7}}, pixels));
  write("b.map", map_file(2, 1, {}, {8, 9}));
  Call r = load_map("a.map");
  ASSERT_EQ(r.error, 0) << r.out;
  EXPECT_EQ(r.result, 1000);
  EXPECT_EQ(load_map("b.map").result, 1001);
  uint8_t* m = map_find(0, 1000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(map_width(m), 3);
  EXPECT_EQ(map_height(m), 2);
  ASSERT_EQ(map_points(m), 2);
  int16_t x, y;
  map_point(m, 1, x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(pixels_of(m), pixels);
  int32_t cx, cy;
  map_centre(m, cx, cy);
  EXPECT_EQ(cx, 2);
  EXPECT_EQ(cy, 1);
  uint8_t* b = map_find(0, 1001);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(map_points(b), 0);
  EXPECT_EQ(pixels_of(b), Bytes({8, 9}));
}

TEST_F(GraphicsFiles, PcxBecomesASeparateMapWithItsPalette) {
  Bytes pixels = {1, 1, 1, 200, 0, 63, 64, 255, 7, 7, 7, 7};
  Bytes pal = qortest::gfx::ramp_palette();
  // With pad 1 and pad value 99, each encoded line holds 5 bytes and the header says 5 bytes per
  // line. Values 200 and 255 are at or above 192, so they must go out as run tokens. The palette
  // is written times 4.
  write("p.pcx", pcx(4, 3, pixels, 1, pal, 99));
  Call r = load_map("p.pcx");
  ASSERT_EQ(r.error, 0) << r.out;
  ASSERT_EQ(r.result, 1000);
  uint8_t* m = map_find(0, 1000);
  EXPECT_EQ(map_width(m), 4);
  EXPECT_EQ(map_height(m), 3);
  EXPECT_EQ(map_points(m), 0);
  EXPECT_EQ(pixels_of(m), pixels) << "the padding byte of every line is dropped";
  EXPECT_EQ(0, std::memcmp(pcxdac, pal.data(), 768)) << "8-bit components back to 0..63";
}

// A file load_map cannot take: its error, and nothing changed.
TEST_F(GraphicsFiles, FilesRefusedByLoadMap) {
  // A MAP header is 1394 bytes, and the point count sits in its last two bytes, so 1393 bytes cuts
  // into the header.
  Bytes short_map = map_file(2, 2, {});
  short_map.resize(1393);
  Bytes points_past_end = map_file(1, 1, {{0, 0}});
  // The file claims 200 points but holds the 4 bytes of only one.
  put16(points_past_end, 1392, 200);
  Bytes pixels_short = map_file(5, 4, {});
  // A 5 x 4 map needs 20 pixel bytes, and this file has 19.
  pixels_short.pop_back();
  Bytes huge_map = map_file(1, 1, {});
  // The header claims 65535 x 65535 pixels, about 4.3e9 bytes, while the file holds one.
  put16(huge_map, 8, 65535);
  put16(huge_map, 10, 65535);
  Bytes good_pcx = pcx(3, 2, {1, 2, 3, 4, 5, 6});
  auto pcx_with = [&](size_t at, int32_t v16) {
    Bytes b = good_pcx;
    put16(b, at, v16);
    return b;
  };
  auto pcx_byte = [&](size_t at, uint8_t v) {
    Bytes b = good_pcx;
    b[at] = v;
    return b;
  };
  Bytes pcx_no_palette = good_pcx;
  // The 12 marker stays after the data, and the 768 palette bytes after it are gone.
  pcx_no_palette.resize(pcx_no_palette.size() - 768);
  Bytes pcx_short_palette = good_pcx;
  pcx_short_palette.pop_back();
  Bytes pcx_truncated_data = good_pcx;
  // 130 bytes is the 128-byte header and just two bytes of the six single-byte tokens.
  pcx_truncated_data.resize(130);
  Bytes pcx_header_only = good_pcx;
  pcx_header_only.resize(128);
  // Width and height come out as 32768 each (maximum 32767 minus minimum 0, plus 1), far beyond
  // the few data bytes present.
  Bytes pcx_huge = pcx_with(8, 32767);
  put16(pcx_huge, 10, 32767);
  put16(pcx_huge, 66, 32767);

  struct Case {
    const char* name;
    Bytes bytes;  // empty with `missing`: no file
    int want;
    bool missing = false;
  };
  const Case cases[] = {
      {"missing", {}, 143, true},
      {"empty file", {}, 144},
      {"text", Bytes({'h', 'e', 'l', 'l', 'o'}), 144},
      {"map shorter than its header", short_map, 144},
      {"map points past the end", points_past_end, 144},
      {"map one pixel short", pixels_short, 144},
      {"map of 65535 x 65535 in a small file", huge_map, 144},
      {"pcx encoding 0", pcx_byte(2, 0), 144},
      {"pcx 4 bits", pcx_byte(3, 4), 144},
      {"pcx 3 planes", pcx_byte(65, 3), 144},
      {"pcx width 0", pcx_with(8, -1), 144},
      {"pcx height 0", pcx_with(10, -1), 144},
      {"pcx x max below x min", pcx_with(4, 5), 144},
      {"pcx without palette", pcx_no_palette, 144},
      {"pcx palette one byte short", pcx_short_palette, 144},
      {"pcx data cut short", pcx_truncated_data, 144},
      {"pcx header only", pcx_header_only, 144},
      {"pcx of 32767 x 32767 in a small file", pcx_huge, 144},
  };
  // Each case removes x.map first, so the missing case finds no file. After the refused load, the
  // wanted error goes into omitidos, so the second load is ignored and returns 0. Resetting
  // nomitidos keeps the ignored error from reaching the next case. Checking that paleta_cargada
  // stays 0 shows a refused file never reaches the palette step.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("x.map");
    if (!c.missing) write("x.map", c.bytes);
    Call r = load_map("x.map");
    EXPECT_EQ(r.error, c.want) << r.out;
    EXPECT_TRUE(table_untouched());
    EXPECT_EQ(paleta_cargada, 0);
    omitidos[nomitidos++] = c.want;
    r = load_map("x.map");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.result, 0) << "an ignored error leaves 0";
    EXPECT_TRUE(table_untouched());
    nomitidos = 0;
  }
}

// Lines shorter than the width (of length 0 or below too) are no reason to
// refuse a PCX: the run that ends a line grows by the difference (the
// decoding cases are in pcx_test.cpp).
TEST_F(GraphicsFiles, PcxWithShortLinesLoads) {
  const Bytes good = pcx(3, 2, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* name;
    int32_t bpl;
    Bytes want;
  };
  const Case cases[] = {
      // 2 and 4 end the lines and grow by one; 5 crosses the end: nothing.
      {"one byte short", 2, {1, 2, 2, 3, 4, 4}},
      // The first token crosses the end at once.
      {"length 0", 0, {0, 0, 0, 0, 0, 0}},
      // The end is at -6: the first token is 7 past it, and 1 - 7 is 250
      // modulo 256, cut to the map.
      {"negative length", -3, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    // Offset 66 is the bytes-per-line field. The pixel data pcx wrote for 3 bytes per line is left
    // as it was.
    put16(b, 66, c.bpl);
    write("x.map", b);
    Call r = load_map("x.map");
    EXPECT_EQ(r.error, 0) << r.out;
    ASSERT_GE(r.result, 1000);
    const uint8_t* m = map_find(0, r.result);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(map_width(m), 3);
    ASSERT_EQ(map_height(m), 2);
    // Only the 3 x 2 = 6 pixels of the map are compared.
    EXPECT_EQ(Bytes(map_pixels(m), map_pixels(m) + 6), c.want);
  }
}

// The first graphic file loaded decides the palette; later ones keep their
// pixels unless forcing is on, and then colour 0 stays 0.
TEST_F(GraphicsFiles, PaletteOfTheFirstFileAndForcing) {
  Bytes ramp = qortest::gfx::ramp_palette();
  Bytes other(768);
  // Each component stays within 0..63, so `other` is a valid 6-bit palette that differs from the
  // ramp.
  for (int i = 0; i < 768; i++) other[size_t(i)] = uint8_t((i * 7) % 64);
  Bytes pixels = {0, 1, 17, 200, 255, 64};
  struct Format {
    const char* name;
    std::function<Bytes(const Bytes& pal)> make;
    bool fpg;
  };
  const Format formats[] = {
      {"fpg", [&](const Bytes& pal) {
         qortest::gfx::Graph gr = qortest::gfx::graph(1, 3, 2);
         gr.pixels = pixels;
         return qortest::gfx::fpg({gr}, pal);
       }, true},
      {"map", [&](const Bytes& pal) { return map_file(3, 2, {}, pixels, pal); }, false},
      {"pcx", [&](const Bytes& pal) { return pcx(3, 2, pixels, 1, pal); }, false},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    // Each format starts from a fresh fixture, so no palette has been loaded yet and forcing is
    // off.
    TearDown();
    SetUp();
    write("first", f.make(ramp));
    write("second", f.make(other));
    auto load = [&](const char* file) -> uint8_t* {
      // An FPG load returns a file number whose graph has code 1. A MAP or PCX load returns a map
      // code in file 0.
      Call r = f.fpg ? load_fpg(file) : load_map(file);
      EXPECT_EQ(r.error, 0) << r.out;
      return f.fpg ? map_find(r.result, 1) : map_find(0, r.result);
    };
    uint8_t* first = load("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(paleta_cargada, 1);
    EXPECT_EQ(0, std::memcmp(paleta, ramp.data(), 768)) << "adopted";
    EXPECT_EQ(pixels_of(first), pixels);
    uint8_t* second = load("second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(0, std::memcmp(paleta, ramp.data(), 768)) << "the first palette stays";
    EXPECT_EQ(pixels_of(second), pixels) << "forcing off: pixels unchanged";
    // Forcing on: a later file whose palette differs has its pixels remapped.
    adaptar_paleta = 1;
    uint8_t* forced = load("second");
    ASSERT_NE(forced, nullptr);
    Bytes got = pixels_of(forced);
    for (size_t k = 0; k < pixels.size(); k++) {
      uint8_t v = pixels[k];
      // Colour 0 is kept. Each other pixel becomes the colour find_color gives for that pixel's
      // components in the second file's palette.
      uint8_t want = v == 0 ? 0 : find_color(other[3 * v], other[3 * v + 1], other[3 * v + 2]);
      EXPECT_EQ(got[k], want) << "pixel " << k << " of colour " << int(v);
    }
    uint8_t* same = load("first");
    EXPECT_EQ(pixels_of(same), pixels) << "forcing on, same palette: nothing to remap";
    adaptar_paleta = 0;
  }
}

TEST_F(GraphicsFiles, LoadScreenDrawsAtTheTopLeftAndReleasesTheMap) {
  // 330 x 3: wider than the screen, so the right edge is clipped.
  Bytes pixels(330 * 3);
  for (size_t k = 0; k < pixels.size(); k++) pixels[k] = uint8_t(k % 7);
  write("s.pcx", pcx(330, 3, pixels, 0));
  // Filling with 9 tells untouched bytes apart from drawn or cleared ones. The expected 0 outside
  // the image shows the whole screen is cleared before drawing.
  std::memset(copia2, 9, size_t(vga_an) * size_t(vga_al));
  // Region 0 spans x 2..300 and y 1..200, and the drawing is clipped to it. The 3-row image then
  // ends at y 3, and x stops before 300, short of the 330-pixel width.
  region[0] = {2, 300, 1, 200};
  // Taking code 1000 first makes the map load_screen builds use 1001, so its release can be
  // checked at 577 and 578.
  ASSERT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
  Call r = call(kLoadScreen, {name("s.pcx")});
  ASSERT_EQ(r.error, 0) << r.out;
  EXPECT_EQ(r.result, 0);
  for (int32_t y = 0; y < vga_al; y++)
    for (int32_t x = 0; x < vga_an; x++) {
      bool inside = x >= 2 && x < 300 && y >= 1 && y < 3;
      uint8_t want = inside ? pixels[size_t(y) * 330 + size_t(x)] : 0;
      ASSERT_EQ(copia2[y * vga_an + x], want) << x << ", " << y;
    }
  EXPECT_EQ(map_find(0, 1001), nullptr) << "the map is released again";
  EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1001) << "its code is free";
  EXPECT_EQ(0, std::memcmp(pcxdac, qortest::gfx::ramp_palette().data(), 768));
  EXPECT_EQ(paleta_cargada, 1) << "the palette step of the load applies";
}

TEST_F(GraphicsFiles, LoadScreenErrors) {
  std::memset(copia2, 9, size_t(vga_an) * size_t(vga_al));
  // 100 bytes of value 1 match neither format, so the load gives error 144 instead of 143.
  write("bad.map", Bytes(100, 1));
  struct Case {
    const char* file;
    int want;
  };
  for (const Case& c : {Case{"none.pcx", 143}, Case{"bad.map", 144}}) {
    Call r = call(kLoadScreen, {name(c.file)});
    EXPECT_EQ(r.error, c.want) << r.out;
    omitidos[nomitidos++] = c.want;
    r = call(kLoadScreen, {name(c.file)});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.result, 0);
    // Nothing is drawn, and the screen is not even cleared, when the load fails.
    EXPECT_EQ(copia2[0], 9) << "nothing drawn";
    EXPECT_TRUE(table_untouched());
  }
}

// With the game's pack file present, a load asks its directory once, whether
// the name is in the pack, only on the disk, or nowhere.
TEST_F(GraphicsFiles, EachLoadSearchesThePackFileOnce) {
  write("disk.fpg", fpg({graph(1)}));
  write("disk.map", map_file(1, 1, {}, {5}));
  Bytes packed;
  std::string err;
  // The pack holds the entry names in upper case; the cases below ask in lower case and still find
  // them.
  ASSERT_TRUE(pack::build({0, program_fingerprint(mem), 0},
                          {{"PACKED.FPG", fpg({graph(2)})}, {"PACKED.MAP", map_file(1, 1, {}, {6})}},
                          packed, err))
      << err;
  write("res.dat", packed);
  // The pack file is read only after res.dat is written, and npackfiles counts the two entries
  // found.
  busca_packfile();
  ASSERT_EQ(npackfiles, 2);
  struct Case {
    const char* what;
    bool is_fpg;
    const char* file;
    int error;
  };
  const Case cases[] = {
      {"FPG in the pack", true, "packed.fpg", 0},  {"FPG on disk only", true, "disk.fpg", 0},
      {"FPG nowhere", true, "missing.fpg", 105},   {"map in the pack", false, "packed.map", 0},
      {"map on disk only", false, "disk.map", 0},  {"map nowhere", false, "missing.map", 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Resetting before each load makes the count show the directory lookups of that one load. A
    // missing FPG fails with 105, a missing map with 143.
    pack_searches = 0;
    Call r = c.is_fpg ? load_fpg(c.file) : load_map(c.file);
    EXPECT_EQ(r.error, c.error) << r.out;
    EXPECT_EQ(pack_searches, 1);
  }
}

TEST_F(GraphicsFiles, NamesWithBackslashesAndInSubdirectories) {
  ASSERT_EQ(mkdir((dir_ + "/gfx").c_str(), 0755), 0);
  write("gfx/a.map", map_file(1, 1, {}, {5}));
  Call r = load_map("gfx\\a.map");
  ASSERT_EQ(r.error, 0) << r.out;
  // memb is the game's memory in bytes, 4 per word. The name string at kNameWord is changed in
  // place, its backslash becoming a slash.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(memb + 4 * kNameWord)), "gfx/a.map") << "rewritten in the game's string";
}

}  // namespace
}  // namespace qor::gfxtest
