// FLI/FLC chunk decoding against hand-made chunks: each case writes what the
// chunk's rule says, and hostile chunks never write outside the animation or
// the target (a border of guard bytes around the target shows it).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/flic_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v as two bytes, low byte first, the little-endian order the chunk fields use; bits above
// 16 are dropped.
void add16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Writes four little-endian bytes, the low half first through add16.
void add32(Bytes& b, uint32_t v) {
  add16(b, v & 0xFFFF);
  add16(b, v >> 16);
}
// A chunk is a 4-byte size that counts its own 6-byte header, then a 2-byte type, then the data;
// empty data gives a size of 6.
Bytes chunk(uint16_t type, const Bytes& data) {
  Bytes c;
  add32(c, uint32_t(data.size() + 6));
  add16(c, type);
  c.insert(c.end(), data.begin(), data.end());
  return c;
}

// A target of w x h inside a buffer with a guard border of 8 bytes all round.
struct Screen {
  static constexpr int kGuard = 8;
  int w, h, pitch;
  Bytes mem;
  // The whole buffer starts as 0xEE and only the w x h interior is set to `fill`, so any border
  // byte that is no longer 0xEE shows a write outside; pitch spans both side borders.
  Screen(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), pitch(w_ + 2 * kGuard) {
    mem.assign(size_t(pitch) * size_t(h + 2 * kGuard), 0xEE);
    for (int y = 0; y < h; y++) std::memset(at(0, y), fill, size_t(w));
  }
  // Coordinates are relative to the interior's top-left corner; from -kGuard up to w + kGuard - 1
  // they reach the border bytes.
  uint8_t* at(int x, int y) { return mem.data() + size_t(y + kGuard) * size_t(pitch) + size_t(x + kGuard); }
  // The pitch handed over is the full buffer row, so a decoder that stepped rows by width would
  // land in the side border.
  qor::Target target() {
    qor::Target t;
    t.pixels = at(0, 0);
    t.width = w, t.height = h, t.pitch = pitch;
    t.x0 = 0, t.x1 = w, t.y0 = 0, t.y1 = h;
    return t;
  }
  bool guard_intact() {
    for (int y = -kGuard; y < h + kGuard; y++)
      for (int x = -kGuard; x < w + kGuard; x++)
        if ((x < 0 || y < 0 || x >= w || y >= h) && *at(x, y) != 0xEE) return false;
    return true;
  }
};

// Joins all chunks into one frame body whose available and full sizes are equal, so these frames
// are never cut short. The animation is placed at (x, y) and is as large as the screen unless aw
// and ah are given. The canvas keeps rgb, touched and unknown from one call to the next.
qor::FlicFrame decode(Screen& s, qor::FlicCanvas& c, const std::vector<Bytes>& chunks, int64_t x = 0,
                      int64_t y = 0, int aw = -1, int ah = -1) {
  Bytes data;
  for (const Bytes& k : chunks) data.insert(data.end(), k.begin(), k.end());
  c.target = s.target();
  c.x = x, c.y = y;
  c.width = aw < 0 ? s.w : aw;
  c.height = ah < 0 ? s.h : ah;
  return qor::flic_decode_frame(data.data(), data.size(), data.size(), int(chunks.size()), c);
}

// There are two colour packets, each a skip and a count. The first skips 0 and sets 0..15; the
// second skips 16 more from where the first stopped, so it sets 32..47. Colour 40 is the ninth of
// the second packet: red 100 + 8 = 108, blue 4.
TEST(FlicDecode, TwoColourPacketsSetTheirRanges) {
  Bytes d;
  add16(d, 2);
  d.insert(d.end(), {0, 16});
  for (int i = 0; i < 16; i++) d.insert(d.end(), {uint8_t(i), 1, 2});
  d.insert(d.end(), {16, 16});
  for (int i = 0; i < 16; i++) d.insert(d.end(), {uint8_t(100 + i), 3, 4});
  Screen s(4, 4);
  qor::FlicCanvas c;
  ASSERT_EQ(decode(s, c, {chunk(4, d)}), qor::FlicFrame::ok);
  for (int i = 0; i < 256; i++) EXPECT_EQ(c.touched[i], (i < 16) || (i >= 32 && i < 48)) << i;
  EXPECT_EQ(c.rgb[3 * 5], 5);
  EXPECT_EQ(c.rgb[3 * 40], 108);
  EXPECT_EQ(c.rgb[3 * 40 + 2], 4);
}

// 64-level colours are the 256-level ones times 4.
TEST(FlicDecode, SixtyFourLevelColoursAreTimesFour) {
  Bytes d64, d256;
  add16(d64, 1);
  add16(d256, 1);
  // One packet sets two colours from colour 7. Each 64-level value times 4 is the matching
  // 256-level one (10 -> 40, 63 -> 252), so both canvases end with identical tables.
  d64.insert(d64.end(), {7, 2, 10, 20, 63, 0, 1, 2});
  d256.insert(d256.end(), {7, 2, 40, 80, 252, 0, 4, 8});
  Screen s(2, 2);
  qor::FlicCanvas a, b;
  decode(s, a, {chunk(11, d64)});
  decode(s, b, {chunk(4, d256)});
  EXPECT_EQ(std::memcmp(a.rgb, b.rgb, 768), 0);
  EXPECT_TRUE(a.touched[7] && a.touched[8] && !a.touched[9]);
}

