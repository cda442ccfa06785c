// FLI/FLC chunk decoders. Every read goes through a bounded reader and every
// write through a clipped run, so a hostile file can neither read past its
// chunk nor write past the animation or the target.
#include "sound/flic_decode.h"

#include <algorithm>
#include <cstring>

namespace qor {

namespace {

// These are little-endian reads. u32 widens the top byte on its own so that shifting a byte whose
// high bit is set into bit 31 cannot overflow int. Example: the bytes 01 02 03 04 give 0x04030201.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// A bounded cursor over one chunk's body. A read that would pass n sets bad and yields 0 or null.
// bad never clears, so the decoders loop while !bad, and the chunk is then reported corrupt.
struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool bad = false;

  // The test is n - at rather than at + k, so a huge k cannot wrap. at only advances after this
  // succeeds, so at never exceeds n and the subtraction cannot underflow.
  bool has(size_t k) {
    if (n - at >= k) return true;
    bad = true;
    return false;
  }
  uint8_t byte() { return has(1) ? p[at++] : 0; }
  int8_t sbyte() { return int8_t(byte()); }
  uint16_t word() {
    if (!has(2)) return 0;
    at += 2;
    return u16(p + at - 2);
  }
  // k bytes to copy, or null when they are not there.
  const uint8_t* take(size_t k) {
    if (!has(k)) return nullptr;
    at += k;
    return p + at - k;
  }
};

// Writes into the target through the canvas. Each run is clipped both to the animation's width and
// height and to the target's clip rectangle.
struct Painter {
  FlicCanvas& c;

  // The columns [a, b) of `line` that may be written, in animation columns.
  bool span(int64_t line, int64_t col, int64_t len, int64_t& a, int64_t& b, uint8_t*& row) const {
    // Example: col 10, len 20, width 25, c.x 100, target x0 105 and x1 400 give a = max(10, 0, 5)
    // = 10 and b = min(30, 25, 300) = 25, so columns 10..24 are written.
    if (line < 0 || line >= c.height) return false;
    int64_t ty = c.y + line;
    if (ty < c.target.y0 || ty >= c.target.y1) return false;
    a = std::max<int64_t>({col, 0, c.target.x0 - c.x});
    b = std::min<int64_t>({col + len, c.width, c.target.x1 - c.x});
    if (a >= b) return false;
    // row points at the animation's column 0 on the target, so row + a lands on target column c.x
    // + a.
    row = c.target.row(ty) + c.x;
    return true;
  }
  void copy(int64_t line, int64_t col, const uint8_t* src, int64_t len) const {
    int64_t a, b;
    uint8_t* row;
    // src + (a - col) skips the source bytes of columns clipped off on the left, which keeps
    // source and destination in step.
    if (span(line, col, len, a, b, row)) std::memcpy(row + a, src + (a - col), size_t(b - a));
  }
  void fill(int64_t line, int64_t col, uint8_t v, int64_t len) const {
    int64_t a, b;
    uint8_t* row;
    if (span(line, col, len, a, b, row)) std::memset(row + a, v, size_t(b - a));
  }
  // Pairs of pixels (a, b) repeated `times` times.
  void fill_pairs(int64_t line, int64_t col, uint8_t pa, uint8_t pb, int64_t times) const {
    // Each pixel goes through fill on its own, so a pair that a clip edge splits still draws its
    // half that is inside.
    for (int64_t k = 0; k < times; k++) {
      fill(line, col + 2 * k, pa, 1);
      fill(line, col + 2 * k + 1, pb, 1);
    }
  }
};

// Colour packets: a skip byte moves the index forward, then a count byte (0 meaning 256) gives the
// number of RGB triples. For chunk 11 the shift of 2 multiplies each level by 4, so 63 becomes
// 252.
void colours(Reader& r, FlicCanvas& c, int shift) {
  int packets = r.word();
  int index = 0;
  for (int p = 0; p < packets && !r.bad; p++) {
    index += r.byte();
    int count = r.byte();
    if (count == 0) count = 256;
    for (int k = 0; k < count && !r.bad; k++, index++) {
      const uint8_t* rgb = r.take(3);
      // An index past 255 still consumes its triple, which keeps the reader in step, but nothing
      // is stored.
      if (!rgb || index > 255) continue;
      for (int j = 0; j < 3; j++) c.rgb[3 * index + j] = uint8_t(rgb[j] << shift);
      c.touched[index] = true;
    }
  }
}

// Chunk 12: a first line and a line count, then for each line packets of a column skip and a
// signed size. A positive size copies that many bytes; a negative one repeats the next byte -size
// times. Example: skip 3, size -4, byte 7 fills columns 3..6 with 7 and leaves col at 7.
void line_delta(Reader& r, const Painter& out) {
  int64_t line = r.word();
  int lines = r.word();
  for (int l = 0; l < lines && !r.bad; l++, line++) {
    int packets = r.byte();
    int64_t col = 0;
    for (int p = 0; p < packets && !r.bad; p++) {
      col += r.byte();
      int size = r.sbyte();
      if (size > 0) {
        if (const uint8_t* src = r.take(size_t(size))) out.copy(line, col, src, size);
        col += size;
      } else if (size < 0) {
        out.fill(line, col, r.byte(), -size);
        col -= size;
      }
    }
  }
}

// Chunk 7: lines counts only the lines that carry packets. The top two bits of each word choose
// what it does: 3 skips lines, 2 sets the line's last pixel to the low byte, 1 is passed over, and
// 0 gives the packet count. Sizes count pixel pairs.
void word_delta(Reader& r, const Painter& out) {
  int lines = r.word();
  int64_t line = 0;
  while (lines > 0 && !r.bad) {
    uint16_t w = r.word();
    switch (w >> 14) {
      // Example: w = 0xFFFE reads as -2, so two lines are skipped. A skip does not decrement
      // lines.
      case 3: line += -int64_t(int16_t(w)); continue;
      case 2: out.fill(line, out.c.width - 1, uint8_t(w), 1); continue;
      case 1: continue;
      default: break;
    }
    int64_t col = 0;
    for (int p = 0; p < w && !r.bad; p++) {
      col += r.byte();
      int size = r.sbyte();
      if (size > 0) {
        if (const uint8_t* src = r.take(2 * size_t(size))) out.copy(line, col, src, 2 * size);
        col += 2 * size;
      } else if (size < 0) {
        uint8_t pa = r.byte(), pb = r.byte();
        // The pair bytes are read even when they are clipped away. Only a failed read skips the
        // drawing, and col still moves on by 2 * -size.
        if (!r.bad) out.fill_pairs(line, col, pa, pb, -size);
        col += -2 * size;
      }
    }
    line++;
    lines--;
  }
}

// Chunk 15 gives one packet-count byte for every animation line. The sign works the other way from
// line_delta: a positive size repeats one byte, a negative one copies -size bytes.
void byte_run(Reader& r, const Painter& out) {
  for (int64_t line = 0; line < out.c.height && !r.bad; line++) {
    int packets = r.byte();
    int64_t col = 0;
    for (int p = 0; p < packets && !r.bad; p++) {
      int size = r.sbyte();
      if (size > 0) {
        uint8_t v = r.byte();
        if (!r.bad) out.fill(line, col, v, size);
        col += size;
      } else if (size < 0) {
        if (const uint8_t* src = r.take(size_t(-size))) out.copy(line, col, src, -size);
        col -= size;
      }
    }
  }
}

// Chunk 16: width raw bytes per line, for height lines.
void literal(Reader& r, const Painter& out) {
  for (int64_t line = 0; line < out.c.height && !r.bad; line++)
    if (const uint8_t* src = r.take(size_t(out.c.width))) out.copy(line, 0, src, out.c.width);
}

// Chunk 13 sets the whole animation rectangle to index 0 and reads no bytes.
void black(const Painter& out) {
  for (int64_t line = 0; line < out.c.height; line++) out.fill(line, 0, 0, out.c.width);
}

}  // namespace

