// PCX decoding: the header checks, the run-length steps with their padding
// rule, damaged data, and images written by ImageMagick and ffmpeg read back
// through load_map and compared with what ImageMagick decodes.
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "graphics_fixture.h"
#include "resources/pcx.h"

namespace qor::gfxtest {
namespace {

using qortest::gfx::Bytes;
using qortest::gfx::pcx_header;

TEST(PcxHeader, WhatIsTakenAndWhatIsNot) {
  auto with = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  auto with16 = [](Bytes b, size_t at, int32_t v) {
    qortest::gfx::put16(b, at, v);
    return b;
  };
  Bytes good = pcx_header(5, 3, 6);
  good.resize(good.size() + 10);
  Bytes offset = with16(with16(with16(with16(good, 4, -10), 6, 100), 8, -6), 10, 102);
  struct Case {
    const char* name;
    Bytes bytes;
    PcxHeader want;
    int32_t w = 0, h = 0, bpl = 0;
  };
  const Case cases[] = {
      {"good", good, PcxHeader::ok, 5, 3, 6},
      {"minimum corners anywhere", offset, PcxHeader::ok, 5, 3, 6},
      {"encoding 2", with(good, 2, 2), PcxHeader::not_pcx},
      {"24 bits", with(good, 3, 24), PcxHeader::not_pcx},
      {"no planes", with(good, 65, 0), PcxHeader::not_pcx},
      {"too short for the fields", Bytes(good.begin(), good.begin() + 67), PcxHeader::not_pcx},
      {"width 0", with16(good, 8, -1), PcxHeader::bad},
      {"height negative", with16(good, 10, -30000), PcxHeader::bad},
      // Lines shorter than the width are decoded by the padding rule.
      {"line shorter than the width", with16(good, 66, 4), PcxHeader::ok, 5, 3, 4},
      {"line of length 0", with16(good, 66, 0), PcxHeader::ok, 5, 3, 0},
      {"line of negative length", with16(good, 66, -7), PcxHeader::ok, 5, 3, -7},
      {"header cut", Bytes(good.begin(), good.begin() + 100), PcxHeader::bad},
      // 999 x 999 bytes from 10: at most 63 per byte and 255 per line end.
      {"too little data for the size", with16(with16(good, 8, 998), 10, 998), PcxHeader::bad},
      {"just enough data for the size", with16(with16(good, 8, 63 * 10 + 255 * 2 - 1), 10, 0), PcxHeader::ok,
       63 * 10 + 255 * 2, 1, 6},
  };
  for (const Case& c : cases) {
    PcxInfo info;
    EXPECT_EQ(qor::pcx_header(c.bytes.data(), c.bytes.size(), info), c.want) << c.name;
    if (c.want != PcxHeader::ok) continue;
    EXPECT_EQ(info.width, c.w) << c.name;
    EXPECT_EQ(info.height, c.h) << c.name;
    EXPECT_EQ(info.bytes_per_line, c.bpl) << c.name;
  }
}

// Run-length data, decoded into an area with guard bytes after it: nothing
// may be written outside width x height.
TEST(PcxDecode, RunsPaddingAndDamage) {
  struct Case {
    const char* name;
    int32_t w, h, bpl;
    Bytes tokens;
    Bytes want;  // pixels; empty when decoding fails
    size_t palette_bytes = 768;
  };
  const Case cases[] = {
      {"single bytes", 3, 2, 3, {1, 2, 3, 4, 5, 6, 12}, {1, 2, 3, 4, 5, 6}},
      {"one run over both lines", 3, 2, 3, {0xC6, 5, 12}, {5, 5, 5, 5, 5, 5}},
      {"run of 0 writes nothing", 2, 1, 2, {0xC0, 9, 1, 2, 12}, {1, 2}},
      {"bytes of 192 and up need a run", 2, 1, 2, {0xC1, 200, 0xC1, 255, 12}, {200, 255}},
      {"padding byte dropped", 3, 2, 4, {1, 2, 3, 0, 4, 5, 6, 0, 12}, {1, 2, 3, 4, 5, 6}},
      {"padding inside the last run", 3, 2, 4, {1, 0xC3, 2, 0xC4, 7, 12}, {1, 2, 2, 7, 7, 7}},
      {"two padding bytes", 2, 2, 4, {0xC4, 1, 0xC2, 3, 0xC2, 0, 12}, {1, 1, 3, 3}},
      {"no 12: the run crossing the end is cut", 4, 1, 4, {0xC6, 3}, {3, 3, 3, 3}},
      {"the end cut from a longer run", 2, 2, 2, {0xC3, 4, 0xC3, 8}, {4, 4, 4, 8}},
      // A run crossing a padded line end: the lines slip, but no byte is
      // written outside the image.
      {"run across a padded line end", 2, 2, 3, {0xC5, 9, 1, 12}, {9, 9, 9, 9}},
      // A run shorter than the padding ends a line: its count wraps to 255.
      {"run shorter than the padding", 1, 2, 3, {5, 0, 0, 6, 0, 0, 12}, {5, 0}},
      // Lines shorter than the width: B - width is negative, so the token
      // that ends a line writes its count plus the difference, modulo 256.
      {"lines one byte short", 3, 2, 2, {1, 2, 3, 4, 12}, {1, 2, 2, 3, 4, 4}},
      {"lines of one byte", 3, 2, 1, {0xC1, 6, 0xC1, 7, 12}, {6, 6, 6, 7, 7, 7}},
      {"a run ends a short line", 4, 1, 2, {0xC2, 5, 12}, {5, 5, 5, 5}},
      {"the grown count wraps at 256", 300, 1, 1, {1, 12}, [] {
         Bytes b(300, 0);
         std::fill(b.begin(), b.begin() + (1 + 299) % 256, 1);
         return b;
       }()},
      // The palette follows the token that ended the image.
      {"lines of length 0: the first token ends the image", 3, 1, 0, {0xC2, 8}, {0, 0, 0}},
      {"data end before the image", 3, 2, 3, {1, 2, 3, 4}, {}},
      {"run without its value", 3, 2, 3, {1, 2, 3, 4, 0xC2}, {}},
      {"palette one byte short", 2, 1, 2, {1, 2, 12}, {}, 767},
      {"no palette", 2, 1, 2, {1, 2, 12}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(128 + c.tokens.size() + c.palette_bytes);
    Bytes header = pcx_header(c.w, c.h, c.bpl);
    std::copy(header.begin(), header.end(), file.begin());
    std::copy(c.tokens.begin(), c.tokens.end(), file.begin() + 128);
    for (size_t k = 0; k < c.palette_bytes; k++) file[128 + c.tokens.size() + k] = uint8_t(255 - k % 256);
    PcxInfo info;
    ASSERT_EQ(qor::pcx_header(file.data(), file.size(), info), PcxHeader::ok);
    const size_t area = size_t(c.w) * size_t(c.h);
    Bytes out(area + 512, 0xEE);
    std::fill(out.begin(), out.begin() + long(area), 0);
    uint8_t pal[768] = {};
    bool ok = pcx_decode(file.data(), file.size(), info, out.data(), pal);
    EXPECT_EQ(ok, !c.want.empty());
    for (size_t k = area; k < out.size(); k++) ASSERT_EQ(out[k], 0xEE) << "written past the image at " << k;
    if (!ok) continue;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(area)), c.want);
    for (int k = 0; k < 768; k++) ASSERT_EQ(pal[k], uint8_t(255 - k % 256) >> 2) << "palette byte " << k;
  }
}

// ---- Files written by other programs ----------------------------------------

std::string run(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  pclose(p);
  return out;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Rgb {
  int r, g, b;
};

// The pixels of an image as ImageMagick decodes them, 8-bit RGB by position.
std::map<std::pair<int, int>, Rgb> decoded_by_imagemagick(const std::string& path) {
  std::map<std::pair<int, int>, Rgb> px;
  std::istringstream text(run("convert '" + path + "' -depth 8 txt:- 2>/dev/null"));
  std::string line;
  while (std::getline(text, line)) {
    int x, y, r, g, b;
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) == 5) px[{x, y}] = {r, g, b};
  }
  return px;
}

