// Mode-7 planes in the frames the runtime presents: a patterned floor (or
// ceiling) seen from several places, angles and heights, with sprites
// standing on it. The expected pictures are computed here from the rules of
// the floor, the camera and the sprite projection, written out below.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "indexed_frame.h"

namespace {

using qortest::Indexed;
using qortest::kScreenH;
using qortest::kScreenW;

// The frame whose picture is compared. Every map is filled before the main process's first frame,
// so by frame 12 mode 7 and every `standing` sprite have been drawn several times.
constexpr int kFrame = 12;

// The floor's pattern and the outer graphic's, as the program paints them.
int floor_colour(int x, int y) { return 16 + ((x * 3 + y * 5) & 63) * 3; }
int outer_colour(int x, int y) { return 210 + ((x + 2 * y) & 7); }
// The same colour rules as stack code, with globals i and j as the pixel's coordinates; for
// example floor_colour(1, 2) = 16 + (13 & 63) * 3 = 55.
const char* const kFloorColour = "push_global i|mul_const 3|push_global j|mul_const 5|add|push 63|and|mul_const 3|add_const 16";
const char* const kOuterColour = "push_global i|push_global j|mul_const 2|add|push 7|and|add_const 210";

struct Sprite {
  int x, y, z, height, size, colour;
  // Default sprite: 6 x 10 with its control point at (3, 9), the middle of its bottom row.
  int w = 6, h = 10, cx = 3, cy = 9;  // a solid map standing on its control point
};

struct Scene {
  const char* name;
  int floor_w, floor_h;
  int outer_w, outer_h;  // 0: none
  int region;            // 0 the screen, 1 the window below
  int horizon, eye_height, eye_distance, focal, fill;
  // Position, angle and resolution of the main process, which the program makes the camera's
  // followed process.
  int x, y, angle, resolution;  // the followed process
  std::vector<Sprite> sprites;
};

struct Rect {
  int x, y, w, h;
};
const Rect kWindow1 = {20, 10, 260, 150};

// ---- The rules ---------------------------------------------------------------

struct Tables {
  // Both tables have 4097 entries, so index 4096 is a full turn and 1024 a quarter. Values are
  // scaled by 2^24, and each quadrant mirrors the first. The quarter points are then set exactly.
  int32_t sin[4097], cos[4097];
  Tables() {
    for (int i = 0; i < 1024; i++) {
      const int32_t v = int32_t(std::sin(double(float(i * 1131) / 737280.0f)) * 256 * 65536);
      sin[i] = sin[2048 - i] = v;
      sin[2048 + i] = sin[4096 - i] = -v;
      cos[1024 - i] = cos[3072 + i] = v;
      cos[1024 + i] = cos[3072 - i] = -v;
    }
    sin[0] = sin[2048] = sin[4096] = 0;
    sin[1024] = 16777216, sin[3072] = -16777216;
    cos[0] = cos[4096] = 16777216;
    cos[1024] = cos[3072] = 0;
    cos[2048] = -16777216;
  }
};

// Keeps the low 32 bits as a signed value, so 2^31 becomes -2^31, as 32-bit arithmetic wraps.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

Indexed expected(const Scene& s) {
  static const Tables tab;
  Indexed pic(size_t(kScreenW) * kScreenH, 0);
  const Rect win = s.region == 1 ? kWindow1 : Rect{0, 0, kScreenW, kScreenH};
  auto put = [&](int64_t x, int64_t y, int c) {
    if (x >= win.x && x < win.x + win.w && y >= win.y && y < win.y + win.h)
      pic[size_t(y) * kScreenW + size_t(x)] = uint8_t(c);
  };
  int angle = s.angle;
  while (angle > 360000) angle -= 360000;
  while (angle < 0) angle += 360000;
  const int a = int(int64_t(angle) * 4096 / 360000);
  // Thousandths of a degree to radians: 57295.77951 is degrees per radian times 1000.
  const float theta = float(angle / 57295.77951);
  const float D = float(int64_t(s.eye_distance) * 65536);
  // The camera stands eye_distance pixels back from the followed point along the view, in 16.16
  // fixed point.
  const int64_t bx = int64_t(float(std::cos(double(theta))) * D);
  const int64_t by = int64_t(float(std::sin(double(theta))) * D);
  int32_t cx, cy;
  // With a resolution, coordinates are divided by it. For x = 320 and resolution 10, 320 * 256 /
  // 10 = 8192, and 8192 * 256 = 32 << 16, which is 32 floor pixels. y is negated throughout.
  if (s.resolution >= 1) {
    cx = wrap(int64_t(wrap(int64_t(s.x) * 256 / s.resolution)) * 256 - bx);
    cy = wrap(-(int64_t(wrap(int64_t(s.y) * 256 / s.resolution)) * 256) - by);
  } else {
    cx = wrap(int64_t(s.x) * 65536 - bx);
    cy = wrap(-int64_t(s.y) * 65536 - by);
  }

  // Floor.
  const int32_t H = s.eye_height * 16384;
  // Focal length scaled to the region's width; for the 260-wide window, 256 * 260 / 320 = 208.
  const int32_t FW = s.focal * win.w / 320, HALF = win.w / 2;
  for (int j = 0; H != 0 && j < win.h; j++) {
    // A floor (H > 0) is drawn only on rows below the horizon, where k < 0, and a ceiling only
    // where k > 0. With horizon 100 and j = 100, k = -1 and d = H, which is 8.0 for eye height 32.
    const int k = s.horizon - j - 1;
    if ((H > 0 && k >= 0) || (H < 0 && k <= 0)) continue;
    const int32_t d = -H / k;
    // Per-column steps through the floor, kept unsigned so the sums wrap like 32-bit registers.
    const uint32_t S = uint32_t(int32_t((int64_t(d) * tab.sin[a]) >> 24));
    const uint32_t C = uint32_t(int32_t((int64_t(d) * tab.cos[a]) >> 24));
    // Each row starts FW steps ahead of the camera and HALF columns to its left.
    uint32_t u = uint32_t(cx) + uint32_t(FW) * C - uint32_t(HALF) * S;
    uint32_t v = 0u - uint32_t(HALF) * C - uint32_t(FW) * S - uint32_t(cy);
    for (int i = 0; i < win.w; i++, u += S, v += C) {
      const int px = int32_t(u) >> 16, py = int32_t(v) >> 16;
      int c = s.fill;
      // Outside the floor the outer graphic is tiled only when both of its sizes are powers of
      // two. The 100 x 64 one of the fourth scene is therefore not used, and fill shows instead.
      if (px >= 0 && px < s.floor_w && py >= 0 && py < s.floor_h) c = floor_colour(px, py);
      else if (s.outer_w && !(s.outer_w & (s.outer_w - 1)) && !(s.outer_h & (s.outer_h - 1)))
        c = outer_colour(px & (s.outer_w - 1), py & (s.outer_h - 1));
      put(win.x + i, win.y + j, c);
    }
  }

  // Sprites: projected, then drawn farthest first, greater z first at equal
  // depth, then in creation order.
  struct Seen {
    int64_t depth, side;
    const Sprite* sp;
    size_t order;
  };
  std::vector<Seen> seen;
  // Camera point in sixteenths of a pixel (65536 / 4096), the unit of sprite positions times 16.
  // In the second scene qx = -640, so a sprite at x = -40 has ox = oy = 0 and is skipped.
  const int64_t qx = cx / 4096, qy = -int64_t(cy) / 4096;
  for (size_t n = 0; n < s.sprites.size(); n++) {
    const Sprite& sp = s.sprites[n];
    const int64_t ox = int64_t(sp.x) * 16 - qx, oy = qy - int64_t(sp.y) * 16;
    // Also dropped beyond a Manhattan distance of 44800, or 2800 pixels: the sprite at x = 3000
    // gives ox = 48640.
    if ((ox == 0 && oy == 0) || std::llabs(ox) + std::llabs(oy) > 44800) continue;
    const double r = std::trunc(std::sqrt(double(ox * ox + oy * oy)));
    const float t = theta - float(std::atan2(double(oy), double(ox)));
    // Distance along the view; `side` is the distance across it.
    const int64_t depth = int64_t(r * std::cos(double(t)));
    if (depth != 0) seen.push_back({depth, int64_t(r * std::sin(double(t))), &sp, n});
  }
  // Stable sort, so sprites of equal depth and z keep creation order.
  std::stable_sort(seen.begin(), seen.end(), [](const Seen& p, const Seen& q) {
    return p.depth != q.depth ? p.depth > q.depth : p.sp->z > q.sp->z;
  });
  // For the full screen with focal 256: 256 * 320 / 20 = 4096.
  const int64_t F = int64_t(s.focal) * win.w / 20;
  for (const Seen& o : seen) {
    // Sprites behind the camera (negative depth, as x = -60 gives -320) or this close are not
    // drawn.
    if (o.depth <= 31) continue;
    // E is the eye's height above the sprite's base. G is how many rows below the horizon its foot
    // lands. Scale compares the foot with a point 1000 higher, then applies size / 1000.
    const int64_t q = o.depth, E = s.eye_height - o.sp->height;
    const int64_t G = (E - (q - F) * E / q) / 4;
    const int64_t y = win.y + s.horizon + G;
    const int64_t scale = ((E + 1000 - (q - F) * (E + 1000) / q) / 4 - G) * o.sp->size / 1000;
    // Measured from the screen's centre column, also in the window.
    const int64_t x = o.side * F / (q * 16) + kScreenW / 2;
    // The scaled blit of a solid map: its box around the control point.
    const int64_t x0 = x - int64_t(o.sp->cx) * scale / 100, y0 = y - int64_t(o.sp->cy) * scale / 100;
    // A scale of 100 draws the map at its own size.
    const int64_t w = int64_t(o.sp->w) * scale / 100, h = int64_t(o.sp->h) * scale / 100;
    for (int64_t py = y0; py < y0 + h; py++)
      for (int64_t px = x0; px < x0 + w; px++) put(px, py, o.sp->colour);
  }
  return pic;
}

// ---- The program -----------------------------------------------------------------

std::string fill_loop(const std::string& map, int w, int h, const std::string& colour) {
  // The map's name prefixes the labels, so both fill loops can be in one program.
  const std::string tag = map;
  // Nested loops over columns i < w and rows j < h paint each pixel with the colour expression.
  return "    push i|push 0|store_pop\n@" + tag + "_x:\n    push j|push 0|store_pop\n@" + tag +
         "_y:\n    push 0|push_global " + map + "|push_global i|push_global j|" + colour +
         "|call_builtin_drop map_put_pixel\n    push j|pre_inc|push " + std::to_string(h) +
         "|lt|jump_false @" + tag + "_yd\n    jump @" + tag + "_y\n@" + tag +
         "_yd:\n    push i|pre_inc|push " + std::to_string(w) + "|lt|jump_false @" + tag +
         "_xd\n    jump @" + tag + "_x\n@" + tag + "_xd:\n";
}

std::string program(const Scene& s) {
  auto n = [](int64_t v) { return std::to_string(v); };
  std::string p = ".global floor, outer, i, j, spr\nprocess main\n";
  p += "    push floor|push4 " + n(s.floor_w) + ", " + n(s.floor_h) + ", 0, 0|push 0|call_builtin new_map|store_pop\n";
  p += fill_loop("floor", s.floor_w, s.floor_h, kFloorColour);
  if (s.outer_w) {
    p += "    push outer|push4 " + n(s.outer_w) + ", " + n(s.outer_h) + ", 0, 0|push 0|call_builtin new_map|store_pop\n";
    p += fill_loop("outer", s.outer_w, s.outer_h, kOuterColour);
  }
  p += "    push 1|push4 " + n(kWindow1.x) + ", " + n(kWindow1.y) + ", " + n(kWindow1.w) + ", " + n(kWindow1.h) +
       "|call_builtin_drop define_region\n";
  // The floor, the outer graphic, the region and the horizon are passed to start_mode7.
  p += "    push2 0, 0|push_global floor|push_global outer|push2 " + n(s.region) + ", " + n(s.horizon) +
       "|call_builtin_drop start_mode7\n";
  // The main process is set as the one followed. Eye height, distance, focal length and fill go
  // into the other m7 fields.
  p += "    push m7+1|push_id|store_pop\n    push m7+2|push " + n(s.eye_height) + "|store_pop\n";
  p += "    push m7+3|push " + n(s.eye_distance) + "|store_pop\n    push m7+5|push " + n(s.focal) + "|store_pop\n";
  p += "    push m7+6|push " + n(s.fill) + "|store_pop\n";
  p += "    push_local_address x|push " + n(s.x) + "|store_pop\n    push_local_address y|push " + n(s.y) + "|store_pop\n";
  p += "    push_local_address angle|push " + n(s.angle) + "|store_pop\n";
  p += "    push_local_address resolution|push " + n(s.resolution) + "|store_pop\n";
  // Each sprite gets its own solid map of its colour and a `standing` process given its position,
  // z, height, size and that map.
  for (const Sprite& sp : s.sprites) {
    p += "    push spr|push4 " + n(sp.w) + ", " + n(sp.h) + ", " + n(sp.cx) + ", " + n(sp.cy) + "|push " +
         n(sp.colour) + "|call_builtin new_map|store_pop\n";
    p += "    push4 " + n(sp.x) + ", " + n(sp.y) + ", " + n(sp.z) + ", " + n(sp.height) + "|push2 " + n(sp.size) +
         ", 0|push_global spr|call_process standing|pop\n";
  }
  p += "@loop:\n    frame\n    jump @loop\nend\n";
  // `standing` sets coordinate_type to 2 and then stays for good, so it is drawn in every frame.
  p += "process standing (x, y, z, height, size, file, graphic)\n    push_local_address coordinate_type|push 2|store_pop\n"
       "@stand:\n    frame\n    jump @stand\nend\n";
  return p;
}

// Fields follow Scene's order. The first scene faces 90000, so a = 1024, C = 0 and S = d.
const Scene kScenes[] = {
    {"facing up the graphic", 64, 64, 0, 0, 0, 100, 32, 64, 256, 250, 32, 60, 90000, 0,
     {{32, 30, 0, 0, 100, 40}, {20, 10, 0, 0, 100, 70}, {44, 40, 0, 10, 100, 100}}},
    {"facing along x with an outer graphic", 48, 32, 8, 8, 0, 70, 48, 20, 256, 250, -20, 16, 0, 0,
     {{30, 16, 5, 0, 100, 40},   // same place, greater z: drawn first
      {30, 16, 1, 0, 100, 70},   // drawn over it
      {-60, 16, 0, 0, 100, 100}, // behind the camera
      {-40, 16, 0, 0, 100, 130}, // at the camera point
      {-38, 16, 0, 0, 100, 160}, // within depth 31
      {3000, 16, 0, 0, 100, 190}}},  // too far
    {"a ceiling in a window", 64, 48, 0, 0, 1, 120, -40, 32, 256, 251, 320, 240, 225000, 10,
     {{20, 10, 0, -30, 150, 40}}},
    {"a full turn and a refused outer graphic", 40, 40, 100, 64, 0, 60, 100, 50, 400, 252, 20, 20, 360000, 0,
     {{60, 20, 0, 0, 150, 40}, {60, 28, 0, 20, 80, 70}}},
    {"no floor at eye height 0", 32, 32, 0, 0, 0, 100, 0, 64, 256, 250, 10, 10, -90000, 0,
     {{10, -20, 0, -20, 100, 40}}},
};

class Mode7Pictures : public testing::TestWithParam<Scene> {};

// Renders frame kFrame of the generated program and compares it, index by index, with the picture
// built by expected().
TEST_P(Mode7Pictures, FloorAndSpritesAsTheRulesDrawThem) {
  const Scene& s = GetParam();
  qortest::expect_indexed_frame(program(s), kFrame, expected(s), s.name);
}

INSTANTIATE_TEST_SUITE_P(Scenes, Mode7Pictures, testing::ValuesIn(kScenes));

}  // namespace
