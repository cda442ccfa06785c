// qorkit reading pictures and palettes: PNG of every colour type, PCX, the
// palette sources, and matching colours to a palette.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "process_runner.h"
#include "qorkit.h"
#include "resources/graphics.h"
#include "resources/palette_files.h"

namespace {

using qorkit::Bytes;

// A PNG written with libpng. `palette` (8-bit RGB triples) and `alpha`
// (tRNS) are used for indexed pictures; `rows` hold packed samples.
struct PngImage {
  // depth is the bit depth per sample and type a PNG_COLOR_TYPE_* value; both go unchanged into
  // png_set_IHDR.
  int width, height, depth, type;
  std::vector<uint8_t> samples;  // height rows of packed bytes
  std::vector<uint8_t> palette;
  // One tRNS alpha per palette entry, in order; in PNG, entries past its end stay fully opaque.
  std::vector<uint8_t> alpha;
};

// libpng write callback: appends each piece of encoded output to the Bytes buffer that
// png_set_write_fn registered as the io pointer.
void png_append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Encodes s in memory, unlaced, writing one row at a time. On a libpng error it records a test
// failure and returns an empty buffer, so the decoder then sees no bytes.
Bytes encode_png(const PngImage& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point, so it must be set before any call that
  // can fail; the write structs are freed on that path as well.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng failed to write the test picture";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_append, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  // Only complete RGB triples become PLTE entries; a trailing one or two bytes are ignored.
  for (size_t i = 0; i + 2 < s.palette.size(); i += 3)
    plte.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
  // PLTE is written only when triples were given, so the RGB and grey cases get none.
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
  if (!s.alpha.empty())
    png_set_tRNS(png, info, const_cast<uint8_t*>(s.alpha.data()), int(s.alpha.size()), nullptr);
  png_write_info(png, info);
  // Row length comes from the sample count, so samples must hold exactly height rows of equal
  // length. For example, the indexed test has 4 bytes over 2 rows: 2 bytes per row, three 4-bit
  // pixels plus one padding nibble.
  size_t stride = s.samples.size() / s.height;
  for (int y = 0; y < s.height; y++)
    png_write_row(png, const_cast<uint8_t*>(s.samples.data() + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Decodes with decode_png, marks the test failed but carries on if it refuses, and returns
// whatever Picture it filled.
qorkit::Picture decode(const Bytes& b) {
  qorkit::Picture p;
  std::string error;
  EXPECT_TRUE(qorkit::decode_png(b, &p, &error)) << error;
  return p;
}

TEST(QorkitPng, IndexedPicturesKeepIndexesPaletteAndTransparency) {
  // 4-bit indexes, three colours, colour 2 fully transparent, colour 1 half.
  PngImage s{3, 2, 4, PNG_COLOR_TYPE_PALETTE, {0x01, 0x20, 0x21, 0x00}, {255, 0, 0, 4, 8, 12, 9, 9, 9},
            {255, 128, 0}};
  qorkit::Picture p = decode(encode_png(s));
  ASSERT_TRUE(p.indexed);
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  // Nibbles unpack high first: row 0 is 0x01, 0x20, giving 0, 1, 2 (the low nibble of 0x20 is
  // padding); row 1 is 0x21, 0x00, giving 2, 1, 0.
  EXPECT_EQ(p.pixels, (Bytes{0, 1, 2, 2, 1, 0}));
  // 255 >> 2 = 63; 4, 8 and 12 become 1, 2 and 3; 9 becomes 2.
  const uint8_t want[9] = {63, 0, 0, 1, 2, 3, 2, 2, 2};
  EXPECT_EQ(0, std::memcmp(p.palette.data(), want, 9)) << "components shifted right by 2";
  // The 768-byte palette is zero past the three entries the PNG defines.
  for (int i = 9; i < 768; i++) ASSERT_EQ(p.palette[i], 0);
  EXPECT_FALSE(p.clear[0]);
  EXPECT_FALSE(p.clear[1]) << "only alpha 0 is transparent";
  EXPECT_TRUE(p.clear[2]);
}

TEST(QorkitPng, OtherColourTypesBecomeRgba) {
  struct Case {
    const char* name;
    PngImage png;
    Bytes rgba;
  };
  // 16-bit samples keep their high byte, so 0x1234 gives 0x12. 1-bit grey 0xA0 is the bits 1, 0, 1
  // for three pixels, which expand to 255, 0, 255. Grey and alpha copy the grey value into R, G
  // and B.
  const std::vector<Case> cases = {
      {"rgb", {2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 250, 251, 252}, {}, {}},
       {1, 2, 3, 255, 250, 251, 252, 255}},
      {"rgba", {2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 0, 9, 8, 7, 200}, {}, {}},
       {1, 2, 3, 0, 9, 8, 7, 200}},
      {"grey", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {0, 77}, {}, {}}, {0, 0, 0, 255, 77, 77, 77, 255}},
      {"grey, 1 bit", {3, 1, 1, PNG_COLOR_TYPE_GRAY, {0xA0}, {}, {}},
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey and alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {5, 0}, {}, {}}, {5, 5, 5, 0}},
      {"rgb, 16 bits", {1, 1, 16, PNG_COLOR_TYPE_RGB, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}, {}, {}},
       {0x12, 0xAB, 0xFF, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // decode already flags a refusal, so these comparisons only check the content.
    qorkit::Picture p = decode(encode_png(c.png));
    EXPECT_FALSE(p.indexed);
    EXPECT_EQ(p.pixels, c.rgba);
  }
}

TEST(QorkitPng, DamagedFilesAreRefusedWithAMessage) {
  // A 4 x 4 RGB picture, 48 samples all 7, as the base for each kind of damage.
  PngImage s{4, 4, 8, PNG_COLOR_TYPE_RGB, Bytes(48, 7), {}, {}};
  const Bytes good = encode_png(s);
  std::vector<std::pair<std::string, Bytes>> cases;
  // The cuts fall inside the 8-byte signature, inside IHDR, past IHDR, and 13 bytes before the
  // end, which removes the 12-byte IEND chunk and one byte more.
  for (size_t cut : {size_t(4), size_t(20), size_t(40), good.size() - 13})
    cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + cut)});
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0xFF;
  cases.push_back({"a flipped byte", flipped});
  // Byte 16 is the most significant byte of IHDR's big-endian width: it follows the 8 signature
  // bytes and the chunk's 4-byte length and 4-byte type.
  Bytes huge = good;
  huge[16] = 0x7F;  // width 0x7F000004 (the CRC then fails too, either is refused)
  cases.push_back({"huge width", huge});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    qorkit::Picture p;
    std::string error;
    EXPECT_FALSE(qorkit::decode_png(bytes, &p, &error));
    // Every refusal must also say why.
    EXPECT_FALSE(error.empty());
  }
}

