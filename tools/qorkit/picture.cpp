// Reading pictures (PNG, PCX) and palettes, and matching colours to a palette.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "qorkit.h"
#include "resources/graphics.h"
#include "resources/palette_files.h"
#include "resources/pcx.h"

namespace qorkit {

namespace {

// Pictures larger than this are refused before any pixel memory is taken.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Input shorter than the magic never matches.
bool starts_with(const Bytes& b, const uint8_t* magic, size_t n) {
  return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

bool is_png(const Bytes& b) { return starts_with(b, kPngSignature, sizeof kPngSignature); }

// Each side must lie in 1..kMaxSide and the area must be at most 2^26 pixels. The product is taken
// in 64 bits, so 8192 x 8192 (exactly 2^26) passes the area test and 8192 x 8193 fails it.
bool size_fits(int64_t w, int64_t h, std::string* error) {
  if (w < 1 || h < 1) return fail(error, "empty picture");
  if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
    return fail(error, "picture too large (" + std::to_string(w) + "x" + std::to_string(h) + ")");
  return true;
}

// A read cursor over an in-memory file, passed to libpng as its I/O pointer.
struct PngSource {
  const Bytes* bytes;
  size_t pos;
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // Written as a subtraction so pos never passes the end. png_error does not return; it jumps back
  // to the setjmp in decode_png.
  if (n > src->bytes->size() - src->pos) png_error(png, "file ends too soon");
  std::memcpy(out, src->bytes->data() + src->pos, n);
  src->pos += n;
}

// libpng warnings are dropped.
void png_quiet_warning(png_structp, png_const_charp) {}

// The error pointer is decode_png's `message`. The function has to leave through png_longjmp,
// because libpng does not allow error handlers to return.
void png_store_error(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// 0..63 to 0..255, as a display would show it.
int widen(uint8_t v) { return (v << 2) | (v >> 4); }

// The nearest colour among 1..255 of `pal` to an 8-bit colour: the first
// entry equal to it in 0..63 terms, else the closest (lowest index on ties).
uint8_t nearest(const Palette& pal, int r, int g, int b) {
  // The exact pass compares the 8-bit colour shifted down to 0..63, so 255, 254, 253 and 252 all
  // match an entry of 63. Entry 0 is never returned.
  for (int i = 1; i < 256; i++)
    if (pal[3 * i] == r >> 2 && pal[3 * i + 1] == g >> 2 && pal[3 * i + 2] == b >> 2)
      return uint8_t(i);
  // The fallback measures squared distance in 8-bit terms, widening each entry first. For example,
  // entry (50, 0, 0) widens to (203, 0, 0).
  int best = 1;
  int64_t best_d = INT64_MAX;
  for (int i = 1; i < 256; i++) {
    int dr = widen(pal[3 * i]) - r, dg = widen(pal[3 * i + 1]) - g, db = widen(pal[3 * i + 2]) - b;
    int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return uint8_t(best);
}

// 768 bytes are 256 colours of 3 components in 0..63. A bad byte at position 7 is reported as
// colour 2.
bool palette_is_valid(const uint8_t* p, std::string* error) {
  for (int i = 0; i < 768; i++)
    if (p[i] > 63)
      return fail(error, "palette component above 63 at colour " + std::to_string(i / 3));
  return true;
}

}  // namespace

// Indexed PNGs keep one index byte per pixel, with their palette reduced to 0..63 and fully
// transparent indexes marked clear. Every other type becomes 8-bit RGBA, 4 bytes per pixel. On
// failure *out is untouched.
bool decode_png(const Bytes& bytes, Picture* out, std::string* error) {
  if (!is_png(bytes)) return fail(error, "not a PNG file");
  std::string message;
  PngSource src{&bytes, 0};
  Picture pic;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, png_store_error,
                                           png_quiet_warning);
  // A failed struct creation and a failed info creation share one cleanup path.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail(error, "out of memory reading PNG");
  }
  volatile bool ok = false;  // survives libpng's longjmp
  if (!setjmp(png_jmpbuf(png))) {
    png_set_read_fn(png, &src, png_read_bytes);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    // Routing the size error through png_error lets every failure end at the same cleanup below.
    if (!size_fits(w, h, &message)) png_error(png, message.c_str());
    pic.width = int32_t(w);
    pic.height = int32_t(h);
    pic.indexed = type == PNG_COLOR_TYPE_PALETTE;
    int channels = 4;
    if (pic.indexed) {
      channels = 1;
      // Expands 1-, 2- and 4-bit indexes to one byte each.
      if (depth < 8) png_set_packing(png);
      png_colorp plte = nullptr;
      int n = 0;
      // Entries past those in PLTE stay 0, which is black.
      if (png_get_PLTE(png, info, &plte, &n) && plte) {
        uint8_t rgb[768] = {};
        for (int i = 0; i < n && i < 256; i++) {
          rgb[3 * i] = plte[i].red;
          rgb[3 * i + 1] = plte[i].green;
          rgb[3 * i + 2] = plte[i].blue;
        }
        pic.palette = palette_from_8bit(rgb, 256);
      }
      png_bytep alpha = nullptr;
      int na = 0;
      // Only alpha 0 marks an index clear; partly transparent indexes count as visible.
      if (png_get_tRNS(png, info, &alpha, &na, nullptr) && alpha)
        for (int i = 0; i < na && i < 256; i++) pic.clear[i] = alpha[i] == 0;
    } else {
      // Together these turn 16-bit, grey and alpha-less pictures into 8-bit RGBA, adding an opaque
      // alpha of 0xFF where none exists, so every pixel takes 4 bytes.
      png_set_strip_16(png);
      png_set_expand(png);  // low-depth grey to 8 bits, tRNS to alpha
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Makes png_read_image return whole, de-interlaced rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms, each row must be exactly w * channels bytes, so the row pointers below
    // stay inside pixels.
    if (png_get_rowbytes(png, info) != size_t(w) * channels) png_error(png, "unexpected row layout");
    pic.pixels.resize(size_t(w) * h * channels);
    rows.resize(h);
    // Rows point straight into pic.pixels, so libpng writes the picture in place.
    for (png_uint_32 y = 0; y < h; y++) rows[y] = pic.pixels.data() + size_t(y) * w * channels;
    png_read_image(png, rows.data());
    ok = true;
  }
  // Runs on both the success path and the longjmp path.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return fail(error, "damaged PNG: " + message);
  *out = std::move(pic);
  return true;
}

bool decode_pcx(const Bytes& bytes, Picture* out, std::string* error) {
  qor::PcxInfo info;
  switch (qor::pcx_header(bytes.data(), bytes.size(), info)) {
    case qor::PcxHeader::not_pcx:
      return fail(error, "not an 8-bit single-plane PCX");
    case qor::PcxHeader::bad:
      return fail(error, "damaged PCX header");
    case qor::PcxHeader::ok:
      break;
  }
  if (!size_fits(info.width, info.height, error)) return false;
  Picture pic;
  pic.width = info.width;
  pic.height = info.height;
  pic.indexed = true;
  // Zero-filled to w * h index bytes before pcx_decode fills them and the palette.
  pic.pixels.assign(size_t(info.width) * info.height, 0);
  if (!qor::pcx_decode(bytes.data(), bytes.size(), info, pic.pixels.data(), pic.palette.data()))
    return fail(error, "damaged PCX: the picture or its palette is cut short");
  *out = std::move(pic);
  return true;
}

bool read_picture(const std::string& path, Picture* out, std::string* error) {
  Bytes bytes;
  if (!read_file(path, &bytes, error)) return false;
  std::string why;
  // Only the PNG signature is tested; anything else is tried as PCX, and its error is prefixed
  // with the path.
  bool ok = is_png(bytes) ? decode_png(bytes, out, &why) : decode_pcx(bytes, out, &why);
  if (!ok) return fail(error, path + ": " + why);
  return true;
}

// Each 8-bit component is shifted down to 0..63, so 255 gives 63 and 130 gives 32. Only 3 *
// colours bytes are read, capped at 768, and the rest stays zero.
Palette palette_from_8bit(const uint8_t* rgb, int colours) {
  Palette p{};
  for (int i = 0; i < 3 * colours && i < 768; i++) p[i] = uint8_t(rgb[i] >> 2);
  return p;
}

// Each line holds three numbers 0..255 separated by blanks, with commas allowed before the second
// and third. For example, "255, 128 0" gives 63, 32, 0. Text after '#' is ignored.
bool parse_palette_text(const std::string& text, Palette* out, std::string* error) {
  Palette pal{};
  int colours = 0;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); number++) {
    line = line.substr(0, line.find('#'));
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    std::string_view rest(line.c_str() + first);
    // The header lines of a GIMP palette file.
    if (rest.starts_with("GIMP Palette") || rest.starts_with("Name:") ||
        rest.starts_with("Columns:"))
      continue;
    std::string where = "line " + std::to_string(number) + ": ";
    int rgb[3];
    const char* p = line.c_str() + first;
    for (int k = 0; k < 3; k++) {
      while (*p == ' ' || *p == '\t' || (k > 0 && *p == ',')) p++;
      if (*p < '0' || *p > '9') return fail(error, where + "expected three numbers R G B");
      // Accumulation stops once v passes 255, so long digit runs cannot overflow: "300" and "2560"
      // are both refused.
      long v = 0;
      while (*p >= '0' && *p <= '9' && v <= 255) v = v * 10 + (*p++ - '0');
      if (v > 255) return fail(error, where + "colour component above 255");
      rgb[k] = int(v);
    }
    // Text after a blank is ignored, such as the colour name a GIMP palette line carries.
    if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r')
      return fail(error, where + "expected three numbers R G B");
    // The 257th colour line is refused.
    if (colours == 256) return fail(error, where + "more than 256 colours");
    for (int k = 0; k < 3; k++) pal[3 * colours + k] = uint8_t(rgb[k] >> 2);
    colours++;
  }
  // Fewer than 256 colours leave the remaining entries black.
  if (colours == 0) return fail(error, "no colours in the list");
  *out = pal;
  return true;
}

// The source kind is chosen by its first bytes: game files by magic, then PNG, then PCX, and
// otherwise a text list of colours.
bool read_palette_source(const std::string& path, Palette* out, std::string* error) {
  Bytes b;
  if (!read_file(path, &b, error)) return false;
  auto from = [&](size_t offset) {
    if (b.size() < offset + 768) return fail(error, path + ": file too short for its palette");
    if (!palette_is_valid(b.data() + offset, error)) return fail(error, path + ": " + *error);
    std::copy_n(b.begin() + offset, 768, out->begin());
    return true;
  };
  // PAL, FPG and FNT files hold their palette right after the 8-byte magic.
  if (starts_with(b, qor::kPalMagic, 7) || starts_with(b, qor::kFpgMagic, 7) ||
      starts_with(b, qor::kFntMagic, 7))
    return from(8);
  if (starts_with(b, qor::kMapMagic, 7)) return from(48);
  std::string why;
  if (is_png(b)) {
    Picture pic;
    if (!decode_png(b, &pic, &why)) return fail(error, path + ": " + why);
    if (pic.indexed) {
      *out = pic.palette;
      return true;
    }
    // The picture's own colours, in order of first appearance.
    Palette pal{};
    std::unordered_map<uint32_t, int> seen;
    // Visible colours fill entries from 0 in order of first appearance. Unlike
    // palette_from_colours, no entry is held back for colour 0.
    for (size_t i = 0; i + 3 < pic.pixels.size(); i += 4) {
      if (pic.pixels[i + 3] == 0) continue;
      uint32_t key = uint32_t(pic.pixels[i]) << 16 | uint32_t(pic.pixels[i + 1]) << 8 | pic.pixels[i + 2];
      if (seen.count(key)) continue;
      // At the 257th distinct colour, the remaining pixels are scanned only to count every
      // distinct colour for the message.
      if (seen.size() == 256) {
        for (size_t k = i; k + 3 < pic.pixels.size(); k += 4)
          if (pic.pixels[k + 3] != 0)
            seen.emplace(uint32_t(pic.pixels[k]) << 16 | uint32_t(pic.pixels[k + 1]) << 8 | pic.pixels[k + 2],
                         0);
        return fail(error, path + ": " + std::to_string(seen.size()) +
                               " colours, more than the 256 a palette holds (reduce them, for example "
                               "with ImageMagick's -colors 256, or give an indexed PNG)");
      }
      // Read before the emplace, so the new colour gets the next free entry.
      const int at = int(seen.size());
      seen.emplace(key, at);
      for (int k = 0; k < 3; k++) pal[3 * at + k] = uint8_t(pic.pixels[i + k] >> 2);
    }
    if (seen.empty()) return fail(error, path + ": no visible pixel, so no colours for a palette");
    *out = pal;
    return true;
  }
  qor::PcxInfo info;
  // Any header that is not plainly "not PCX", including a damaged one, takes the PCX route.
  if (qor::pcx_header(b.data(), b.size(), info) != qor::PcxHeader::not_pcx) {
    // Like the runtime: the last 768 bytes, whatever precedes them.
    if (b.size() < qor::kPcxHeaderBytes + 768) return fail(error, path + ": PCX without a palette");
    *out = palette_from_8bit(b.data() + b.size() - 768, 256);
    return true;
  }
  if (!parse_palette_text(std::string(b.begin(), b.end()), out, &why))
    return fail(error, path +
                           ": not a PAL, FPG, MAP, FNT, indexed PNG, PCX or list of colours (" +
                           why + ")");
  return true;
}

// Indexed pictures and transparent pixels are skipped. Colours are reduced to 0..63 before they
// are compared, so 8-bit values differing only in their low two bits, such as 252 and 255, share
// one entry.
bool palette_from_colours(const std::vector<const Picture*>& pictures, Palette* out,
                          std::string* error) {
  Palette pal{};
  // Colour 0 stays black and transparent; opaque black gets an entry of
  // its own like any other colour.
  std::unordered_map<uint32_t, int> seen;
  // Entries start at 1, so at most 255 colours fit, and the 256th distinct colour fails.
  int colours = 1;
  for (const Picture* pic : pictures) {
    if (pic->indexed) continue;
    for (size_t i = 0; i + 3 < pic->pixels.size(); i += 4) {
      if (pic->pixels[i + 3] == 0) continue;
      uint8_t r = pic->pixels[i] >> 2, g = pic->pixels[i + 1] >> 2, b = pic->pixels[i + 2] >> 2;
      uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
      if (seen.count(key)) continue;
      if (colours == 256)
        return fail(error, "the pictures use more than 255 colours: give a palette with --palette");
      seen[key] = colours;
      pal[3 * colours] = r;
      pal[3 * colours + 1] = g;
      pal[3 * colours + 2] = b;
      colours++;
    }
  }
  *out = pal;
  return true;
}

namespace {

// Collects the fit of pixels whose colour is not in the palette: their count, how many distinct
// colours they have, and the worst colour with the entry it becomes.
struct Fitting {
  PaletteFit fit;
  // Starting below zero lets the first outside colour be recorded even at distance 0.
  int64_t largest_squared = -1;
  // Keys are 8-bit RGB packed as r << 16 | g << 8 | b.
  std::unordered_map<uint32_t, bool> outside;  // 8-bit colour -> outside

