// The splash picture, drawn once into a fixed buffer.
#include "resources/splash.h"

#include <cstring>

namespace qor {

namespace {

// 5 x 7 glyphs of the word, one string per row, '#' = ink.
constexpr const char* kGlyphs[7][7] = {
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."},  // o
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},  // r
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // l
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"},  // u
    {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // n
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."},  // e
};

constexpr int kCell = 7;             // screen pixels per glyph pixel
constexpr int kAdvance = 6 * kCell;  // glyph plus one column of space
constexpr int kTextW = 7 * kAdvance - kCell;
constexpr int kTextX = (kSplashWidth - kTextW) / 2;
constexpr int kTextY = 64;
constexpr int kShadow = 3;

// Palette layout.
constexpr uint8_t kShadowColor = 1;
constexpr uint8_t kSkyFirst = 16;   // 64 background shades, top to bottom
constexpr uint8_t kInkFirst = 96;   // 49 ink shades, top to bottom of the letters

struct Splash {
  uint8_t pixels[kSplashWidth * kSplashHeight];
  uint8_t palette[768];
  SplashPicture picture;
  bool drawn = false;
};
Splash splash;

void set_color(int i, int r, int g, int b) {
  splash.palette[3 * i] = uint8_t(r);
  splash.palette[3 * i + 1] = uint8_t(g);
  splash.palette[3 * i + 2] = uint8_t(b);
}

void fill(int x0, int y0, int w, int h, uint8_t c) {
  for (int y = y0; y < y0 + h; y++) std::memset(splash.pixels + y * kSplashWidth + x0, c, w);
}

void draw() {
  std::memset(splash.palette, 0, sizeof splash.palette);
  set_color(kShadowColor, 1, 1, 6);
  for (int i = 0; i < 64; i++)  // night blue into violet
    set_color(kSkyFirst + i, 2 + i * 18 / 63, 3 + i * 4 / 63, 14 + i * 14 / 63);
  for (int i = 0; i < 49; i++)  // pale gold into amber
    set_color(kInkFirst + i, 63, 58 - i * 22 / 48, 36 - i * 30 / 48);

  for (int y = 0; y < kSplashHeight; y++)
    fill(0, y, kSplashWidth, 1, uint8_t(kSkyFirst + y * 64 / kSplashHeight));

  for (int pass = 0; pass < 2; pass++) {
    int off = pass == 0 ? kShadow : 0;
    for (int g = 0; g < 7; g++)
      for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++) {
          if (kGlyphs[g][row][col] != '#') continue;
          int x = kTextX + g * kAdvance + col * kCell + off;
          int y = kTextY + row * kCell + off;
          if (pass == 0) {
            fill(x, y, kCell, kCell, kShadowColor);
            continue;
          }
          for (int dy = 0; dy < kCell; dy++)
            fill(x, y + dy, kCell, 1, uint8_t(kInkFirst + row * kCell + dy));
        }
  }
  // A thin rule under the word.
  fill(kTextX, kTextY + 7 * kCell + 10, kTextW, 2, uint8_t(kInkFirst + 24));
  splash.picture = {kSplashWidth, kSplashHeight, splash.pixels, splash.palette};
  splash.drawn = true;
}

}  // namespace

const SplashPicture& splash_picture() {
  if (!splash.drawn) draw();
  return splash.picture;
}

}  // namespace qor