// A PCX written by hand: w x h, one plane, `line` bytes per line.
Bytes pcx_bytes(int w, int h, int line, const Bytes& encoded, bool with_palette) {
  // A 128-byte header, then the encoded data, then room for a 769-byte palette block: a marker
  // plus 256 RGB triples.
  Bytes b(128 + encoded.size() + 769, 0);
  // Bytes 0 to 3 are the PCX manufacturer mark, the version, run-length encoding and 8 bits per
  // pixel.
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // Xmax and Ymax at bytes 8 and 10 are inclusive with Xmin and Ymin left at 0, hence w - 1 and h
  // - 1. Only their low bytes are set, so w and h must be 1 to 256.
  b[8] = uint8_t(w - 1);
  b[10] = uint8_t(h - 1);
  // Byte 65 is the plane count, and byte 66 the low byte of the bytes per line, which may exceed w
  // to add padding.
  b[65] = 1;
  b[66] = uint8_t(line);
  std::copy(encoded.begin(), encoded.end(), b.begin() + 128);
  auto palette = b.begin() + 128 + std::ptrdiff_t(encoded.size());
  // Without a palette the reserved tail is erased, so the file ends right after the data.
  if (!with_palette) {
    b.erase(palette, b.end());
    return b;
  }
  *palette = 12;
  // The 12 marker comes first, then entry bytes 0..255 in order as 8-bit components.
  for (int i = 0; i < 768; i++) palette[1 + i] = uint8_t(i);
  return b;
}