bool flic_header(const uint8_t* bytes, size_t n, FlicHeader& h) {
  if (n < kFlicHeaderBytes) return false;
  h.size = u32(bytes);
  h.type = u16(bytes + 4);
  h.frames = u16(bytes + 6);
  h.width = u16(bytes + 8);
  h.height = u16(bytes + 10);
  h.depth = u16(bytes + 12);
  h.speed = u16(bytes + 16);
  return h.type == kFliFile || h.type == kFlcFile;
}

FlicFrameHeader flic_frame_header(const uint8_t* b) { return {u32(b), u16(b + 4), u16(b + 6)}; }

// Walks the chunks in order, each behind a 6-byte header (a 32-bit size that includes it, then a
// 16-bit type). declared is checked before n, so a chunk that the frame header cannot hold is
// corrupt even when the file also ends early.
FlicFrame flic_decode_frame(const uint8_t* data, size_t n, size_t declared, int chunks,
                            FlicCanvas& canvas) {
  Painter out{canvas};
  size_t at = 0;
  for (int k = 0; k < chunks; k++) {
    if (declared < at + 6) return FlicFrame::corrupt;
    if (n < at + 6) return FlicFrame::truncated;
    size_t size = u32(data + at);
    int type = u16(data + at + 4);
    // The test is size > declared - at rather than at + size, so a size near 2^32 cannot wrap; at
    // + 6 <= declared holds at this point.
    if (size < 6 || size > declared - at) return FlicFrame::corrupt;
    // here is the part of the chunk actually present. A chunk cut short by the end of the file is
    // decoded from that part and then reported truncated.
    size_t here = std::min(size, n - at);
    Reader r{data + at + 6, here - 6};
    switch (type) {
      case 4: colours(r, canvas, 0); break;
      case 11: colours(r, canvas, 2); break;
      case 12: line_delta(r, out); break;
      case 7: word_delta(r, out); break;
      case 13: black(out); break;
      case 15: byte_run(r, out); break;
      case 16: literal(r, out); break;
      // Chunk 18 is passed over without being listed as unknown.
      case 18: break;
      default: canvas.unknown.push_back(type); break;
    }
    // This test comes before r.bad, so a cut chunk whose reader also ran short is reported
    // truncated, not corrupt.
    if (here < size) return FlicFrame::truncated;
    if (r.bad) return FlicFrame::corrupt;
    at += size;
  }
  return FlicFrame::ok;
}

}  // namespace qor
