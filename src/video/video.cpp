// Video state. No video mode is opened yet, so there is nothing to give back.
#include "video/video.h"

namespace qor {

int32_t vga_an = 320, vga_al = 200;

void rvmode() {}

void video_reset() {
  vga_an = 320;
  vga_al = 200;
}

}  // namespace qor