TEST(QorkitPcx, DecodesRunsPaddingAndPalette) {
  // 3 x 2 with one padding byte per line; a run of 3 and single bytes.
  Bytes b = pcx_bytes(3, 2, 4, {0xC3, 200, 9, 1, 2, 3, 4}, true);
  qorkit::Picture p;
  std::string error;
  ASSERT_TRUE(qorkit::decode_pcx(b, &p, &error)) << error;
  EXPECT_TRUE(p.indexed);
  EXPECT_EQ(p.pixels, (Bytes{200, 200, 200, 1, 2, 3}));
  // Each 8-bit file component i is read as i >> 2; for example, 255 becomes 63.
  for (int i = 0; i < 768; i++) ASSERT_EQ(p.palette[i], uint8_t(i) >> 2);

  qorkit::Picture q;
  // Only 3 data bytes for two 4-byte lines, and no palette: the second line is missing.
  EXPECT_FALSE(qorkit::decode_pcx(pcx_bytes(3, 2, 4, {0xC3, 200, 9}, false), &q, &error));
  EXPECT_NE(error.find("cut short"), std::string::npos) << error;
  Bytes planes = b;
  // Three planes is not the single-plane 8-bit layout decode_pcx accepts.
  planes[65] = 3;
  EXPECT_FALSE(qorkit::decode_pcx(planes, &q, &error));
  EXPECT_NE(error.find("not an 8-bit"), std::string::npos) << error;
}

TEST(QorkitColours, RgbaPixelsTakeTheNearestColourButNeverZero) {
  qorkit::Palette pal{};
  const uint8_t colours[] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 1, 1, 1, 63, 63, 63};
  std::memcpy(pal.data(), colours, sizeof colours);
  // Entries 5..255 are also white, so a white pixel matches many entries and must take the lowest,
  // 4.
  for (int i = 5; i < 256; i++) pal[3 * i] = 63, pal[3 * i + 1] = 63, pal[3 * i + 2] = 63;
  qorkit::Picture p;
  p.width = 7;
  p.height = 1;
  p.pixels = {
      255, 0, 0, 255,      // exact red
      0, 252, 0, 1,        // green, barely opaque
      0, 0, 0, 255,        // black: colour 0 is transparent, so the darkest other
      200, 10, 10, 255,    // nearest red
      255, 255, 255, 0,    // transparent white
      250, 250, 250, 255,  // white: the first of the equal whites
      5, 5, 5, 255,        // 5 >> 2 = 1: exactly colour 3
  };
  // Green maps to 2 even at alpha 1. Black maps to 3, (1,1,1), because 0 is kept for transparency.
  // (200,10,10) is nearest red, 1. (250,250,250) maps to the first white, 4.
  EXPECT_EQ(qorkit::to_indexes(p, pal), (Bytes{1, 2, 3, 1, 0, 4, 3}));
}

TEST(QorkitColours, IndexedPixelsKeepMatchingEntriesAndRemapTheRest) {
  qorkit::Palette pal{};
  const uint8_t colours[] = {0, 0, 0, 10, 20, 30, 40, 50, 60};
  std::memcpy(pal.data(), colours, sizeof colours);
  qorkit::Picture p;
  p.indexed = true;
  p.width = 5;
  p.height = 1;
  p.pixels = {0, 1, 2, 3, 4};
  // 0 and 1 as in pal; 2 is pal's colour 1 elsewhere; 3 is transparent;
  // 4 is near pal's colour 2.
  const uint8_t mine[] = {0, 0, 0, 10, 20, 30, 10, 20, 30, 40, 50, 60, 41, 49, 60};
  std::memcpy(p.palette.data(), mine, sizeof mine);
  p.clear[3] = true;
  // Index 3's colour (40,50,60) equals pal's entry 2, but because it is clear it still maps to 0.
  EXPECT_EQ(qorkit::to_indexes(p, pal), (Bytes{0, 1, 1, 0, 2}));
}

TEST(QorkitColours, PaletteFromTheColoursUsed) {
  qorkit::Picture a, b;
  a.width = 3;
  a.height = 1;
  a.pixels = {9, 9, 9, 0,  // transparent: not a colour
              100, 0, 0, 255, 101, 1, 2, 255};  // the same colour once in 0..63
  b.width = 2;
  b.height = 1;
  b.pixels = {0, 0, 0, 255, 0, 0, 200, 255};  // opaque black needs an entry besides 0
  qorkit::Palette pal;
  std::string error;
  ASSERT_TRUE(qorkit::palette_from_colours({&a, &b}, &pal, &error)) << error;
  // Entry 0 stays black for transparency. 100 >> 2 and 101 >> 2 are both 25, so they share entry
  // 1. Opaque black takes entry 2, and 200 >> 2 = 50 takes entry 3. Entries follow first
  // appearance, picture a before b.
  const uint8_t want[] = {0, 0, 0, 25, 0, 0, 0, 0, 0, 0, 0, 50};
  EXPECT_EQ(0, std::memcmp(pal.data(), want, sizeof want));
  for (size_t i = sizeof want; i < 768; i++) ASSERT_EQ(pal[i], 0);
  // The transparent pixel maps to 0, and both near-reds map to 1.
  EXPECT_EQ(qorkit::to_indexes(a, pal), (Bytes{0, 1, 1}));
  EXPECT_EQ(qorkit::to_indexes(b, pal), (Bytes{2, 3}));

  qorkit::Picture many;
  many.width = 256;
  many.height = 1;
  for (int i = 0; i < 256; i++)  // 256 colours, all different in 0..63 terms
    many.pixels.insert(many.pixels.end(), {uint8_t(i % 64 * 4), uint8_t(i / 64 * 4), 4, 255});
  // Only 255 entries are free besides 0, too few for 256 opaque colours, so the palette is refused
  // and the message mentions --palette.
  EXPECT_FALSE(qorkit::palette_from_colours({&many}, &pal, &error));
  EXPECT_NE(error.find("--palette"), std::string::npos) << error;
}

