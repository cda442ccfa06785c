/*
 * Decodes a PNG file through libpng's simplified API into 8-bit RGB; a failure to open or decode
 * the file leaves the returned Picture empty.
 */
#include "pictures.h"

#include <png.h>

namespace qortest {

Picture read_png(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    p.w = image.width;
    p.h = image.height;
    p.rgb = std::move(rgb);
  }
  png_image_free(&image);
  return p;
}

}  // namespace qortest
