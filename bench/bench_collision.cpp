// collision over 1,000 and 10,000 candidates of the caller's type, most far
// away, some overlapping its box (a few of them touching it), a tenth of
// them rotated and some scaled. One iteration is what a game does in a
// frame: calls until the answer is 0. Beside it, a naive reference over the
// same processes and the same mask: every candidate's geometry and a pixel
// test over the mask, without the box and circle tests.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "resources/graphics.h"
#include "runtime/builtins.h"
#include "runtime/runtime.h"
#include "times_reporter.h"
#include "video/sprites.h"
#include "video/target.h"

namespace {

constexpr int32_t kRecordWords = 40;
constexpr int32_t kFirst = 1001;
constexpr int32_t kType = 7;
constexpr int32_t kSide = 24;

int32_t add_graphic(int32_t w, int32_t h, bool ring) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[64 + size_t(w * h)]());
  qor::map_set_i32(block.get(), 52, w);
  qor::map_set_i32(block.get(), 56, h);
  uint8_t* px = qor::map_pixels(block.get());
  for (int32_t j = 0; j < h; j++)
    for (int32_t i = 0; i < w; i++) {
      const int32_t dx = 2 * i - w + 1, dy = 2 * j - h + 1, d = dx * dx + dy * dy;
      // A ring: its middle is transparent, so some boxes overlap without pixels meeting.
      px[j * w + i] = !ring || (d <= w * w && d >= w * w / 3) ? uint8_t(1 + (i + j) % 200) : 0;
    }
  return qor::register_map(std::move(block), 0);
}

// The caller (the first record) and `n` candidates.
int32_t install(int64_t n) {
  using namespace qor;
  runtime_reset();
  const int32_t words = kFirst + kRecordWords * int32_t(n + 2) + 64;
  if (!arena_create(uint32_t(words + kExtraWords))) return 0;
  imem_max = words;
  init_graphics_table();
  const int32_t ring = add_graphic(kSide, kSide, true), block = add_graphic(kSide, kSide, false);
  iloc_len = kRecordWords;
  id_init = kFirst;
  id_start = kFirst + kRecordWords;
  id_end = id_start + kRecordWords * int32_t(n);
  uint32_t seed = 2026;
  auto next = [&](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % range);
  };
  for (int32_t r = id_start, k = 0; r <= id_end; r += kRecordWords, k++) {
    int32_t* p = mem + r;
    p[f::id] = r;
    p[f::status] = st_alive;
    p[f::process_type] = k == 0 ? 1 : kType;
    p[f::graphic] = k % 2 ? ring : block;
    p[f::size] = k % 7 == 3 ? 150 : 100;
    if (k % 10 == 5) p[f::angle] = next(360000);
    if (k == 0) {
      p[f::graphic] = ring;
      p[f::x] = 2000, p[f::y] = 2000;
    } else if (k % 50 == 0) {
      // Near the caller: its box overlaps; some pixels meet, some do not.
      p[f::x] = 2000 + next(40) - 20, p[f::y] = 2000 + next(40) - 20;
    } else {
      p[f::x] = next(4000), p[f::y] = next(4000);
      if (p[f::x] > 1900 && p[f::x] < 2100) p[f::x] += 300;
    }
  }
  id = id_start;
  return ring;
}

void BM_Collision(benchmark::State& state) {
  if (!install(state.range(0))) {
    state.SkipWithError("no data area");
    return;
  }
  qor::BuiltinFn collision = qor::builtin_implementation(8);
  int found = 0;
  for (auto _ : state) {
    qor::mem[qor::id + qor::f::scan_position] = 0;
    found = 0;
    for (;;) {
      int32_t a[2] = {kType, 0};
      if (collision(a) == 0) break;
      found++;
    }
  }
  state.counters["found"] = found;
}

// Every candidate's geometry, and a pixel test of every one over the mask.
void BM_NaiveReference(benchmark::State& state) {
  using namespace qor;
  if (!install(state.range(0))) {
    state.SkipWithError("no data area");
    return;
  }
  std::vector<uint8_t> mask;
  int found = 0;
  for (auto _ : state) {
    SpriteShape me;
    process_shape(mem + id, false, me);
    const SpriteBox cb = unscaled_box(me.x, me.y, me.w, me.h, me.cx, me.cy, me.flags);
    const int32_t an = int32_t(cb.x1 - cb.x0 + 1), al = int32_t(cb.y1 - cb.y0 + 1);
    mask.assign(size_t(an * al), 0);
    const Target m = whole_target(mask.data(), an, al);
    sp_normal(m, me.pixels, 0, 0, me.w, me.h, me.flags);
    found = 0;
    for (int32_t r = id_init; r <= id_end; r += iloc_len) {
      int32_t* p = mem + r;
      if (r == id || p[f::process_type] != kType) continue;
      if (p[f::status] != st_alive && p[f::status] != st_frozen) continue;
      SpriteShape s;
      if (process_shape(p, false, s) != 0) continue;
      const int64_t x = s.x - cb.x0, y = s.y - cb.y0;
      bool hit;
      if (s.angle != 0) {
        SpriteCorners c;
        rotated_corners(x, y, s.w, s.h, s.cx, s.cy, s.angle, s.size, s.flags, c);
        hit = test_rotado(m, s.pixels, s.w, s.h, c, s.flags & 3);
      } else if (s.size != 100) {
        hit = test_escalado(m, s.pixels, scaled_box(x, y, s.w, s.h, s.cx, s.cy, s.size, s.flags),
                            s.w, s.h, s.flags & 3);
      } else {
        hit = test_unscaled(m, s.pixels, unscaled_box(x, y, s.w, s.h, s.cx, s.cy, s.flags), s.w,
                            s.h, s.flags & 3);
      }
      found += hit;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
}

BENCHMARK(BM_Collision)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qorbench::run_with_ratios(argc, argv, [](qorbench::Times& t) {
    for (const char* n : {"1000", "10000"}) {
      const auto ours = t.find(std::string("BM_Collision/") + n);
      const auto naive = t.find(std::string("BM_NaiveReference/") + n);
      if (ours == t.end() || naive == t.end() || ours->second <= 0) continue;
      std::printf("%s candidates: collision %.1f us, naive %.1f us: ratio %.2f (naive/collision)\n",
                  n, ours->second, naive->second, naive->second / ours->second);
    }
  });
}