TEST(QorkitPalette, EverySourceKindGivesItsPalette) {
  const std::string dir = qortest::make_temp_dir();
  qorkit::Palette pal{};
  // (i * 5) % 64 keeps every component within 0..63 while varying it between entries.
  for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 5) % 64);

  // Builds a file of the given size with the 7-byte magic at its start and the 0..63 palette at
  // offset at.
  auto with_magic = [&](const uint8_t* magic, size_t at, size_t size) {
    Bytes b(size, 0);
    std::memcpy(b.data(), magic, 7);
    std::memcpy(b.data() + at, pal.data(), 768);
    return b;
  };
  // A 1 x 1 PCX without its palette block; the marker and palette are appended by hand below.
  Bytes pcx = pcx_bytes(1, 1, 1, {5}, false);
  pcx.push_back(12);
  // PCX palettes hold 8-bit components; the low bits set to 3 must vanish when the reader shifts
  // right by 2.
  for (int i = 0; i < 768; i++) pcx.push_back(uint8_t(pal[i] << 2 | 3));
  std::vector<uint8_t> plte;
  // The PNG's PLTE holds the components multiplied by 4.
  for (int i = 0; i < 768; i++) plte.push_back(uint8_t(pal[i] << 2));
  std::string list;
  // A text list of 256 lines, each holding three space-separated 8-bit components.
  for (int i = 0; i < 256; i++)
    list += std::to_string(pal[3 * i] * 4) + " " + std::to_string(pal[3 * i + 1] * 4) + " " +
            std::to_string(pal[3 * i + 2] * 4) + "\n";

  const std::vector<std::pair<std::string, Bytes>> sources = {
      {"a.pal", with_magic(qor::kPalMagic, 8, 1352)},
      {"a.fpg", with_magic(qor::kFpgMagic, 8, 1352)},
      {"a.fnt", with_magic(qor::kFntMagic, 8, 5452)},
      {"a.map", with_magic(qor::kMapMagic, 48, 1394)},
      {"a.pcx", pcx},
      {"a.png", encode_png({1, 1, 8, PNG_COLOR_TYPE_PALETTE, {0}, plte, {}})},
      {"a.txt", Bytes(list.begin(), list.end())},
  };
  for (const auto& [name, bytes] : sources) {
    SCOPED_TRACE(name);
    qortest::write_file(dir + "/" + name, bytes);
    qorkit::Palette got{};
    std::string error;
    ASSERT_TRUE(qorkit::read_palette_source(dir + "/" + name, &got, &error)) << error;
    // Every kind must yield exactly the 0..63 palette.
    EXPECT_EQ(got, pal);
  }
}