// A count of 0 means 256 colours.
TEST(FlicDecode, ColourCountZeroIsAll) {
  Bytes d;
  add16(d, 1);
  d.insert(d.end(), {0, 0});
  // Colour 255 gets green 255 - 255 = 0.
  for (int i = 0; i < 256; i++) d.insert(d.end(), {uint8_t(i), uint8_t(255 - i), 9});
  Screen s(2, 2);
  qor::FlicCanvas c;
  EXPECT_EQ(decode(s, c, {chunk(4, d)}), qor::FlicFrame::ok);
  EXPECT_TRUE(c.touched[255]);
  EXPECT_EQ(c.rgb[3 * 255 + 1], 0);
}

TEST(FlicDecode, LineDeltaFromLineTenLeavesTheLinesAbove) {
  Bytes d;
  add16(d, 10);  // first line
  add16(d, 2);   // lines
  d.insert(d.end(), {2, 3, 2, 5, 6, 1, uint8_t(-3), 9});  // skip 3, copy 5 6; skip 1, run of 3 x 9
  d.insert(d.end(), {0});
  Screen s(16, 16, 1);
  qor::FlicCanvas c;
  ASSERT_EQ(decode(s, c, {chunk(12, d)}), qor::FlicFrame::ok);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t want = 1;
      if (y == 10 && x == 3) want = 5;
      if (y == 10 && x == 4) want = 6;
      if (y == 10 && x >= 6 && x <= 8) want = 9;
      EXPECT_EQ(*s.at(x, y), want) << x << "," << y;
    }
}

TEST(FlicDecode, WordDeltaSkipsLinesAndSetsTheLastPixel) {
  Bytes d;
  add16(d, 2);       // two lines with packets
  add16(d, 0xFFFE);  // skip 2 lines
  add16(d, 0x8000 | 77);  // last pixel of line 2
  add16(d, 1);       // one packet
  d.insert(d.end(), {1, 1, 4, 5});  // skip 1, copy one pair
  add16(d, 1);
  d.insert(d.end(), {0, uint8_t(-2), 8, 9});  // repeat the pair twice
  Screen s(8, 6);
  qor::FlicCanvas c;
  ASSERT_EQ(decode(s, c, {chunk(7, d)}), qor::FlicFrame::ok);
  Bytes row2 = {0, 4, 5, 0, 0, 0, 0, 77}, row3 = {8, 9, 8, 9, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(s.at(0, 2), s.at(8, 2)), row2);
  EXPECT_EQ(Bytes(s.at(0, 3), s.at(8, 3)), row3);
  EXPECT_EQ(Bytes(s.at(0, 0), s.at(8, 0)), Bytes(8, 0));
}

TEST(FlicDecode, ByteRunLiteralAndBlack) {
  Bytes brun;
  for (int y = 0; y < 3; y++) brun.insert(brun.end(), {2, 2, uint8_t(y + 1), uint8_t(-2), 7, 8});
  Screen s(4, 3, 5);
  qor::FlicCanvas c;
  ASSERT_EQ(decode(s, c, {chunk(15, brun)}), qor::FlicFrame::ok);
  EXPECT_EQ(Bytes(s.at(0, 2), s.at(4, 2)), (Bytes{3, 3, 7, 8}));
  Bytes lit;
  // Twelve bytes are the 4 x 3 picture copied row by row, so row 1 is 4..7.
  for (int i = 0; i < 12; i++) lit.push_back(uint8_t(i));
  ASSERT_EQ(decode(s, c, {chunk(16, lit)}), qor::FlicFrame::ok);
  EXPECT_EQ(Bytes(s.at(0, 1), s.at(4, 1)), (Bytes{4, 5, 6, 7}));
  // Type 13 clears the picture to 0 and type 18 is accepted without being listed; only type 99
  // ends up in `unknown`.
  ASSERT_EQ(decode(s, c, {chunk(13, {}), chunk(18, {1, 2, 3}), chunk(99, {})}), qor::FlicFrame::ok);
  EXPECT_EQ(Bytes(s.at(0, 1), s.at(4, 1)), Bytes(4, 0));
  EXPECT_EQ(c.unknown, std::vector<int>{99});
}

// An animation larger than the target, placed partly outside it, writes only
// the visible part.
TEST(FlicDecode, ClippedToTheTarget) {
  Bytes lit(20 * 10, 3);
  Screen s(8, 6);
  qor::FlicCanvas c;
  // The first frame covers the target from (-3, -2), and its trailing type 13 chunk clears the
  // visible part back to 0. The second starts at (5, 4) and reaches past the right and bottom
  // edges, so only x >= 5, y >= 4 take the 3. Together the two frames test all four edges against
  // the guard.
  ASSERT_EQ(decode(s, c, {chunk(16, lit), chunk(13, {})}, -3, -2, 20, 10), qor::FlicFrame::ok);
  ASSERT_EQ(decode(s, c, {chunk(16, lit)}, 5, 4, 20, 10), qor::FlicFrame::ok);
  EXPECT_TRUE(s.guard_intact());
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(*s.at(x, y), x >= 5 && y >= 4 ? 3 : 0) << x << "," << y;
}

