// Writing FPG, MAP, PAL and FNT files, and reading the tool's graph, point
// and cell-size arguments.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qorkit.h"
#include "resources/graphics.h"
#include "resources/palette_files.h"
#include "resources/system_font.h"
#include "core/whole_file.h"

namespace qorkit {

namespace {

// Returning false lets callers write `return fail(...)`; the message is dropped when error is
// null.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

void put(Bytes& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// Writes little-endian, so 0x01020304 is written as 04 03 02 01. The cast through uint32_t writes
// a negative value in two's complement.
void put32(Bytes& out, int32_t v) {
  for (int k = 0; k < 4; k++) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

// Writes little-endian and keeps only the low 16 bits of v.
void put16(Bytes& out, int32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Magic and a version byte 0, the palette, then the 576 bytes the runtime
// does not read, filled as the runtime's own MAP writer fills them: 16 records
// of 36 bytes, record k holding 16, 0, 0, 0 and then 32 times 16 k.
void put_palette_block(Bytes& out, const Palette& pal) {
  put(out, pal.data(), pal.size());
  uint8_t ranges[qor::kColourRangeBytes];
  qor::put_default_colour_ranges(ranges);
  put(out, ranges, sizeof ranges);
}

// The magic and its zero byte take 8 bytes, which is why read_palette_source looks for the palette
// of a PAL, FPG or FNT file at offset 8.
void put_magic(Bytes& out, const uint8_t magic[7]) {
  put(out, magic, 7);
  out.push_back(0);
}

// A zero-padded text field of `size` bytes; `terminated` keeps room for a
// zero byte at the end.
void put_text(Bytes& out, const std::string& text, size_t size, bool terminated) {
  // For example, "ABC" in 12 unterminated bytes gives 3 letters and 9 zeros. A 40-letter text in
  // 32 terminated bytes keeps 31 letters and one zero.
  size_t n = std::min(text.size(), terminated ? size - 1 : size);
  put(out, text.data(), n);
  out.insert(out.end(), size - n, 0);
}

// Each point takes 4 bytes, x then y, which matches the 4 bytes per point counted in an FPG
// record's length.
void put_points(Bytes& out, const std::vector<Point>& points) {
  for (const Point& p : points) {
    put16(out, p.x);
    put16(out, p.y);
  }
}

// A decimal integer that is the whole of `s` and lies in lo..hi, or false.
bool parse_int(const std::string& s, long lo, long hi, long* out) {
  // Texts over 12 characters are refused before strtol sees them.
  if (s.empty() || s.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  // A nonzero errno catches numbers beyond long, and the *end test refuses trailing text such as
  // "12x".
  if (errno || *end != '\0' || v < lo || v > hi) return false;
  // strtol skips leading blanks and accepts '+', so this test refuses inputs such as " 5" and "+5"
  // that it would otherwise take.
  if (!(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-')) return false;
  *out = v;
  return true;
}

}  // namespace

Bytes build_pal(const Palette& pal) {
  Bytes out;
  put_magic(out, qor::kPalMagic);
  put_palette_block(out, pal);
  return out;
}

// Graphs are written in the order given, each as a record whose length field counts its header
// bytes, 4 bytes per point and its pixels.
Bytes build_fpg(const Palette& pal, const std::vector<Graph>& graphs) {
  Bytes out;
  put_magic(out, qor::kFpgMagic);
  put_palette_block(out, pal);
  for (const Graph& gr : graphs) {
    size_t length = qor::kMapHeaderBytes + 4 * gr.points.size() + gr.pixels.size();
    put32(out, gr.code);
    put32(out, int32_t(length));
    // The description keeps room for a closing zero; the file name may fill all 12 bytes.
    put_text(out, gr.description, 32, true);
    put_text(out, gr.file_name, 12, false);
    put32(out, gr.width);
    put32(out, gr.height);
    put32(out, int32_t(gr.points.size()));
    put_points(out, gr.points);
    put(out, gr.pixels.data(), gr.pixels.size());
  }
  return out;
}

// The fields before the palette take 8 + 2 + 2 + 4 + 32 = 48 bytes, the offset at which
// read_palette_source reads a MAP palette.
Bytes build_map(const Palette& pal, const Graph& gr) {
  Bytes out;
  put_magic(out, qor::kMapMagic);
  put16(out, gr.width);
  put16(out, gr.height);
  put32(out, 1);
  out.insert(out.end(), 32, 0);
  put_palette_block(out, pal);
  put16(out, int32_t(gr.points.size()));
  put_points(out, gr.points);
  put(out, gr.pixels.data(), gr.pixels.size());
  return out;
}

// After the palette and a zero word come one record per glyph (width, height, vertical offset,
// pixel offset), then every glyph's pixels back to back.
Bytes build_fnt(const Palette& pal, const FntGlyphs& glyphs) {
  Bytes out;
  put_magic(out, qor::kFntMagic);
  put_palette_block(out, pal);
  put32(out, 0);
  int32_t offset = qor::kFontPixelsOffset;
  for (const FntGlyph& gl : glyphs) {
    put32(out, gl.width);
    put32(out, gl.height);
    put32(out, gl.voffset);
    // Glyphs without pixels get offset 0 and do not move the running offset. For glyphs of 12, 0
    // and 5 bytes the offsets are O, 0 and O + 12, where O is kFontPixelsOffset.
    put32(out, gl.pixels.empty() ? 0 : offset);
    offset += int32_t(gl.pixels.size());
  }
  for (const FntGlyph& gl : glyphs) put(out, gl.pixels.data(), gl.pixels.size());
  return out;
}

// Splits at the first 'x': "8x16" gives 8 and 16, while "8x" and "x8" fail. The grid is changed
// only after both numbers parse.
bool parse_cell(const std::string& text, FontGrid* grid, std::string* error) {
  size_t x = text.find('x');
  long w = 0, h = 0;
  if (x == std::string::npos || !parse_int(text.substr(0, x), 1, kMaxGlyphWidth, &w) ||
      !parse_int(text.substr(x + 1), 1, kMaxGlyphHeight, &h))
    return fail(error, "bad cell size \"" + text + "\" (expected WxH, width 1 to " +
                           std::to_string(kMaxGlyphWidth) + ", height 1 to " +
                           std::to_string(kMaxGlyphHeight) + ")");
  grid->cell_width = int32_t(w);
  grid->cell_height = int32_t(h);
  return true;
}

bool parse_first(const std::string& text, FontGrid* grid, std::string* error) {
  long n = 0;
  if (!parse_int(text, 0, 255, &n)) return fail(error, "bad first character \"" + text + "\" (expected 0 to 255)");
  grid->first = int32_t(n);
  return true;
}

// Pairs are split on ';', so "1,2;3,4" gives two points. The loop also runs at start == size, so
// an empty text or a trailing ';' yields an empty pair and fails.
bool parse_points(const std::string& text, std::vector<Point>* out, std::string* error) {
  std::vector<Point> points;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(start, end - start);
    size_t comma = pair.find(',');
    long x = 0, y = 0;
    if (comma == std::string::npos || !parse_int(pair.substr(0, comma), -32768, 32767, &x) ||
        !parse_int(pair.substr(comma + 1), -32768, 32767, &y))
      return fail(error, "bad control point \"" + pair +
                             "\" (expected x,y with whole numbers from -32768 to 32767)");
    // Checked before the push, so at most kMaxPoints points are kept.
    if (points.size() == kMaxPoints)
      return fail(error, "more than " + std::to_string(kMaxPoints) + " control points");
    points.push_back({int16_t(x), int16_t(y)});
    start = end + 1;
  }
  *out = std::move(points);
  return true;
}

// For example, "5=hero.png@10,20;30,40" gives code 5, image "hero.png" and two points. The last
// '@' starts the points, so an earlier '@' stays part of the image.
bool parse_graph_argument(const std::string& text, GraphArgument* out, std::string* error) {
  size_t eq = text.find('=');
  if (eq == std::string::npos)
    return fail(error, "bad graph \"" + text + "\" (expected CODE=IMAGE[@x,y[;x,y...]])");
  GraphArgument graph;
  long code = 0;
  // The code is first parsed over the full range of long, so an out-of-range number gets the range
  // message rather than a generic one.
  if (!parse_int(text.substr(0, eq), LONG_MIN, LONG_MAX, &code) || code < 1 || code > kMaxCode)
    return fail(error, "graph code \"" + text.substr(0, eq) + "\" out of range (1 to " +
                           std::to_string(kMaxCode) + ")");
  graph.code = int32_t(code);
  std::string rest = text.substr(eq + 1);
  size_t at = rest.rfind('@');
  // With no '@', at is npos and substr takes the whole rest.
  graph.image = rest.substr(0, at);
  if (at != std::string::npos && !parse_points(rest.substr(at + 1), &graph.points, error))
    return false;
  if (graph.image.empty()) return fail(error, "graph " + std::to_string(code) + " has no image");
  *out = std::move(graph);
  return true;
}

bool read_file(const std::string& path, Bytes* out, std::string* error) {
  // An empty reason from read_whole_file means the read succeeded.
  std::string why = qor::read_whole_file(path, qor::kMaxToolInputBytes, out);
  return why.empty() || fail(error, path + ": " + why);
}

bool write_file(const std::string& path, const Bytes& bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail(error, path + ": " + std::strerror(errno));
  // An empty file is written by opening it alone: fwrite takes no null buffer.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a failed write, and a failed close also counts, since buffered
  // bytes may only reach the file then.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) return fail(error, path + ": write error");
  return true;
}

// Only '/' counts as a separator.
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& path) {
  std::string name = base_name(path);
  size_t dot = name.rfind('.');
  // A dot at position 0 keeps names such as ".hidden" whole, and "a.b.png" gives "a.b".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace qorkit
