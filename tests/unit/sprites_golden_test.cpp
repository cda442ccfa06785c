// Rotated and scaled sprites compared with reference pictures in
// tests/fixtures/sprites_*.png (8-bit grey, the grey level being the palette
// index), pixel for pixel.
//
// QORLUNE_UPDATE_GOLDEN=1 rewrites the references from the runs; look at
// them before committing (the graphic is a gradient, dark at its top-left,
// with a white top-left pixel and a transparent hole).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "sprites_canvas.h"
#include "video/palette.h"

namespace qor {
namespace {

using spritetest::Canvas;
using spritetest::Graphic;
using spritetest::Rect;

constexpr int32_t kW = 48, kH = 40;

std::string fixture(const std::string& name) {
  return std::string(QORLUNE_SOURCE_DIR) + "/tests/fixtures/sprites_" + name + ".png";
}

bool write_grey_png(const std::string& path, const std::vector<uint8_t>& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = kH;
  image.format = PNG_FORMAT_GRAY;
  return png_image_write_to_file(&image, path.c_str(), 0, px.data(), kW, nullptr) != 0;
}

bool read_grey_png(const std::string& path, std::vector<uint8_t>& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_GRAY;
  if (image.width != kW || image.height != kH) {
    png_image_free(&image);
    return false;
  }
  px.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, px.data(), kW, nullptr) != 0;
}

// 12 x 8, centre (4, 3): a gradient of distinct colours, a white top-left
// pixel and a hole at (8, 5).
Graphic test_graphic() {
  Graphic gr{12, 8, 4, 3, std::vector<uint8_t>(96)};
  for (int32_t j = 0; j < 8; j++)
    for (int32_t i = 0; i < 12; i++) gr.px[size_t(j * 12 + i)] = uint8_t(60 + 12 * i + 8 * j);
  gr.px[0] = 255;
  gr.px[5 * 12 + 8] = 0;
  return gr;
}

struct Case {
  const char* name;
  int32_t angle, size, flags;
  Rect clip;
  bool corner_centre = false;  // centred on the top-left pixel instead
};

TEST(SpriteGolden, RotatedAndScaledSpritesMatchTheirReferences) {
  runtime_reset();
  sprites_reset();
  ASSERT_TRUE(alloc_transparency_tables());
  std::memcpy(paleta, system_dac, 768);
  nueva_paleta();
  Graphic gr = test_graphic();
  const Rect all{0, kW, 0, kH};
  const Case cases[] = {
      {"rot_30", 30000, 100, 0, all},
      {"rot_90", 90000, 100, 0, all},
      {"rot_135_size_150", 135000, 150, 0, all},
      {"rot_180", 180000, 100, 0, all},
      {"rot_270_size_60", 270000, 60, 0, all},
      {"rot_minus_45_mirror_x", -45000, 100, 1, all},
      {"rot_200_size_120_mirror_y", 200000, 120, 2, all},
      {"rot_60_mirror_both", 60000, 100, 3, all},
      {"rot_315_size_130_translucent", 315000, 130, 4, all},
      {"rot_20_size_250_clipped", 20000, 250, 0, {10, 38, 8, 30}},
      {"scale_170_mirror_x", 0, 170, 1, all},
      {"scale_45_clipped", 0, 45, 2, {24, 48, 0, 21}},
      {"rot_100_centre_top_left", 100000, 100, 0, all, true},
      {"rot_250_centre_top_left_mirror_x", 250000, 100, 1, all, true},
  };
  const bool update = std::getenv("QORLUNE_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    Canvas cv(kW, kH);
    // Diagonal stripes of two greys, so that translucency has something to blend with.
    for (int32_t y = 0; y < kH; y++)
      for (int32_t x = 0; x < kW; x++) cv.target()[y * kW + x] = ((x + y) / 4) % 2 ? 20 : 30;
    Canvas::clip(c.clip.x0, c.clip.x1, c.clip.y0, c.clip.y1);
    gr.cx = c.corner_centre ? 0 : 4;
    gr.cy = c.corner_centre ? 0 : 3;
    if (c.angle != 0)
      sp_rotado(Canvas::drawing_target(), gr.data(), 24, 20, gr.w, gr.h, gr.cx, gr.cy, c.angle, c.size, c.flags);
    else
      sp_escalado(Canvas::drawing_target(), gr.data(), 24, 20, gr.w, gr.h, gr.cx, gr.cy, c.size, c.flags);
    const std::vector<uint8_t> got = cv.pixels();
    if (update) {
      EXPECT_TRUE(write_grey_png(fixture(c.name), got)) << c.name;
      continue;
    }
    std::vector<uint8_t> want;
    ASSERT_TRUE(read_grey_png(fixture(c.name), want)) << "missing reference " << fixture(c.name);
    int wrong = 0, first = -1;
    for (size_t i = 0; i < got.size(); i++)
      if (got[i] != want[i]) {
        if (first < 0) first = int(i);
        wrong++;
      }
    EXPECT_EQ(wrong, 0) << c.name << ": first difference at " << first % kW << ", " << first / kW;
  }
  runtime_reset();
}

}  // namespace
}  // namespace qor