class PcxFromOtherPrograms : public GraphicsTest {
 protected:
  // Loads `file` with load_map and compares every pixel, through the palette
  // the loader took from the file, with ImageMagick's decoding of it.
  void check_against_imagemagick(const std::string& file, int32_t w, int32_t h) {
    Bytes bytes = qortest::read_file(dir_ + "/" + file);
    ASSERT_GT(bytes.size(), 128u) << file << " was not written";
    ASSERT_EQ(bytes[3], 8) << "8 bits per pixel";
    ASSERT_EQ(bytes[65], 1) << "one plane";
    Call r = load_map(file);
    ASSERT_EQ(r.error, 0) << r.out;
    uint8_t* m = map_find(0, r.result);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(map_width(m), w);
    ASSERT_EQ(map_height(m), h);
    auto truth = decoded_by_imagemagick(dir_ + "/" + file);
    ASSERT_EQ(truth.size(), size_t(w) * size_t(h));
    Bytes pixels = pixels_of(m);
    std::set<int> colours;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint8_t v = pixels[size_t(y * w + x)];
        colours.insert(v);
        Rgb want = truth[{x, y}];
        EXPECT_EQ(pcxdac[3 * v], want.r >> 2) << file << " red at " << x << ", " << y;
        EXPECT_EQ(pcxdac[3 * v + 1], want.g >> 2) << file << " green at " << x << ", " << y;
        EXPECT_EQ(pcxdac[3 * v + 2], want.b >> 2) << file << " blue at " << x << ", " << y;
      }
    EXPECT_GE(colours.size(), 2u) << "a picture, not a flat area";
  }
};

