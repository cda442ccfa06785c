// The start-up splash: our own picture, drawn in code the first time it is
// asked for — the word "Qorlune" in a large pixel font over a gradient.
//
// Glossary:
//   splash_picture  the splash as 8-bit pixels with its own palette
#pragma once

#include <cstdint>

namespace qor {

struct SplashPicture {
  int32_t width, height;
  const uint8_t* pixels;   // width x height palette indexes
  const uint8_t* palette;  // 256 x (r, g, b), components 0..63
};

constexpr int32_t kSplashWidth = 320;
constexpr int32_t kSplashHeight = 200;

const SplashPicture& splash_picture();

}  // namespace qor