  // One visible pixel of 8-bit colour (r, g, b) that is drawn as entry `to`.
  void add(int r, int g, int b, bool exact, const Palette& pal, uint8_t to) {
    // Exact colours are neither counted nor measured.
    if (exact) return;
    fit.pixels++;
    uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    // Every outside pixel is counted, but each distinct colour is measured only the first time it
    // is seen.
    if (!outside.emplace(key, true).second) return;
    fit.colours++;
    // The entry is widened so the distance is in 8-bit terms. A pixel (200, 0, 0) drawn as entry
    // (50, 0, 0) widens that entry to 203 and gives distance 3.
    int tr = widen(pal[3 * to]), tg = widen(pal[3 * to + 1]), tb = widen(pal[3 * to + 2]);
    int64_t d = int64_t(r - tr) * (r - tr) + int64_t(g - tg) * (g - tg) + int64_t(b - tb) * (b - tb);
    if (d <= largest_squared) return;
    largest_squared = d;
    fit.largest = int(std::lround(std::sqrt(double(d))));
    fit.from[0] = uint8_t(r), fit.from[1] = uint8_t(g), fit.from[2] = uint8_t(b);
    fit.to[0] = uint8_t(tr), fit.to[1] = uint8_t(tg), fit.to[2] = uint8_t(tb);
  }
};

// True when an entry of 1..255 is (r, g, b) in 0..63 terms.
bool in_palette(const Palette& pal, int r, int g, int b) {
  for (int i = 1; i < 256; i++)
    if (pal[3 * i] == r && pal[3 * i + 1] == g && pal[3 * i + 2] == b) return true;
  return false;
}

// Eight bytes hold '#', six hex digits and the closing zero.
std::string hex_colour(const uint8_t* c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
  return text;
}

}  // namespace

// Indexed pictures are judged once per used, visible index. RGBA pictures are judged pixel by
// pixel, with a per-colour cache of whether the colour is in the palette.
PaletteFit palette_fit(const Picture& picture, const Palette& pal) {
  Fitting f;
  if (picture.indexed) {
    // Each index once, weighted by how many pixels use it.
    int64_t uses[256] = {};
    // Counts how many pixels use each index, so each index is judged once.
    for (uint8_t i : picture.pixels) uses[i]++;
    for (int i = 0; i < 256; i++) {
      if (!uses[i] || picture.clear[i]) continue;
      const uint8_t* c = picture.palette.data() + 3 * i;
      const bool exact = std::equal(c, c + 3, pal.data() + 3 * i) || in_palette(pal, c[0], c[1], c[2]);
      const uint8_t to = exact ? uint8_t(i) : nearest(pal, widen(c[0]), widen(c[1]), widen(c[2]));
      // zero takes the use count of index 0 when that index is exact and matches entry 0. Any
      // other used visible index sets zero_only to false.
      if (exact && i == 0 && std::equal(c, c + 3, pal.data())) f.fit.zero = uses[i];
      else f.fit.zero_only = false;
      const int64_t before = f.fit.pixels;
      f.add(widen(c[0]), widen(c[1]), widen(c[2]), exact, pal, to);
      // add counts one pixel, so the remaining uses - 1 are added here: an outside index used 40
      // times adds 40 pixels but only one colour.
      if (f.fit.pixels > before) f.fit.pixels += uses[i] - 1;
    }
    return f.fit;
  }
  // The cache keys are 8-bit colours, each mapped to whether its 0..63 reduction appears in
  // entries 1..255.
  std::unordered_map<uint32_t, bool> known;  // colour -> exact
  for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    const uint8_t* p = picture.pixels.data() + i;
    if (p[3] == 0) continue;
    uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    auto it = known.find(key);
    if (it == known.end()) it = known.emplace(key, in_palette(pal, p[0] >> 2, p[1] >> 2, p[2] >> 2)).first;
    if (it->second) continue;
    f.add(p[0], p[1], p[2], false, pal, nearest(pal, p[0], p[1], p[2]));
  }
  return f.fit;
}

