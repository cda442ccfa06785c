// Where the picture goes in the window and how window positions map back to
// game pixels. Plain arithmetic, shared by presentation and the pointer.
#include <algorithm>

#include "platform/platform.h"

namespace qor::platform {

int logical_height(int w, int h, bool aspect) {
  if (aspect && w * 5 == h * 8) return w * 3 / 4;
  return h;
}

int fitting_scale(int dw, int dh, int lw, int lh) {
  if (lw <= 0 || lh <= 0) return 1;
  return std::max(1, std::min(dw / lw, dh / lh));
}

Rect picture_rect(int ow, int oh, int lw, int lh) {
  if (lw <= 0 || lh <= 0 || ow <= 0 || oh <= 0) return {0, 0, std::max(ow, 0), std::max(oh, 0)};
  int k = std::min(ow / lw, oh / lh);
  int w, h;
  if (k >= 1) {
    w = lw * k;
    h = lh * k;
  } else if (int64_t(ow) * lh <= int64_t(oh) * lw) {
    w = ow;
    h = std::max(1, int(int64_t(ow) * lh / lw));
  } else {
    h = oh;
    w = std::max(1, int(int64_t(oh) * lw / lh));
  }
  return {(ow - w) / 2, (oh - h) / 2, w, h};
}

void window_to_game(const Rect& r, int gw, int gh, int wx, int wy, int* gx, int* gy) {
  // Floor division keeps positions left of or above the picture negative
  // before the clamp, so the edge pixels are not wider than the others.
  auto map = [](int v, int start, int len, int n) {
    if (len <= 0 || n <= 0) return 0;
    int64_t d = int64_t(v - start) * n;
    int64_t p = d >= 0 ? d / len : -((-d + len - 1) / len);
    return int(std::clamp<int64_t>(p, 0, n - 1));
  };
  *gx = map(wx, r.x, r.w, gw);
  *gy = map(wy, r.y, r.h, gh);
}

void game_to_window(const Rect& r, int gw, int gh, int gx, int gy, int* wx, int* wy) {
  auto map = [](int p, int start, int len, int n) {
    if (n <= 0) return start;
    p = std::clamp(p, 0, n - 1);
    // The middle of the window pixels that window_to_game maps onto p.
    int64_t first = (int64_t(p) * len + n - 1) / n;
    int64_t last = std::max(first, (int64_t(p + 1) * len + n - 1) / n - 1);
    return start + int((first + last) / 2);
  };
  *wx = map(gx, r.x, r.w, gw);
  *wy = map(gy, r.y, r.h, gh);
}

}  // namespace qor::platform