TEST(QorkitPalette, BadSourcesAreRefused) {
  const std::string dir = qortest::make_temp_dir();
  Bytes short_pal(100, 0);
  std::memcpy(short_pal.data(), qor::kPalMagic, 7);
  Bytes bright(1352, 0);
  std::memcpy(bright.data(), qor::kFpgMagic, 7);
  // Offset 8 + 3 * 17 + 1 is colour 17's green component, and 64 is one past the 0..63 range.
  bright[8 + 3 * 17 + 1] = 64;
  const std::vector<std::tuple<std::string, Bytes, std::string>> cases = {
      {"short.pal", short_pal, "too short"},
      {"bright.fpg", bright, "above 63 at colour 17"},
      // An RGB picture gives its colours, so it needs at least one visible pixel.
      {"clear.png", encode_png({2, 1, 8, PNG_COLOR_TYPE_RGBA, {1, 2, 3, 0, 9, 9, 9, 0}, {}, {}}),
       "no visible pixel"},
      {"junk.bin", Bytes{0, 1, 2, 3}, "not a PAL, FPG, MAP, FNT, indexed PNG, PCX or list"},
  };
  for (const auto& [name, bytes, message] : cases) {
    SCOPED_TRACE(name);
    qortest::write_file(dir + "/" + name, bytes);
    qorkit::Palette got;
    std::string error;
    EXPECT_FALSE(qorkit::read_palette_source(dir + "/" + name, &got, &error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
    // The file name must appear in the message as well as the reason.
    EXPECT_NE(error.find(name), std::string::npos) << "names the file: " << error;
  }
  qorkit::Palette got;
  std::string error;
  // A file that does not exist is refused, with its name in the message.
  EXPECT_FALSE(qorkit::read_palette_source(dir + "/missing.pal", &got, &error));
  EXPECT_NE(error.find("missing.pal"), std::string::npos) << error;
}

// How far pictures are from a palette of red (colour 1), blue (2) and, at
// 0 and 3..255, black. Distances worked out by hand on 8-bit colours.
TEST(QorkitPalette, FitCountsPixelsAndColoursOutsideWithTheLargestDistance) {
  qorkit::Palette pal{};
  pal[3] = 63;      // colour 1 red
  pal[3 * 2 + 2] = 63;  // colour 2 blue
  // Builds an RGBA picture of width w; its height comes from the byte count at 4 bytes per pixel.
  auto rgba = [](std::vector<uint8_t> px, int w) {
    qorkit::Picture p;
    p.width = w;
    p.height = int32_t(px.size() / 4 / size_t(w));
    p.pixels = std::move(px);
    return p;
  };
  struct Case {
    const char* name;
    qorkit::Picture picture;
    // pixels and colours count the opaque pixels and the distinct colours that lie outside the
    // palette in 0..63 terms. largest is the greatest such distance as a whole number, and from
    // and to hold that colour and its nearest entry in 8-bit terms.
    int64_t pixels;
    int colours, largest;
    std::vector<uint8_t> from, to;
  };
  qorkit::Picture indexed;
  indexed.width = 4;
  indexed.height = 1;
  indexed.indexed = true;
  // Pixel 0 is clear, the two 1s are green and lie outside, and the 2 is blue, which matches: two
  // pixels and one colour.
  indexed.pixels = {0, 1, 1, 2};
  indexed.clear[0] = true;            // colour 0 transparent: not counted
  indexed.palette[3 * 1 + 1] = 63;    // its colour 1 is green: nearest black, 255 away
  indexed.palette[3 * 2 + 2] = 63;    // its colour 2 is blue, as in the palette
  const std::vector<Case> cases = {
      {"all inside", rgba({255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}, 3), 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
      // 252..255 all stand for 63: still red.
      {"same in 0..63 terms", rgba({252, 1, 2, 255}, 1), 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
      {"transparent pixels do not count", rgba({0, 255, 0, 0}, 1), 0, 0, 0, {0, 0, 0}, {0, 0, 0}},
      // Orange twice (128 from red), dark red once (sqrt(100^2) = 100 from black
      // at 100, 155 from red: black).
      {"two colours outside", rgba({255, 128, 0, 255, 255, 128, 0, 255, 100, 0, 0, 255}, 3), 3, 2, 128,
       {255, 128, 0}, {255, 0, 0}},
      // (200, 200, 200): black sqrt(3) x 200 = 346.4, red sqrt(55^2 + 2 x 200^2)
      // = 288.2, blue the same: red is the lower index.
      {"grey", rgba({200, 200, 200, 255}, 1), 1, 1, 288, {200, 200, 200}, {255, 0, 0}},
      {"indexed", indexed, 2, 1, 255, {0, 255, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entry components are scaled back to 8 bits, so 63 stands for 255, as the expected to value
    // (255, 0, 0) shows.
    qorkit::PaletteFit fit = qorkit::palette_fit(c.picture, pal);
    EXPECT_EQ(fit.pixels, c.pixels);
    EXPECT_EQ(fit.colours, c.colours);
    EXPECT_EQ(fit.largest, c.largest);
    EXPECT_EQ(std::vector<uint8_t>(fit.from, fit.from + 3), c.from);
    EXPECT_EQ(std::vector<uint8_t>(fit.to, fit.to + 3), c.to);
    // fit_warnings returns something exactly when some pixel lies outside the palette.
    EXPECT_EQ(qorkit::fit_warnings("p.png", fit).empty(), c.pixels == 0);
  }
}

}  // namespace
