// Helpers for the sprite tests: a target buffer with sentinel rows around it,
// small graphics, and the pixel rule written out per pixel as the reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "resources/graphics.h"
#include "runtime/runtime.h"
#include "video/palette.h"
#include "video/sprites.h"
#include "video/transparency.h"
#include "video/video.h"

namespace qor::spritetest {

constexpr uint8_t kBackground = 10;
constexpr uint8_t kSentinel = 0xA5;

// A clean runtime with the system palette and its transparency table.
class SpriteFixture : public testing::Test {
 protected:
  void SetUp() override {
    runtime_reset();
    sprites_reset();
    ASSERT_TRUE(alloc_transparency_tables());
    std::memcpy(paleta, system_dac, 768);
    nueva_paleta();
  }
  void TearDown() override { runtime_reset(); }
};

// A rectangle as the clip globals hold it: x1 and y1 exclusive.
struct Rect {
  int32_t x0, x1, y0, y1;
};

// The drawn box x0s, y0s, x1s, y1s.
struct Box {
  int32_t x0, y0, x1, y1;
  bool operator==(const Box&) const = default;
};
inline void PrintTo(const Box& b, std::ostream* os) {
  *os << "(" << b.x0 << ", " << b.y0 << ", " << b.x1 << ", " << b.y1 << ")";
}
inline Box drawn_box() { return {x0s, y0s, x1s, y1s}; }

// A w x h target, also installed as the screen (copia / vga_an / vga_al) for
// the code that draws there, with `guard` rows of sentinel bytes above and
// below it, so that a stray write is seen. The newest canvas is the one the
// blitter tests draw into (drawing_target()).
class Canvas {
 public:
  Canvas(int32_t w, int32_t h, int32_t guard = 4)
      : w_(w), h_(h), guard_(guard), bytes_(size_t(w) * size_t(h + 2 * guard), kSentinel) {
    clear();
    saved_ = copia, saved_an_ = vga_an, saved_al_ = vga_al;
    copia = target(), vga_an = w, vga_al = h;
    target_ = whole_target(target(), w, h);
    previous_ = current_;
    current_ = this;
  }
  ~Canvas() {
    copia = saved_, vga_an = saved_an_, vga_al = saved_al_;
    current_ = previous_;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  uint8_t* target() { return bytes_.data() + size_t(guard_) * size_t(w_); }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  void clear(uint8_t c = kBackground) { std::memset(target(), c, size_t(w_) * size_t(h_)); }
  // Sets the clip of the newest canvas.
  static void clip(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    Target& t = current_->target_;
    t.x0 = x0, t.x1 = x1, t.y0 = y0, t.y1 = y1;
  }
  static const Target& drawing_target() { return current_->target_; }
  const Target& as_target() const { return target_; }
  uint8_t at(int32_t x, int32_t y) const {
    return bytes_[size_t(y + guard_) * size_t(w_) + size_t(x)];
  }
  std::vector<uint8_t> pixels() const {
    auto from = bytes_.begin() + ptrdiff_t(guard_) * w_;
    return std::vector<uint8_t>(from, from + ptrdiff_t(w_) * h_);
  }
  bool guards_intact() const {
    const size_t rows = size_t(guard_) * size_t(w_);
    for (size_t i = 0; i < rows; i++)
      if (bytes_[i] != kSentinel || bytes_[bytes_.size() - 1 - i] != kSentinel) return false;
    return true;
  }
  // Pixels outside [x0, x1) x [y0, y1) that are no longer the background.
  int changed_outside(int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
    int n = 0;
    for (int32_t y = 0; y < h_; y++)
      for (int32_t x = 0; x < w_; x++)
        if ((x < x0 || x >= x1 || y < y0 || y >= y1) && at(x, y) != kBackground) n++;
    return n;
  }
  // Rows as text (one character per pixel: '.' background, else a letter
  // from the colour) for readable failure messages.
  std::string text() const {
    std::string s;
    for (int32_t y = 0; y < h_; y++) {
      for (int32_t x = 0; x < w_; x++) {
        uint8_t c = at(x, y);
        s += c == kBackground ? '.' : char('A' + c % 26);
      }
      s += '\n';
    }
    return s;
  }

 private:
  int32_t w_, h_, guard_;
  Target target_;
  Canvas* previous_ = nullptr;
  static inline Canvas* current_ = nullptr;
  std::vector<uint8_t> bytes_;
  uint8_t* saved_ = nullptr;
  int32_t saved_an_ = 0, saved_al_ = 0;
};

// A graphic with every pixel distinct and non-zero, except where `holes`
// puts colour 0: pixel (i, j) = 1 + i + w * j (wrapping past 255 to 1).
struct Graphic {
  int32_t w, h, cx, cy;
  std::vector<uint8_t> px;
  const uint8_t* data() const { return px.data(); }
  uint8_t at(int32_t i, int32_t j) const { return px[size_t(j) * size_t(w) + size_t(i)]; }
};

inline Graphic numbered(int32_t w, int32_t h, std::vector<std::pair<int, int>> holes = {}) {
  Graphic gr{w, h, w / 2, h / 2, std::vector<uint8_t>(size_t(w) * size_t(h))};
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++) gr.px[size_t(j * w + i)] = uint8_t(1 + (i + w * j) % 255);
  for (auto [i, j] : holes) gr.px[size_t(j * w + i)] = 0;
  return gr;
}

// The pixel rule: colour 0 is transparent, translucent pixels go through ghost.
inline uint8_t blend(uint8_t s, uint8_t d, int32_t flags) {
  if (flags & 4) return ghost[s * 256 + d];
  return s ? s : d;
}

// A separate map of file 0 holding `gr` (its centre as point 0 unless
// `no_points`); returns its code.
inline int32_t register_graphic(const Graphic& gr, bool no_points = false) {
  const int32_t n = no_points ? 0 : 1;
  const size_t bytes = size_t(kMapHeaderBytes) + 4 * size_t(n) + gr.px.size();
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
  uint8_t* m = block.get();
  map_set_i32(m, 52, gr.w);
  map_set_i32(m, 56, gr.h);
  map_set_i32(m, 60, n);
  if (n) {
    int16_t p[2] = {int16_t(gr.cx), int16_t(gr.cy)};
    std::memcpy(m + 64, p, 4);
  }
  std::memcpy(map_pixels(m), gr.px.data(), gr.px.size());
  return register_map(std::move(block), 0);
}

}  // namespace qor::spritetest