// Gives up to two lines: one when every visible pixel keeps colour 0, and one when any pixel is
// outside the palette.
std::vector<std::string> fit_warnings(const std::string& name, const PaletteFit& fit) {
  std::vector<std::string> lines;
  if (fit.zero > 0 && fit.zero_only)
    lines.push_back(name + ": all its " + std::to_string(fit.zero) +
                    " pixels keep colour 0, which the game never draws: the picture would be invisible "
                    "(put the background colour first in the palette, or give --palette)");
  // For 3 pixels of colour (200, 0, 0) drawn as entry (50, 0, 0), the second line reads "3 pixels
  // in 1 colour is not in the palette ... (largest distance 3 of 441: #c80000 drawn as #cb0000)".
  if (fit.pixels == 0) return lines;
  lines.push_back(name + ": " + std::to_string(fit.pixels) + " pixel" + (fit.pixels == 1 ? "" : "s") + " in " +
         std::to_string(fit.colours) + " colour" + (fit.colours == 1 ? " is" : "s are") +
         " not in the palette and take the nearest colours (largest distance " +
         std::to_string(fit.largest) + " of 441: " + hex_colour(fit.from) + " drawn as " +
         hex_colour(fit.to) + ")");
  return lines;
}

// Gives one index byte per pixel. Since nearest never returns 0, colour 0 comes only from
// transparency or from an index whose colour already equals entry 0.
Bytes to_indexes(const Picture& picture, const Palette& pal) {
  // RGBA pictures hold 4 bytes per pixel, so their count is divided by 4.
  Bytes out(picture.pixels.size() / (picture.indexed ? 1 : 4));
  if (picture.indexed) {
    uint8_t table[256];
    for (int i = 0; i < 256; i++) {
      const uint8_t* c = picture.palette.data() + 3 * i;
      if (picture.clear[i])
        table[i] = 0;
      else if (std::equal(c, c + 3, pal.data() + 3 * i))
        table[i] = uint8_t(i);
      else
        table[i] = nearest(pal, widen(c[0]), widen(c[1]), widen(c[2]));
    }
    // The per-index table is built once, so each pixel costs only a lookup.
    for (size_t i = 0; i < out.size(); i++) out[i] = table[picture.pixels[i]];
    return out;
  }
  std::unordered_map<uint32_t, uint8_t> cache;
  for (size_t i = 0; i < out.size(); i++) {
    const uint8_t* p = picture.pixels.data() + 4 * i;
    // Fully transparent pixels become colour 0; the colours of all other pixels are matched once
    // each and then cached.
    if (p[3] == 0) {
      out[i] = 0;
      continue;
    }
    uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, nearest(pal, p[0], p[1], p[2])).first;
    out[i] = it->second;
  }
  return out;
}

}  // namespace qorkit