struct HostileCase {
  const char* name;
  Bytes frame;
  qor::FlicFrame result;
};

// Overwrites the chunk's 4-byte little-endian size field and leaves the type and data as they
// were.
Bytes with_size(Bytes c, uint32_t size) {
  for (int i = 0; i < 4; i++) c[size_t(i)] = uint8_t(size >> (8 * i));
  return c;
}

class FlicHostile : public testing::TestWithParam<HostileCase> {};

// Each frame is one chunk, given whole (available equals full size), for an 8 x 6 animation at the
// origin. The result must match and the border must stay untouched.
TEST_P(FlicHostile, NeverWritesOutside) {
  Screen s(8, 6);
  qor::FlicCanvas c;
  const Bytes& f = GetParam().frame;
  c.target = s.target();
  c.width = 8, c.height = 6;
  EXPECT_EQ(qor::flic_decode_frame(f.data(), f.size(), f.size(), 1, c), GetParam().result);
  EXPECT_TRUE(s.guard_intact());
}

Bytes long_run_line() {
  Bytes d = {1, 127, 4};  // one packet of 127 x 4 on an 8-wide line
  return chunk(15, d);
}
Bytes far_delta() {
  Bytes d;
  add16(d, 5);
  add16(d, 1);
  d.insert(d.end(), {3, 250, 1, 7, 250, uint8_t(-127), 9, 10, 2, 1, 2});
  return chunk(12, d);
}
// 0xC000 read as a signed 16-bit word is -16384, a line skip far below the 6-line picture; the
// packet after it must still leave the border intact and the frame decodes as ok.
Bytes deep_skip() {
  Bytes d;
  add16(d, 1);
  add16(d, 0xC000);
  add16(d, 1);
  d.insert(d.end(), {0, 1, 1, 1});
  return chunk(7, d);
}

// The lambda names each instance after its case. header_cut is 3 bytes, shorter than a 6-byte
// chunk header.
INSTANTIATE_TEST_SUITE_P(
    FlicDecode, FlicHostile,
    testing::Values(HostileCase{"chunk_larger_than_frame", with_size(chunk(16, Bytes(10, 1)), 1000),
                                qor::FlicFrame::corrupt},
                    HostileCase{"chunk_size_zero", with_size(chunk(16, Bytes(10, 1)), 0), qor::FlicFrame::corrupt},
                    HostileCase{"literal_short", chunk(16, Bytes(10, 1)), qor::FlicFrame::corrupt},
                    HostileCase{"run_past_line", long_run_line(), qor::FlicFrame::corrupt},
                    HostileCase{"delta_past_line", far_delta(), qor::FlicFrame::ok},
                    HostileCase{"skip_below_the_picture", deep_skip(), qor::FlicFrame::ok},
                    HostileCase{"header_cut", Bytes{20, 0, 0}, qor::FlicFrame::corrupt}),
    [](const testing::TestParamInfo<HostileCase>& p) { return p.param.name; });

// The file ended inside the frame: what is there is drawn, and it says so.
TEST(FlicDecode, TruncatedFrameIsDrawnInPart) {
  Bytes lit(48, 6);
  Bytes c16 = chunk(16, lit);
  Screen s(8, 6);
  qor::FlicCanvas c;
  c.target = s.target();
  c.width = 8, c.height = 6;
  // Only 30 of the 54 bytes are available. That leaves 24 bytes of pixel data after the header,
  // which are rows 0..2 of the 8-wide picture, so (7, 2) is the last pixel drawn and row 3 stays
  // 0.
  EXPECT_EQ(qor::flic_decode_frame(c16.data(), 30, c16.size(), 1, c), qor::FlicFrame::truncated);
  EXPECT_EQ(*s.at(7, 2), 6);
  EXPECT_EQ(*s.at(0, 3), 0);
  EXPECT_TRUE(s.guard_intact());
}

TEST(FlicDecode, Header) {
  Bytes h(128, 0);
  // The frame count sits little-endian at offsets 6..7 (3), the width at 8..9 (64 + 256 = 320) and
  // the height at 10..11 (200).
  h[4] = 0x11, h[5] = 0xAF, h[6] = 3, h[8] = 64, h[9] = 1, h[10] = 200;
  qor::FlicHeader fh;
  EXPECT_TRUE(qor::flic_header(h.data(), h.size(), fh));
  EXPECT_EQ(fh.frames, 3);
  EXPECT_EQ(fh.width, 320);
  EXPECT_EQ(fh.height, 200);
  // Changing byte 5 of the two-byte value at offsets 4..5 makes the header rejected, and so does a
  // buffer one byte short of 128.
  h[5] = 0xAE;
  EXPECT_FALSE(qor::flic_header(h.data(), h.size(), fh));
  EXPECT_FALSE(qor::flic_header(h.data(), 127, fh));
}

}  // namespace