TEST_F(PcxFromOtherPrograms, WrittenByImageMagick) {
  if (!have("convert")) GTEST_SKIP() << "no ImageMagick";
  struct Case {
    std::string source;
    int32_t w, h;
  };
  const Case cases[] = {
      {"-size 7x5 gradient:red-blue -colors 16", 7, 5},
      {"-size 64x3 xc:white -fill black -draw 'point 2,1' -fill red -draw 'line 10,0 60,2' -colors 16", 64, 3},
      {"-size 130x9 plasma:fractal -seed 3 -colors 200", 130, 9},  // runs longer than 63
      {"-size 1x1 xc:green xc:blue +append -colors 4", 2, 1},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string file = "im" + std::to_string(k++) + ".pcx";
    run("cd '" + dir_ + "' && convert -seed 5 " + c.source + " -type palette PCX:" + file + " 2>&1");
    check_against_imagemagick(file, c.w, c.h);
  }
}

TEST_F(PcxFromOtherPrograms, WrittenByFfmpegWithPaddedLines) {
  if (!have("ffmpeg") || !have("convert")) GTEST_SKIP() << "no ffmpeg or ImageMagick";
  struct Case {
    int32_t w, h;
  };
  for (const Case& c : {Case{13, 7}, Case{64, 20}, Case{3, 3}}) {
    std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    SCOPED_TRACE(size);
    std::string file = "ff" + size + ".pcx";
    run("cd '" + dir_ + "' && ffmpeg -v error -y -f lavfi -i testsrc=size=" + size +
        " -frames:v 1 -pix_fmt pal8 " + file + " 2>&1");
    Bytes bytes = qortest::read_file(dir_ + "/" + file);
    ASSERT_GT(bytes.size(), 128u);
    int bpl = bytes[66] | (bytes[67] << 8);
    EXPECT_EQ(bpl, (c.w + 1) & ~1) << "ffmpeg pads lines to an even length";
    check_against_imagemagick(file, c.w, c.h);
  }
}

}  // namespace
}  // namespace qor::gfxtest
