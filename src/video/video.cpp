// Video output: frame buffers, regions, the video-mode table, the dirty-span
// table, presentation and the splash.
#include "video/video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "resources/splash.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/options.h"
#include "video/host_features.h"
#include "video/palette.h"
#include "video/mode7.h"
#include "video/scroll.h"

namespace qor {

// The frame buffer that all drawing goes to; alloc_frame_buffers replaces it and video_reset frees
// it.
uint8_t* copia = nullptr;
uint8_t* copia2 = nullptr;
int32_t vga_an = 320, vga_al = 200;
Region region[32];
int32_t clipx0 = 0, clipx1 = 320, clipy0 = 0, clipy1 = 200;
int32_t splashtime = 0;
uint32_t oldticks = 0;
uint8_t fsmode = 0;
// Four int16 per row: start and length of span A, then of span B; a length of 0 means the span is
// unused.
int16_t scan[kScanRows * 4];
uint32_t screen_argb[256];
int64_t presented_frames = 0;
void (*set_video_mode)() = nullptr;

namespace {

// Private presentation state; video_reset replaces it whole, so every flag starts false again.
struct VideoState {
  bool mode_set = false;    // svmode has run (the classic surface exists)
  bool no_display = false;  // the display could not be opened: headless from then on
  // While false, upload_palette rebuilds screen_argb even when the palette looks unchanged.
  bool dac_known = false;   // last_dac holds the palette screen_argb was built from
  uint8_t last_dac[768];
  std::vector<uint8_t> picture;  // the last presented picture
  int32_t picture_w = 0, picture_h = 0;
};
VideoState vs;

void whole_screen_regions() {
  for (Region& r : region) r = {0, 320, 0, 200};
}

// A static object whose constructor sets all regions to the full 320 x 200 screen before any other
// code uses them.
struct RegionInit {
  RegionInit() { whole_screen_regions(); }
};
RegionInit region_init;

// Once the display has failed to open, later calls return false without trying again, so the
// message is printed only once per run.
bool want_display() {
  if (host_options.headless || vs.no_display) return false;
  if (platform::display_init()) return true;
  vs.no_display = true;
  std::printf("No display available (%s): running headless\n", platform::display_error());
  return false;
}

// Copies the splash into a screen-sized picture, cut to the screen and black elsewhere, and widens
// its 6-bit colours to 8 bits (63 becomes 252).
void show_splash() {
  const SplashPicture& s = splash_picture();
  std::vector<uint8_t> screen(size_t(vga_an) * vga_al, 0);
  int32_t w = std::min(s.width, vga_an), h = std::min(s.height, vga_al);
  for (int32_t y = 0; y < h; y++)
    std::memcpy(screen.data() + size_t(y) * vga_an, s.pixels + size_t(y) * s.width, size_t(w));
  uint32_t argb[256];
  for (int i = 0; i < 256; i++)
    argb[i] = 0xFF000000u | uint32_t(s.palette[3 * i] * 4) << 16 |
              uint32_t(s.palette[3 * i + 1] * 4) << 8 | uint32_t(s.palette[3 * i + 2] * 4);
  platform::present(screen.data(), vga_an, vga_al, argb);
}

// The first presentation opens the video mode if svmode has not run yet; the picture is kept even
// without a window, for presented_picture.
void volcadosdl(const uint8_t* buffer) {
  if (!vs.mode_set) {
    std::printf("setting up screen for first time %d %d\n", vga_an, vga_al);
    svmode();
    set_dac();
  }
  presented_frames++;
  vs.picture.assign(buffer, buffer + size_t(vga_an) * vga_al);
  vs.picture_w = vga_an;
  vs.picture_h = vga_al;
  platform::present(buffer, vga_an, vga_al, screen_argb);
  dump_presented_frame(buffer);
}

// Hull of span (s0, slen) with [x, xe).
void hull(int16_t* s, int32_t x, int32_t xe) {
  int32_t start = std::min<int32_t>(s[0], x);
  int32_t end = std::max<int32_t>(s[0] + s[1], xe);
  s[0] = int16_t(start);
  s[1] = int16_t(end - start);
}

// Adds [x, xe) to a row while keeping at most two spans, with A to the left of B. A span that
// touches one of them widens it, and a span that reaches both joins them into A. Otherwise the
// nearer span grows. Example: A = {0, 10}, B = {100, 10}, new [50, 60): the gap to A is 40 and the
// gap to B is 40, so on a tie A grows to {0, 60}.
void merge_span(int16_t* s, int32_t x, int32_t xe) {
  int32_t a0 = s[0], alen = s[1], b0 = s[2], blen = s[3];
  int32_t ae = a0 + alen, be = b0 + blen;
  if (alen == 0) {
    s[0] = int16_t(x);
    s[1] = int16_t(xe - x);
  } else if (blen == 0) {
    if (x <= ae && a0 <= xe) {
      hull(s, x, xe);
    } else if (x <= a0) {
      s[2] = int16_t(a0);
      s[3] = int16_t(alen);
      s[0] = int16_t(x);
      s[1] = int16_t(xe - x);
    } else {
      s[2] = int16_t(x);
      s[3] = int16_t(xe - x);
    }
  } else if (x <= ae && xe >= b0) {
    int32_t start = std::min(a0, x), end = std::max(be, xe);
    s[0] = int16_t(start);
    s[1] = int16_t(end - start);
    s[2] = s[3] = 0;
  } else if (x <= ae && xe < b0 && a0 <= xe) {
    hull(s, x, xe);
  } else if (x > ae && x <= be && b0 <= xe) {
    hull(s + 2, x, xe);
  } else {
    int32_t gap_a = xe < a0 ? a0 - xe : x - ae;
    int32_t gap_b = xe < b0 ? b0 - xe : x - be;
    hull(gap_a > gap_b ? s + 2 : s, x, xe);
  }
}

}  // namespace

void alloc_frame_buffers(int32_t w, int32_t h) {
  std::free(copia);
  std::free(copia2);
  copia = copia2 = nullptr;
  size_t bytes = size_t(w) * size_t(h);
  // With a size of zero, at least one byte is asked for so that success still gives a non-null
  // pointer.
  copia = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  // The spare w + 1 bytes follow the last row of the background.
  copia2 = static_cast<uint8_t*>(std::calloc(bytes + size_t(w) + 1, 1));
  if (!copia || !copia2) exer(1);
}

// Writes six modes, sorted by width and then height, as {w, h, w * 1000 + h} triples into a zeroed
// 32-entry table. For example, 320 x 240 gets the code 320240.
void detectar_vesa() {
  struct Mode {
    int32_t w, h;
  };
  Mode modes[] = {{320, 200}, {320, 240}, {320, 400}, {360, 240}, {360, 360}, {376, 282}};
  std::sort(std::begin(modes), std::end(modes),
            [](Mode a, Mode b) { return a.w * 10000 + a.h < b.w * 10000 + b.h; });
  std::memset(mem + w::video_modes, 0, 32 * 3 * sizeof(int32_t));
  int32_t* out = mem + w::video_modes;
  for (const Mode& m : modes) {
    *out++ = m.w;
    *out++ = m.h;
    *out++ = m.w * 1000 + m.h;
  }
  mem[w::video_mode_count] = int32_t(std::size(modes));
}

void svmode() {
  bool display = want_display();
  // The splash is shown only for the first mode set, only with a display, and only when not turned
  // off; it lasts 5000 ms.
  if (!vs.mode_set && display && !host_options.no_splash) {
    splashtime = 5000;
    oldticks = platform::ticks_ms();
  }
  std::printf("setting new video mode %d %d %x\n", vga_an, vga_al, platform::display_id());
  vs.mode_set = true;
  if (display) {
    platform::DisplaySettings s;
    s.scale = host_options.scale;
    s.aspect = host_options.aspect;
    s.fullscreen = fsmode == 1;
    if (!host_options.title.empty()) s.title = host_options.title;
    // If full screen cannot be opened, a window is tried instead; fsmode is then cleared to match
    // what the platform reports.
    if (!platform::open_display(vga_an, vga_al, s) && s.fullscreen) {
      s.fullscreen = false;
      platform::open_display(vga_an, vga_al, s);
    }
    if (fsmode == 1 && !platform::fullscreen()) fsmode = 0;
  }
  std::printf("Set mode: %d,%d\n", vga_an, vga_al);
  if (splashtime > 0) show_splash();
}

void rvmode() {
  if (!platform::fullscreen()) return;
  if (platform::set_fullscreen(false)) fsmode = 0;
}

void init_volcado() { std::memset(scan, 0, sizeof scan); }

void volcado_parcial(int32_t x, int32_t y, int32_t w, int32_t h) {
  // A full-screen rectangle is not registered, and parts outside the screen are cut off. Example:
  // x = -5, w = 20 becomes x = 0, w = 15. Rows from kScanRows on are dropped.
  if (x == 0 && y == 0 && w == vga_an && h == vga_al) return;
  if (h <= 0 || x >= vga_an || w <= 0 || y >= vga_al) return;
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (x + w > vga_an) w = vga_an - x;
  if (y + h > vga_al) h = vga_al - y;
  if (w <= 0 || h <= 0) return;
  int32_t last = std::min(y + h, kScanRows);
  for (int32_t row = y; row < last; row++) merge_span(scan + 4 * row, x, x + w);
}

void restore(uint8_t* dst, const uint8_t* src) {
  // Only rows that the span table covers are restored.
  int32_t rows = std::min(vga_al, kScanRows);
  for (int32_t y = 0; y < rows; y++) {
    const int16_t* s = scan + 4 * y;
    size_t row = size_t(y) * vga_an;
    for (int k = 0; k < 4; k += 2) {
      // Spans registered before a mode change may not fit the new width.
      int32_t x = s[k], n = std::min<int32_t>(s[k + 1], vga_an - x);
      if (n > 0 && x >= 0) std::memcpy(dst + row + x, src + row + x, size_t(n));
    }
  }
}

void volcado(const uint8_t* buffer) {
  volcadosdl(buffer);
  // The spans are cleared after presenting, so the next frame registers from an empty table.
  init_volcado();
}

void retrazo() {}

bool splash_on_display() {
  if (splashtime <= 0) return false;
  // The unsigned subtraction still gives the elapsed time when the tick counter wraps around.
  if (platform::ticks_ms() - oldticks < uint32_t(splashtime)) return true;
  end_splash();
  return false;
}

void end_splash() {
  if (splashtime <= 0) return;
  splashtime = 0;
  // Uploads were held back while the splash showed its own colours.
  upload_palette(dac);
}

void upload_palette(const uint8_t* pal) {
  // Skips the rebuild when the palette is the same as the last one uploaded.
  if (vs.dac_known && std::memcmp(vs.last_dac, pal, 768) == 0) return;
  std::memcpy(vs.last_dac, pal, 768);
  vs.dac_known = true;
  for (int i = 0; i < 256; i++)
    screen_argb[i] = 0xFF000000u | uint32_t(pal[3 * i] & 63) * 4 << 16 |
                     uint32_t(pal[3 * i + 1] & 63) * 4 << 8 | uint32_t(pal[3 * i + 2] & 63) * 4;
}

const uint8_t* presented_picture(int32_t* w, int32_t* h) {
  *w = vs.picture_w;
  *h = vs.picture_h;
  return vs.picture.empty() ? nullptr : vs.picture.data();
}

int32_t bi_set_mode(int32_t* a) {
  // A code that is not in the mode table is read as width * 1000 + height, so 640480 means 640 x
  // 480.
  int32_t code = a[0];
  int32_t width = code / 1000, height = code % 1000;
  // The count is read from the data area, so it is clamped before it indexes the 32-entry table.
  int32_t count = std::clamp(mem[w::video_mode_count], 0, 32);
  for (int32_t i = 0; i < count; i++) {
    const int32_t* m = mem + w::video_modes + 3 * i;
    if (m[2] == code) {
      width = m[0];
      height = m[1];
      break;
    }
  }
  if (width < 1 || height < 1 || width > kMaxScreenWidth || height > kMaxScreenHeight) {
    std::printf("set_mode: %d x %d is not a screen size this runtime can open\n", width, height);
    exer(1);
  }

  // Sets a fade target and runs the fade to it before the buffers change; the 256-step cap ends
  // the loop even if the target is never reached.
  dacout_r = dacout_g = dacout_b = 64;
  dacout_speed = 8;
  // A bounded loop: the fade reaches its target in at most 16 steps.
  for (int i = 0; i < 256 && (now_dacout_r != dacout_r || now_dacout_g != dacout_g ||
                              now_dacout_b != dacout_b);
       i++) {
    set_paleta();
    set_dac();
  }

  alloc_frame_buffers(width, height);
  vga_an = width;
  vga_al = height;
  // The plug-in hook, when set, opens the mode in place of svmode.
  if (set_video_mode)
    set_video_mode();
  else
    svmode();
  dacout_speed = 0;
  set_dac();
  // Mode 7 and scroll planes drawn for the old size are stopped.
  for (int32_t n = 0; n < kPlanes; n++) {
    if (mode7_active(n)) stop_mode7_plane(n);
    if (iscroll[n].on) stop_scroll_plane(n);
  }
  // Only region 0 follows the new size; the other regions keep their bounds.
  region[0] = {0, width, 0, height};
  start_fade_on();
  return 0;
}

void video_reset() {
  std::free(copia);
  std::free(copia2);
  copia = copia2 = nullptr;
  vga_an = 320;
  vga_al = 200;
  whole_screen_regions();
  clipx0 = 0, clipx1 = 320, clipy0 = 0, clipy1 = 200;
  splashtime = 0;
  oldticks = 0;
  fsmode = 0;
  init_volcado();
  std::memset(screen_argb, 0, sizeof screen_argb);
  presented_frames = 0;
  set_video_mode = nullptr;
  // Whole, so that a display missing in one run is looked for again in the next.
  vs = VideoState{};
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {36, "set_mode", 1, bi_set_mode},
};
}  // namespace

// Registers bi_set_mode under the name set_mode.
const BuiltinRows video_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
