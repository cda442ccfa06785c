// The PCX and MAP writers: run-length bytes, the file layouts, and the
// save_pcx / save_map built-ins with their errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "process_runner.h"
#include "resources/graphics.h"
#include "resources/image_writers.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/runtime.h"
#include "core/termination.h"
#include "video/palette.h"
#include "video/transparency.h"

namespace qor {
namespace {

using Bytes = std::vector<uint8_t>;

using qortest::Call;

// Names each instantiated case by its name field, so those names must be valid test names.
struct ByName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

// Reads a little-endian 16-bit field: the byte at at, plus 256 times the next byte.
int u16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// What a writer puts into a file.
template <class Writer>
Bytes written(Writer writer, const Bytes& pixels, int32_t w, int32_t h, int32_t* status = nullptr) {
  // The writer fills an anonymous temporary file; ftell where it stopped gives the size, then the
  // file is rewound and read back.
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  int32_t r = writer(pixels.data(), w, h, f);
  if (status) *status = r;
  Bytes out(size_t(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

class WritersTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    set_exit_hook(qortest::throw_on_exit);
    ASSERT_TRUE(arena_create(4000 + kExtraWords));
    imem_max = 4000;
    ASSERT_TRUE(alloc_transparency_tables());
    // A palette with every component distinct enough to be told apart.
    for (int i = 0; i < 768; i++) paleta[i] = uint8_t((i * 5 + i / 3) & 63);
    // Components are masked to 0..63.
    nueva_paleta();
  }
  void TearDown() override { runtime_reset(); }
};

// ---- graba_PCX ------------------------------------------------------------------

struct RunCase {
  std::string name;
  int32_t w, h;
  Bytes pixels;
  Bytes want;  // the run-length data
};

Bytes repeat(uint8_t v, size_t n) { return Bytes(n, v); }

// A count byte is 192 plus a run of 1 to 63, followed by the value; a lone pixel below 64 is
// written bare. 100 sevens give 192 + 63 = 255, then 192 + 37 = 229. Runs stop at each row end, so
// a 70-pixel row is 63 + 7, with 199 = 192 + 7.
const RunCase kRuns[] = {
    {"pair_then_high_single", 3, 1, {5, 5, 200}, {194, 5, 193, 200}},
    {"hundred_equal", 100, 1, repeat(7, 100), {255, 7, 229, 7}},
    {"runs_end_with_the_row", 2, 2, {1, 1, 1, 1}, {194, 1, 194, 1}},
    {"low_single_is_plain", 1, 1, {63}, {63}},
    {"single_64_is_marked", 1, 1, {64}, {193, 64}},
    {"single_192_is_marked", 1, 1, {192}, {193, 192}},
    {"zero_pair", 2, 1, {0, 0}, {194, 0}},
    {"alternating", 4, 1, {1, 2, 1, 2}, {1, 2, 1, 2}},
    {"exactly_63", 63, 1, repeat(9, 63), {255, 9}},
    {"sixty_four_high", 64, 1, repeat(200, 64), {255, 200, 193, 200}},
    {"row_break_splits_a_long_run", 70, 2, repeat(3, 140), {255, 3, 199, 3, 255, 3, 199, 3}},
    {"mixed", 6, 1, {0, 0, 0, 70, 5, 5}, {195, 0, 193, 70, 194, 5}},
};

class PcxRuns : public WritersTest, public testing::WithParamInterface<RunCase> {};

TEST_P(PcxRuns, Data) {
  const RunCase& c = GetParam();
  ASSERT_EQ(c.pixels.size(), size_t(c.w) * c.h);
  int32_t status = -1;
  // status is the writer's return value, 0 on success.
  Bytes f = written(graba_PCX, c.pixels, c.w, c.h, &status);
  EXPECT_EQ(status, 0);
  // The 128-byte header, the run data, then a 12 and the 768-byte palette.
  ASSERT_EQ(f.size(), 128 + c.want.size() + 769);
  EXPECT_EQ(Bytes(f.begin() + 128, f.end() - 769), c.want);
}

INSTANTIATE_TEST_SUITE_P(Writers, PcxRuns, testing::ValuesIn(kRuns), ByName());

TEST_F(WritersTest, PcxHeaderAndPalette) {
  Bytes pixels(7 * 3, 4);
  Bytes f = written(graba_PCX, pixels, 7, 3);
  ASSERT_GE(f.size(), 128u + 769);
  Bytes want_header(128, 0);
  want_header[0] = 10, want_header[1] = 5, want_header[2] = 1, want_header[3] = 8;
  want_header[8] = 6, want_header[10] = 2;    // width - 1, height - 1
  want_header[12] = 7, want_header[14] = 3;   // width, height
  want_header[65] = 1;                        // planes
  want_header[66] = 7;                        // bytes per line: odd, not rounded
  want_header[70] = 7, want_header[72] = 3;
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 128), want_header);
  // A 12 marks the palette, and each 6-bit component is stored times 4.
  EXPECT_EQ(f[f.size() - 769], 12);
  for (int i = 0; i < 768; i++) ASSERT_EQ(f[f.size() - 768 + i], paleta[i] * 4) << i;
}

// 40000 is above 32767, so the fields must be read as unsigned 16-bit.
TEST_F(WritersTest, PcxSizeFieldsUseAllSixteenBits) {
  Bytes pixels(40000, 1);
  Bytes f = written(graba_PCX, pixels, 40000, 1);
  EXPECT_EQ(u16(f, 8), 39999);
  EXPECT_EQ(u16(f, 12), 40000);
  EXPECT_EQ(u16(f, 66), 40000);
}

// ---- graba_MAP ------------------------------------------------------------------

TEST_F(WritersTest, MapLayout) {
  Bytes pixels = {1, 2, 3, 4, 5, 6, 250, 0, 9, 10};
  int32_t status = -1;
  Bytes f = written(graba_MAP, pixels, 5, 2, &status);
  EXPECT_EQ(status, 0);
  // 1394 header bytes, then the 10 pixels as given, uncompressed.
  ASSERT_EQ(f.size(), 1394u + 10);

  Bytes want(1394, 0);
  std::memcpy(want.data(), kMapMagic, 7);
  want[8] = 5, want[10] = 2, want[12] = 1;
  // The palette is stored as held, not times 4 as in the PCX.
  std::memcpy(want.data() + 48, paleta, 768);
  // Sixteen 36-byte blocks start at 816, each a 16 followed by 32 copies of 16 * k, ending at 816
  // + 576 = 1392, where a 16-bit point count follows.
  for (int k = 0; k < 16; k++) {
    size_t at = 816 + 36 * size_t(k);
    want[at] = 16;
    for (int j = 0; j < 32; j++) want[at + 4 + size_t(j)] = uint8_t(16 * k);
  }
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 1394), want);
  EXPECT_EQ(Bytes(f.begin() + 1394, f.end()), pixels);
  EXPECT_EQ(f[816 + 36 * 15 + 4], 240) << "the last range";
  EXPECT_EQ(u16(f, 1392), 0) << "no control points";
}

