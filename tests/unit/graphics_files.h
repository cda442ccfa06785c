// Small FPG, MAP and PCX images built in memory for the graphics tests,
// benchmarks and fuzz seeds. Each builder writes the format byte by byte, so
// a test can then damage exactly the field it is about.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace qortest::gfx {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
inline void put16(Bytes& b, size_t at, int32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void append32(Bytes& b, int32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}

// A palette of 6-bit components where colour i is (i / 4, 63 - i / 4, i % 64).
inline Bytes ramp_palette() {
  Bytes p(768);
  for (int i = 0; i < 256; i++) {
    p[3 * i] = uint8_t(i / 4);
    p[3 * i + 1] = uint8_t(63 - i / 4);
    p[3 * i + 2] = uint8_t(i % 64);
  }
  return p;
}

struct Graph {
  int32_t code = 1;
  int32_t w = 1, h = 1;
  std::vector<std::pair<int16_t, int16_t>> points;
  Bytes pixels;  // w * h; empty: pixel k is (k + code) % 256
};

inline Graph graph(int32_t code, int32_t w = 1, int32_t h = 1,
                   std::vector<std::pair<int16_t, int16_t>> points = {}) {
  Graph gr;
  gr.code = code;
  gr.w = w;
  gr.h = h;
  gr.points = std::move(points);
  return gr;
}

// The 64-byte header, the points and the pixels of one graph entry.
inline Bytes graph_entry(const Graph& gr) {
  Bytes e(64);
  size_t area = size_t(gr.w) * size_t(gr.h);
  put32(e, 0, gr.code);
  put32(e, 4, int32_t(64 + 4 * gr.points.size() + area));
  std::memcpy(&e[8], "a graph", 7);
  std::memcpy(&e[40], "G.MAP", 5);
  put32(e, 52, gr.w);
  put32(e, 56, gr.h);
  put32(e, 60, int32_t(gr.points.size()));
  for (auto [x, y] : gr.points) {
    e.push_back(uint8_t(x));
    e.push_back(uint8_t(uint16_t(x) >> 8));
    e.push_back(uint8_t(y));
    e.push_back(uint8_t(uint16_t(y) >> 8));
  }
  if (gr.pixels.empty())
    for (size_t k = 0; k < area; k++) e.push_back(uint8_t((k + size_t(gr.code)) % 256));
  else
    e.insert(e.end(), gr.pixels.begin(), gr.pixels.end());
  return e;
}

inline Bytes fpg_header(const Bytes& palette = ramp_palette()) {
  Bytes f(1352);
  const uint8_t magic[7] = {'f', 'p', 'g', 0x1A, 0x0D, 0x0A, 0x00};
  std::memcpy(f.data(), magic, 7);
  std::memcpy(&f[8], palette.data(), 768);
  return f;
}

inline Bytes fpg(const std::vector<Graph>& graphs, const Bytes& palette = ramp_palette()) {
  Bytes f = fpg_header(palette);
  for (const Graph& gr : graphs) {
    Bytes e = graph_entry(gr);
    f.insert(f.end(), e.begin(), e.end());
  }
  return f;
}

// A MAP file: width, height, points, pixels (w * h; empty: k % 256).
inline Bytes map_file(int32_t w, int32_t h, const std::vector<std::pair<int16_t, int16_t>>& points,
                      Bytes pixels = {}, const Bytes& palette = ramp_palette()) {
  Bytes f(1394);
  const uint8_t magic[7] = {'m', 'a', 'p', 0x1A, 0x0D, 0x0A, 0x00};
  std::memcpy(f.data(), magic, 7);
  put16(f, 8, w);
  put16(f, 10, h);
  put32(f, 12, 1);
  std::memcpy(&f[48], palette.data(), 768);
  put16(f, 1392, int32_t(points.size()));
  for (auto [x, y] : points) {
    f.push_back(uint8_t(x));
    f.push_back(uint8_t(uint16_t(x) >> 8));
    f.push_back(uint8_t(y));
    f.push_back(uint8_t(uint16_t(y) >> 8));
  }
  size_t area = size_t(w) * size_t(h);
  if (pixels.empty())
    for (size_t k = 0; k < area; k++) pixels.push_back(uint8_t(k % 256));
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

inline Bytes pcx_header(int32_t w, int32_t h, int32_t bytes_per_line) {
  Bytes f(128);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  put16(f, 4, 0);
  put16(f, 6, 0);
  put16(f, 8, w - 1);
  put16(f, 10, h - 1);
  f[65] = 1;
  put16(f, 66, bytes_per_line);
  return f;
}

// Run-length tokens for one value repeated `count` times, as runs of at most
// 63 (a lone value below 192 is written as itself).
inline void pcx_run(Bytes& out, uint8_t value, int64_t count) {
  while (count > 0) {
    int64_t n = count < 63 ? count : 63;
    if (n == 1 && value < 192) {
      out.push_back(value);
    } else {
      out.push_back(uint8_t(192 | n));
      out.push_back(value);
    }
    count -= n;
  }
}

// A well-formed PCX: every line encoded on its own with `pad` padding bytes
// of value `pad_value`, then 12 and the palette (6-bit components are
// written as 8-bit ones, times 4).
inline Bytes pcx(int32_t w, int32_t h, const Bytes& pixels, int32_t pad = 0,
                 const Bytes& palette = ramp_palette(), uint8_t pad_value = 0) {
  Bytes f = pcx_header(w, h, w + pad);
  for (int32_t y = 0; y < h; y++) {
    Bytes line(pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
    line.insert(line.end(), size_t(pad), pad_value);
    size_t i = 0;
    while (i < line.size()) {
      size_t j = i;
      while (j < line.size() && line[j] == line[i]) j++;
      pcx_run(f, line[i], int64_t(j - i));
      i = j;
    }
  }
  f.push_back(12);
  for (uint8_t c : palette) f.push_back(uint8_t(c * 4));
  return f;
}

}  // namespace qortest::gfx
