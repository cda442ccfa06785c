// The graphics table: file numbers, the map lookup and its errors, FPG
// collections (also damaged ones), separate maps and their codes.
#include <climits>
#include <cstdio>
#include <filesystem>

#include "graphics_fixture.h"

namespace qor::gfxtest {
namespace {

using qortest::gfx::Bytes;
using qortest::gfx::fpg;
using qortest::gfx::Graph;
using qortest::gfx::graph;

class GraphicsTable : public GraphicsTest {};

// After 0, 1 and 2 are loaded and 1 is unloaded, the next load gets 1 rather than 3: a load takes
// the lowest free number.
TEST_F(GraphicsTable, FileNumbersAreReusedLowestFirst) {
  write("a.fpg", fpg({graph(1, 2, 2)}));
  // Map 1000 goes to file 0 before any FPG exists; the first load still gets number 0, and the map
  // must outlive unloading that number.
  ASSERT_EQ(new_map(3, 3, 1, 1, 7).result, 1000);
  struct Step {
    int builtin;  // kLoadFpg or kUnloadFpg
    int32_t arg;  // file number to unload
    int32_t want;
  };
  const Step steps[] = {
      {kLoadFpg, 0, 0}, {kLoadFpg, 0, 1}, {kLoadFpg, 0, 2},
      {kUnloadFpg, 1, 0}, {kLoadFpg, 0, 1},   // 1 is taken again before 3
      {kUnloadFpg, 0, 0}, {kLoadFpg, 0, 0},   // file 0 gets a new FPG
      {kLoadFpg, 0, 3},
  };
  for (const Step& s : steps) {
    Call c = s.builtin == kLoadFpg ? load_fpg("a.fpg") : call(kUnloadFpg, {s.arg});
    EXPECT_EQ(c.error, 0) << c.out;
    EXPECT_EQ(c.result, s.want) << s.builtin << " " << s.arg;
  }
  uint8_t* m = map_lookup(0, 1000);
  ASSERT_NE(m, nullptr) << "separate maps of file 0 outlive unload_fpg(0)";
  EXPECT_EQ(map_width(m), 3);
  EXPECT_NE(map_lookup(0, 1), nullptr);
  EXPECT_NE(map_lookup(3, 1), nullptr);
}

TEST_F(GraphicsTable, AllSixtyFourNumbersTaken) {
  write("a.fpg", fpg({graph(1)}));
  for (int32_t k = 0; k < kGraphicsFiles; k++) ASSERT_EQ(load_fpg("a.fpg").result, k);
  Call c = load_fpg("a.fpg");
  EXPECT_EQ(c.error, 104);
  // Listing 104 in omitidos silences the failure, which then returns 0, the same result as a load
  // into file 0.
  omitidos[nomitidos++] = 104;
  c = load_fpg("a.fpg");
  EXPECT_EQ(c.error, 0);
  EXPECT_EQ(c.result, 0) << "an ignored error leaves 0";
}

// Checked in this order: 109 for a file outside 0..63, 110 for a code out of range for that file,
// 111 for a file with no code table, and 121 for a free code. Codes 1000 to 1999 are in range only
// in file 0.
TEST_F(GraphicsTable, LookupErrorsInTheirOrder) {
  write("a.fpg", fpg({graph(5), graph(999)}));
  ASSERT_EQ(load_fpg("a.fpg").result, 0);
  ASSERT_EQ(load_fpg("a.fpg").result, 1);
  ASSERT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
  struct Case {
    int32_t file, graph;
    int want;  // 0: found
  };
  const Case cases[] = {
      {-1, 5, 109},   {64, 5, 109},     {INT_MIN, 0, 109}, {0, 0, 110},     {0, -3, 110},
      {0, 2000, 110}, {1, 1000, 110},   {1, 0, 110},       {2, 5, 111},     {63, 999, 111},
      {2, 1000, 110},  // the range is checked before the table
      {0, 6, 121},    {0, 1999, 121},   {1, 6, 121},       {0, 5, 0},       {0, 999, 0},
      {1, 5, 0},      {1, 999, 0},      {0, 1000, 0},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    uint8_t* found = nullptr;
    int error = 0;
    try {
      // A reported error may end the run through the exit hook, which throws RunEnded; catching it
      // lets the loop still read the message.
      found = map_lookup(c.file, c.graph);
    } catch (const RunEnded&) {
    }
    std::string out = testing::internal::GetCapturedStdout();
    if (size_t at = out.find("Error "); at != std::string::npos) error = std::atoi(out.c_str() + at + 6);
    EXPECT_EQ(error, c.want) << c.file << ", " << c.graph << "\n" << out;
    EXPECT_EQ(found != nullptr, c.want == 0) << c.file << ", " << c.graph;
    testing::internal::CaptureStdout();
    // map_find must agree with map_lookup on every case but print nothing.
    EXPECT_EQ(map_find(c.file, c.graph) != nullptr, c.want == 0) << c.file << ", " << c.graph;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "map_find reports nothing";
  }
}

// Entries register in file order, so the second code 5 overwrites the first, and code 0 stops the
// walk before code 8 is read.
TEST_F(GraphicsTable, FpgWalkKeepsTheLastOfTwoEqualCodesAndStopsAtCodeZero) {
  write("a.fpg", fpg({graph(5, 2, 1),
                      graph(7, 1, 1),
                      graph(5, 3, 4),
                      graph(0, 1, 1),
                      graph(8, 1, 1)}));
  ASSERT_EQ(load_fpg("a.fpg").result, 0);
  uint8_t* five = map_find(0, 5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(map_width(five), 3) << "the later entry replaces the earlier";
  EXPECT_EQ(map_height(five), 4);
  EXPECT_EQ(pixels_of(five), Bytes({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_NE(map_find(0, 7), nullptr);
  EXPECT_EQ(map_find(0, 8), nullptr) << "the walk ends at code 0";
  // Graphs are used in place inside the file image.
  const std::vector<uint8_t>& image = g[0].file_image;
  // The map points into g[0].file_image, so graphs are not copied out of the loaded bytes.
  EXPECT_GE(five, image.data());
  EXPECT_LT(five, image.data() + image.size());
}

TEST_F(GraphicsTable, FpgWithoutEntriesAndCodesAtTheLimits) {
  write("empty.fpg", fpg({}));
  ASSERT_EQ(load_fpg("empty.fpg").result, 0);
  for (int32_t code = 1; code < 1000; code++) ASSERT_EQ(map_find(0, code), nullptr);
  // 1 and 999 are the extreme FPG codes; 1000 ends the walk like 0 does, so graph 2 is never
  // registered.
  write("ends.fpg", fpg({graph(1), graph(999), graph(1000), graph(2)}));
  ASSERT_EQ(load_fpg("ends.fpg").result, 1);
  EXPECT_NE(map_find(1, 1), nullptr);
  EXPECT_NE(map_find(1, 999), nullptr);
  EXPECT_EQ(map_find(1, 2), nullptr) << "code 1000 ends the walk";
}

// A damaged entry ends the walk: the entries before it stay usable, nothing
// after it is read, and nothing outside the file image is touched.
TEST_F(GraphicsTable, DamagedFpgEntriesEndTheWalk) {
  // Each case damages the second entry, code 2, of a three-entry FPG: field is a byte offset in
  // its 64-byte header, and the cut cases truncate the file instead of writing.
  struct Case {
    const char* name;
    size_t field;   // offset inside the second entry's header
    int32_t value;  // written there
    int64_t cut;    // bytes cut from the end of the file (after the write)
  };
  // The second entry is 4 x 3 with one control point, 64 + 4 + 12 = 80 bytes, so 79 is one short;
  // 0x10000 times 0x10000 is 2^32, past 32 bits; cutting 12 + 4 + 30 leaves 34 of its header
  // bytes.
  const Case cases[] = {
      {"length below header", 4, 63, 0},
      {"length below the pixels", 4, 64 + 4 + 11, 0},
      {"length zero", 4, 0, 0},
      {"length negative", 4, -64, 0},
      {"length past the end", 4, 1 << 20, 0},
      {"width negative", 52, -4, 0},
      {"height negative", 56, -1, 0},
      {"points negative", 60, -1, 0},
      {"points past the end", 60, 0x10000000, 0},
      {"width times height overflows", 52, 0x10000, 0},
      {"file ends inside the pixels", 0, 2, 3},
      {"file ends inside the header", 0, 2, 12 + 4 + 30},
  };
  int32_t file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = fpg({graph(1, 2, 2), graph(2, 4, 3, {{1, 1}})});
    // Appended after the built file, so a walk that went on past the damage would register code 3.
    Bytes third = qortest::gfx::graph_entry(graph(3));
    // The 1352-byte header and palette block, then the first entry's 64 header bytes and 2 x 2 = 4
    // pixels.
    size_t second = 1352 + 64 + 4;
    f.insert(f.end(), third.begin(), third.end());
    if (c.cut == 0) {
      qortest::gfx::put32(f, second + c.field, c.value);
      // Width and height both get the value, so both are negative or both are 0x10000.
      if (c.field == 52) qortest::gfx::put32(f, second + 56, c.value);  // both sides
    } else {
      f.resize(f.size() - third.size() - size_t(c.cut));
    }
    write("bad.fpg", f);
    Call r = load_fpg("bad.fpg");
    // Damage is no error: each load takes the next number, 0 to 11, and keeps only code 1.
    EXPECT_EQ(r.error, 0) << r.out;
    EXPECT_EQ(r.result, file);
    EXPECT_NE(map_find(file, 1), nullptr);
    EXPECT_EQ(map_find(file, 2), nullptr);
    EXPECT_EQ(map_find(file, 3), nullptr);
    file++;
  }
}

// Files that are not loaded at all: the error, and the table as it was.
TEST_F(GraphicsTable, FpgFilesRefused) {
  Bytes wrong_magic = fpg({graph(1)});
  wrong_magic[3] = 0x1B;
  Bytes short_file = fpg({});
  // One byte short of the 1352-byte header and palette block.
  short_file.resize(1351);
  Bytes magic_only = fpg({});
  magic_only.resize(7);
  struct Case {
    const char* name;
    Bytes bytes;  // empty: no file
    int want;
  };
  // 105 only when the file is missing; any file that opens but fails the checks is 106, a MAP file
  // included.
  const Case cases[] = {
      {"missing", {}, 105},
      {"wrong magic", wrong_magic, 106},
      {"a map file", qortest::gfx::map_file(2, 2, {}), 106},
      {"shorter than the palette block", short_file, 106},
      {"seven bytes of magic only", magic_only, 106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("x.fpg");
    if (!c.bytes.empty()) write("x.fpg", c.bytes);
    Call r = load_fpg("x.fpg");
    EXPECT_EQ(r.error, c.want) << r.out;
    EXPECT_TRUE(table_untouched());
    EXPECT_EQ(paleta_cargada, 0) << "the palette is not adopted from a refused file";
  }
  write("good.fpg", fpg({graph(1)}));
  EXPECT_EQ(load_fpg("good.fpg").result, 0) << "no number was used up";
}

// A file larger than any resource can be (sparse here, so it costs nothing)
// is memory exhausted, refused before it is read.
TEST_F(GraphicsTable, FileLargerThanAnyResourceIsMemoryExhausted) {
  // Valid small files, extended sparsely to 2^30 + 1 bytes.
  for (const char* name : {"huge.fpg", "huge.map"}) {
    write(name, fpg({graph(1)}));
    std::filesystem::resize_file(name, (uintmax_t(1) << 30) + 1);
  }
  Call r = load_fpg("huge.fpg");
  // Both loaders refuse with 100 and leave the table as at start-up.
  EXPECT_EQ(r.error, 100) << r.out;
  EXPECT_TRUE(table_untouched());
  r = load_map("huge.map");
  EXPECT_EQ(r.error, 100) << r.out;
  EXPECT_TRUE(table_untouched());
}

TEST_F(GraphicsTable, TraceNamesTheFileWanted) {
  write("a.fpg", fpg({graph(1)}));
  Call r = load_fpg("a.fpg");
  EXPECT_NE(r.out.find("fpg wanted is [a.fpg]\n"), std::string::npos) << r.out;
}

// Out-of-range numbers and in-range free ones both report 109; 1 and 0 unload once each, and the
// second try at each reports 109.
TEST_F(GraphicsTable, UnloadFpg) {
  write("a.fpg", fpg({graph(1)}));
  ASSERT_EQ(load_fpg("a.fpg").result, 0);
  ASSERT_EQ(load_fpg("a.fpg").result, 1);
  ASSERT_EQ(new_map(2, 2, 0, 0, 9).result, 1000);
  struct Case {
    int32_t file;
    int want;
  };
  const Case cases[] = {{64, 109}, {-1, 109}, {INT_MAX, 109}, {5, 109}, {1, 0}, {1, 109}, {0, 0}, {0, 109}};
  for (const Case& c : cases) {
    Call r = call(kUnloadFpg, {c.file});
    EXPECT_EQ(r.error, c.want) << c.file << "\n" << r.out;
    if (c.want == 0) {
      EXPECT_EQ(r.result, 0);
    }
  }
  EXPECT_TRUE(g[1].codes.empty()) << "file 1 lost its code table";
  // File 0 keeps its 2000-entry table, which still holds map 1000, while file 1's table is
  // emptied.
  EXPECT_EQ(g[0].codes.size(), 2000u) << "file 0 keeps its table";
  EXPECT_EQ(map_find(0, 1), nullptr);
  EXPECT_NE(map_find(0, 1000), nullptr);
  // With 109 ignored, unloading a free number still clears its codes.
  omitidos[nomitidos++] = 109;
  Call r = call(kUnloadFpg, {0});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.result, 0);
}

// 153 for a width or height outside 1..32768, 154 for a colour outside 0..255, 155 for a centre
// outside the map; they are checked in that order.
TEST_F(GraphicsTable, NewMapChecksInOrder) {
  struct Case {
    int32_t w, h, cx, cy, colour;
    int want;
  };
  const Case cases[] = {
      {10, 10, 10, 0, 3, 155},   {10, 10, 0, 10, 3, 155},  {10, 10, -1, 0, 3, 155},
      {10, 10, 0, -1, 3, 155},   {0, 1, 0, 0, 0, 153},     {1, 0, 0, 0, 0, 153},
      {32769, 1, 0, 0, 0, 153},  {1, 32769, 0, 0, 0, 153}, {-5, 1, 0, 0, 0, 153},
      {1, 1, 0, 0, 256, 154},    {1, 1, 0, 0, -1, 154},    {0, 1, 0, 0, 300, 153},  // size first
      {1, 1, 5, 5, 300, 154},    // colour before the centre
      {32768, 1, 0, 0, 0, 0},    {1, 32768, 0, 32767, 255, 0}, {10, 10, 9, 9, 3, 0},
  };
  int32_t next = 1000;
  for (const Case& c : cases) {
    Call r = new_map(c.w, c.h, c.cx, c.cy, c.colour);
    EXPECT_EQ(r.error, c.want) << c.w << "x" << c.h << " (" << c.cx << ", " << c.cy << ") " << c.colour;
    if (c.want != 0) continue;
    ASSERT_EQ(r.result, next++);
    uint8_t* m = map_find(0, r.result);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(map_width(m), c.w);
    EXPECT_EQ(map_height(m), c.h);
    // A new map has exactly one control point, at the centre given, and every pixel is the colour.
    ASSERT_EQ(map_points(m), 1);
    int16_t px, py;
    map_point(m, 0, px, py);
    EXPECT_EQ(px, c.cx);
    EXPECT_EQ(py, c.cy);
    Bytes pixels = pixels_of(m);
    EXPECT_EQ(pixels, Bytes(pixels.size(), uint8_t(c.colour)));
  }
}

// One call per error, all three ignored: each returns 0, and next_map_code stays 1000.
TEST_F(GraphicsTable, IgnoredNewMapErrorsLeaveZeroAndNoMap) {
  for (int err : {153, 154, 155}) omitidos[nomitidos++] = err;
  for (auto args : {std::vector<int32_t>{0, 1, 0, 0, 0}, {1, 1, 0, 0, 256}, {1, 1, 1, 0, 0}}) {
    Call r = call(kNewMap, args);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.result, 0);
  }
  EXPECT_TRUE(table_untouched());
}

// The search starts at next_map_code, the code taken last, so a freed 1000 waits until the search
// wraps past 1999.
TEST_F(GraphicsTable, CodesStartWhereTheLastWasTakenAndWrap) {
  EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
  EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1001);
  EXPECT_EQ(call(kUnloadMap, {1000}).result, 1000);
  EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1002) << "the search starts at the code taken last";
  for (int32_t want = 1003; want <= 1999; want++) ASSERT_EQ(new_map(1, 1, 0, 0, 1).result, want);
  EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1000) << "after 1999 the search wraps to 1000";
  // All 1000 codes are in use now.
  Call full = new_map(1, 1, 0, 0, 1);
  // With 1000 to 1999 all taken, a new map is error 100.
  EXPECT_EQ(full.error, 100);
  // Freeing 1500 leaves a single free code; taking it moves next_map_code there.
  call(kUnloadMap, {1500});
  EXPECT_EQ(new_map(1, 1, 0, 0, 2).result, 1500);
  EXPECT_EQ(next_map_code, 1500);
}

// All 1000 separate-map codes are taken, so neither a MAP nor a PCX load has a code to take.
TEST_F(GraphicsTable, AllCodesInUseLoadsNothing) {
  for (int32_t k = 0; k < 1000; k++) ASSERT_NE(new_map(1, 1, 0, 0, 1).result, 0);
  write("m.map", qortest::gfx::map_file(2, 2, {}));
  write("p.pcx", qortest::gfx::pcx(2, 2, {1, 2, 3, 4}));
  for (const char* file : {"m.map", "p.pcx"}) {
    Call r = load_map(file);
    EXPECT_EQ(r.error, 100) << file << "\n" << r.out;
    EXPECT_EQ(paleta_cargada, 0) << "the palette stays";
    omitidos[nomitidos++] = 100;
    r = load_map(file);
    EXPECT_EQ(r.result, 0);
    // Clears the ignore list so the next file's error shows again.
    nomitidos = 0;
  }
}

// Every code gives no error and returns itself, whether it is an FPG graph, out of range or free;
// only separate maps are released.
TEST_F(GraphicsTable, UnloadMapTouchesOnlySeparateMaps) {
  write("a.fpg", fpg({graph(5)}));
  ASSERT_EQ(load_fpg("a.fpg").result, 0);
  ASSERT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
  const int32_t codes[] = {5, 0, -1, 999, 2000, INT_MAX, 1999, 1001};
  for (int32_t code : codes) {
    Call r = call(kUnloadMap, {code});
    EXPECT_EQ(r.error, 0) << code;
    EXPECT_EQ(r.result, code) << "the code passed in";
  }
  EXPECT_NE(map_find(0, 5), nullptr) << "FPG graphs are not released one by one";
  EXPECT_NE(map_find(0, 1000), nullptr);
  EXPECT_EQ(call(kUnloadMap, {1000}).result, 1000);
  EXPECT_EQ(map_find(0, 1000), nullptr);
  EXPECT_EQ(call(kUnloadMap, {1000}).result, 1000) << "twice is harmless";
}

// With no points, or a first point whose x reads 65535, the centre is width / 2 and height / 2
// rounded down, so 7 x 9 gives (3, 4); otherwise it is the first point, read as unsigned 16-bit.
TEST_F(GraphicsTable, CentreOfAMap) {
  struct Case {
    int32_t w, h;
    std::vector<std::pair<int16_t, int16_t>> points;
    int32_t x, y;
  };
  const Case cases[] = {
      {5, 4, {}, 2, 2},
      {7, 9, {{-1, 3}}, 3, 4},         // x 65535: the middle
      {6, 6, {{-1, -1}, {2, 2}}, 3, 3},
      {6, 6, {{2, -1}}, 2, 65535},     // read as unsigned 16-bit
      {6, 6, {{-2, 1}}, 65534, 1},
      {6, 6, {{0, 0}}, 0, 0},
      {1, 1, {}, 0, 0},
      {5, 3, {{4, 2}, {1, 1}}, 4, 2},
  };
  int32_t code = 1;
  std::vector<Graph> graphs;
  for (const Case& c : cases) graphs.push_back(graph(code++, c.w, c.h, c.points));
  write("c.fpg", fpg(graphs));
  ASSERT_EQ(load_fpg("c.fpg").result, 0);
  code = 1;
  for (const Case& c : cases) {
    // -7 shows that map_centre sets both outputs.
    int32_t x = -7, y = -7;
    map_centre(map_find(0, code++), x, y);
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
  }
}

// convert_palette replaces each pixel v with the low byte of mem[table + v].
TEST_F(GraphicsTable, ConvertPaletteRewritesTheMap) {
  ASSERT_EQ(new_map(3, 2, 0, 0, 4).result, 1000);
  uint8_t* m = map_find(0, 1000);
  map_pixels(m)[1] = 0;
  map_pixels(m)[5] = 255;
  const int32_t table = 100;
  // The low byte is 255 - k, so 4 becomes 251, 0 becomes 255 and 255 becomes 0.
  for (int32_t k = 0; k < 256; k++) mem[table + k] = 0x700 + 255 - k;  // only the low byte counts
  Call r = call(kConvertPalette, {0, 1000, table});
  EXPECT_EQ(r.error, 0) << r.out;
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(pixels_of(m), Bytes({251, 255, 251, 251, 251, 0}));
}

}  // namespace
}  // namespace qor::gfxtest