// ---- save_pcx and save_map --------------------------------------------------------

class SaveTest : public WritersTest {
 protected:
  // Each test runs in a fresh ScratchDir, released before the runtime reset.
  void SetUp() override {
    WritersTest::SetUp();
    dir_ = std::make_unique<qortest::ScratchDir>();
  }
  void TearDown() override {
    dir_.reset();
    WritersTest::TearDown();
  }

  // A separate map of w x h with the given pixels (0, 1, 2, ... when empty)
  // and one control point, registered in file 0.
  static int32_t add_map(int32_t w, int32_t h, Bytes pixels = {}) {
    const size_t n = size_t(w) * size_t(h);
    // Default pixels are i * 37 + 1, cut to a byte.
    if (pixels.empty())
      for (size_t i = 0; i < n; i++) pixels.push_back(uint8_t(i * 37 + 1));
    // 64 header bytes, 4 zero bytes for the one control point at (0, 0), then the pixels; width is
    // at 52, height at 56 and the point count at 60.
    auto block = std::make_unique<uint8_t[]>(64 + 4 + n);
    std::memset(block.get(), 0, 64 + 4);
    map_set_i32(block.get(), 52, w);
    map_set_i32(block.get(), 56, h);
    map_set_i32(block.get(), 60, 1);
    std::memcpy(block.get() + 68, pixels.data(), n);
    // register_map takes the block for file 0 and returns the new code.
    return register_map(std::move(block), 0);
  }

  // Writes the name and its terminating zero at word 3000, clearing 400 bytes first, and returns
  // the word index.
  static int32_t name(const std::string& s) {
    constexpr int32_t kWord = 3000;
    std::memset(memb + 4 * kWord, 0, 400);
    std::memcpy(memb + 4 * kWord, s.c_str(), s.size() + 1);
    return kWord;
  }

