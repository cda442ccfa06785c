// The 8-bit BMP writer that needs no SDL: the file it writes is the one SDL
// writes for the same picture, and its header says what the BMP format asks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/bmp8.h"
#include "platform/platform.h"

namespace qor {
namespace {

using Writer = bool (*)(std::FILE*, const uint8_t*, int, int, const uint32_t*);

std::vector<uint8_t> written(Writer write, const std::vector<uint8_t>& pixels, int w, int h,
                             const uint32_t* argb) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  EXPECT_TRUE(write(f, pixels.data(), w, h, argb));
  long size = std::ftell(f);
  std::rewind(f);
  std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(Bmp8Test, SameFileAsSdlForEveryRowPadding) {
  uint32_t argb[256];
  for (uint32_t i = 0; i < 256; i++) argb[i] = 0xff000000u | i << 16 | (255 - i) << 8 | (i * 7 & 255);
  // Widths 1..5 give every padding of a row to four bytes.
  for (int w : {1, 2, 3, 4, 5, 17}) {
    const int h = 3;
    std::vector<uint8_t> pixels(size_t(w * h));
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 37 + 1);
    std::vector<uint8_t> ours = written(platform::write_bmp8, pixels, w, h, argb);
    std::vector<uint8_t> sdl = written(platform::save_bmp8, pixels, w, h, argb);
    EXPECT_EQ(ours, sdl) << "width " << w;

    // The format itself: "BM", file size, pixel offset after 54 header bytes and
    // 1024 palette bytes, 8 bits a pixel, rows bottom-up padded to four bytes.
    const uint32_t row = uint32_t(w + 3) / 4 * 4;
    ASSERT_EQ(ours.size(), 1078u + row * h) << "width " << w;
    EXPECT_EQ(ours[0], 'B');
    EXPECT_EQ(ours[1], 'M');
    EXPECT_EQ(u32(ours, 2), ours.size());
    EXPECT_EQ(u32(ours, 10), 1078u);
    EXPECT_EQ(u32(ours, 18), uint32_t(w));
    EXPECT_EQ(u32(ours, 22), uint32_t(h));
    EXPECT_EQ(ours[28], 8);
    EXPECT_EQ(ours[54 + 4 * 200 + 2], 200) << "red of colour 200";
    EXPECT_EQ(ours[1078], pixels[size_t(w * (h - 1))]) << "first stored row is the bottom one";
  }
}

}  // namespace
}  // namespace qor