  static Call call(int32_t (*fn)(int32_t*), int32_t file, int32_t graph, const std::string& n) {
    return qortest::call_twice(
        [&] {
          // The arguments in order: file, graph, and the name's word index.
          int32_t a[3] = {file, graph, name(n)};
          return fn(a);
        },
        [] {});
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
};

struct SaveCase {
  std::string name;
  int kind;                       // 1 PCX, 0 MAP
  std::string file;               // the name given to the built-in
  std::string dir;                // a directory made first, "" for none
  std::string want_path;          // where the file lands
};

// Any directory part, with slashes or backslashes, is dropped; the file goes into a directory
// named after the extension if that directory exists, and into the current one otherwise. Only 255
// characters count: 248 d's plus "/ab.pcx" is exactly 255.
const SaveCase kSaves[] = {
    {"pcx_here", 1, "shot.pcx", "", "shot.pcx"},
    {"map_here", 0, "shot.map", "", "shot.map"},
    {"pcx_into_its_extension_dir", 1, "far/away/pic.pcx", "pcx", "pcx/pic.pcx"},
    {"map_backslashes", 0, "a\\b\\pic.map", "map", "map/pic.map"},
    // Only the first 255 characters count: "ab.pcx", not "ab.pcxtail".
    {"name_cut_at_255", 1, std::string(248, 'd') + "/ab.pcxtail", "", "ab.pcx"},
};

class Save : public SaveTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(Save, WritesTheMap) {
  const SaveCase& c = GetParam();
  if (!c.dir.empty()) std::filesystem::create_directory(c.dir);
  Bytes pixels;
  // Every fifth pixel is 200, so the PCX data mixes marked bytes with plain ones.
  for (int i = 0; i < 9 * 4; i++) pixels.push_back(uint8_t(i % 5 == 0 ? 200 : i));
  int32_t code = add_map(9, 4, pixels);
  ASSERT_GT(code, 0);
  Call r = call(c.kind == 1 ? bi_save_pcx : bi_save_map, 0, code, c.file);
  EXPECT_EQ(r.error, 0);
  // A successful save returns 1.
  EXPECT_EQ(r.result, 1);
  ASSERT_TRUE(std::filesystem::exists(c.want_path)) << c.want_path;
  // The file must match the writer's output for the same pixels, byte for byte.
  Bytes want = c.kind == 1 ? written(graba_PCX, pixels, 9, 4) : written(graba_MAP, pixels, 9, 4);
  EXPECT_EQ(qortest::read_file(c.want_path), want);
}

INSTANTIATE_TEST_SUITE_P(Writers, Save, testing::ValuesIn(kSaves), ByName());

struct SaveErrorCase {
  std::string name;
  int32_t file, graph;  // graph 0 here: the map added by the test
  std::string target;
  int want_error;
};

// The lookup errors are 109, 110, 111 and 121, as for map_lookup; 123 comes when the target cannot
// be created, here because it is a directory.
const SaveErrorCase kSaveErrors[] = {
    {"file_out_of_range", 64, 0, "x.pcx", 109},
    {"negative_file", -1, 0, "x.pcx", 109},
    {"graph_out_of_range", 0, 2000, "x.pcx", 110},
    {"file_without_table", 3, 1, "x.pcx", 111},
    {"no_such_graph", 0, 1999, "x.pcx", 121},
    {"cannot_create", 0, 0, "taken", 123},
};

class SaveErrors : public SaveTest, public testing::WithParamInterface<SaveErrorCase> {};

TEST_P(SaveErrors, NothingWritten) {
  const SaveErrorCase& c = GetParam();
  std::filesystem::create_directory("taken");  // a directory cannot be opened to write
  int32_t code = add_map(4, 4);
  for (auto fn : {bi_save_pcx, bi_save_map}) {
    // A graph of 0 in a case stands for the map added here.
    Call r = call(fn, c.file, c.graph ? c.graph : code, c.target);
    EXPECT_EQ(r.error, c.want_error);
    EXPECT_EQ(r.result, 0);
  }
  // Nothing at all was made: no file, no folder, no temporary.
  std::vector<std::string> left;
  // Only the directory the test made may remain.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"taken"});
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveErrors, testing::ValuesIn(kSaveErrors), ByName());

// The size fields hold 16 bits and an image has at least one pixel: any
// other map is refused as a bad map size (153), and no file is made.
TEST_F(SaveTest, MapsTheFormatsCannotHoldAreRefused) {
  struct {
    int32_t w, h;
    int want_error;
  } const cases[] = {{65535, 1, 0}, {1, 1, 0},     {65536, 1, 153}, {1, 65536, 153},
                     {70000, 2, 153}, {0, 0, 153}, {0, 4, 153},     {4, 0, 153}};
  for (const auto& c : cases) {
    // A zero size makes an empty pixel block.
    int32_t code = add_map(c.w, c.h, Bytes(size_t(c.w) * size_t(c.h), 7));
    ASSERT_GT(code, 0);
    using Fn = int32_t (*)(int32_t*);
    for (auto [fn, file] : {std::pair<Fn, const char*>{bi_save_pcx, "big.pcx"},
                            std::pair<Fn, const char*>{bi_save_map, "big.map"}}) {
      Call r = call(fn, 0, code, file);
      EXPECT_EQ(r.error, c.want_error) << c.w << "x" << c.h << " " << file;
      EXPECT_EQ(r.result, c.want_error ? 0 : 1) << c.w << "x" << c.h << " " << file;
      EXPECT_EQ(std::filesystem::exists(file), c.want_error == 0) << c.w << "x" << c.h;
      // Removed so the next case starts without the file.
      std::filesystem::remove(file);
    }
    // Each map is released before the next case adds its own.
    release_map(code);
  }
}

}  // namespace
}  // namespace qor
