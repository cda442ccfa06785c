// Sprite drawing: the four blitters, put_sprite for any buffer and
// pinta_sprite for processes.
//
// Positions and sizes come from the game and may be anything: where 32-bit
// arithmetic could overflow it is done in 64 bits (the drawn box keeps the
// 32-bit wrap of its corners), and every pixel read or written is proved to
// lie inside its map or inside the clip rectangle.
#include "video/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
// The wider span loops are x86-64 only, chosen at run time (see SpanLevel).
#if defined(__x86_64__) && defined(__SSE2__)
#define QOR_SPAN_X86 1
#include <immintrin.h>
#else
#define QOR_SPAN_X86 0
#endif

#include "core/angles.h"
#include "resources/graphics.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "video/target.h"
#include "video/transparency.h"
#include "video/video.h"

namespace qor {

int32_t x0s = 0, y0s = 0, x1s = 0, y1s = 0;
PutSpriteHook putsprite = nullptr;
SpritePlane sprite_plane;

namespace {

constexpr int32_t kMirrorX = 1, kMirrorY = 2, kTranslucent = 4;

void set_box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  x0s = static_cast<int32_t>(x0);
  y0s = static_cast<int32_t>(y0);
  x1s = static_cast<int32_t>(x1);
  y1s = static_cast<int32_t>(y1);
}

// What a blitter does with each pixel it reaches. The drawing operations
// write it; Probe only looks whether a visible source pixel lands on a
// non-zero target pixel (the collision tests run the same clipping and
// stepping as the drawing, over a mask). `pixel` returns true to stop.
struct Opaque {
  static bool pixel(uint8_t* d, uint8_t s) {
    *d = s ? s : *d;  // an unconditional store lets the compiler vectorise
    return false;
  }
};
struct Blend {
  static bool pixel(uint8_t* d, uint8_t s) {
    *d = ghost[(unsigned(s) << 8) | *d];
    return false;
  }
};
struct Probe {
  static bool pixel(uint8_t* d, uint8_t s) { return (s != 0) & (*d != 0); }
};

// ---- Span levels ----------------------------------------------------------------

SpanLevel best_span_level() {
#if QOR_SPAN_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SpanLevel::avx2;
  return SpanLevel::sse2;
#else
  return SpanLevel::scalar;
#endif
}

// Chosen once, before any drawing; only the tests change it.
const SpanLevel kBestSpanLevel = best_span_level();
SpanLevel span_level_now = kBestSpanLevel;

// ---- Spans ----------------------------------------------------------------------
// One row of an unscaled blit: n destination pixels from n source pixels read
// forwards (`s` is the first) or backwards (`s` is the first and the next
// ones lie below it). The general form applies Op pixel by pixel; the
// specialisations below give the same pixels faster, each for the
// instruction set of its level. `skip_zero` says that a translucent colour 0
// leaves its destination as it is (see GhostRowZero).

#if QOR_SPAN_X86
#define QOR_AVX2 __attribute__((target("avx2")))
#endif

template <class Op, bool MirrorX, SpanLevel L>
struct Span {
  static bool run(uint8_t* d, const uint8_t* s, int32_t n, bool /*skip_zero*/) {
    for (int32_t k = 0; k < n; k++)
      if (Op::pixel(d + k, MirrorX ? s[-k] : s[k])) return true;
    return false;
  }
};

// Translucent spans: ghost[s * 256 + d] for every pixel. Row 0 of the table
// is the identity whenever it was built from a palette, so runs of colour 0
// are skipped then; a table whose row 0 was changed by other means gets
// every pixel looked up, as the rule says.
struct GhostRowZero {
  uint8_t identity[256];
  GhostRowZero() {
    for (int i = 0; i < 256; i++) identity[i] = uint8_t(i);
  }
};
const GhostRowZero kGhostRowZero;

inline bool ghost_zero_is_identity() {
  return std::memcmp(ghost, kGhostRowZero.identity, 256) == 0;
}

template <bool MirrorX>
inline bool blend_all(uint8_t* d, const uint8_t* s, int32_t n) {
  const uint8_t* g = ghost;
  for (int32_t k = 0; k < n; k++) d[k] = g[(unsigned(MirrorX ? s[-k] : s[k]) << 8) | d[k]];
  return false;
}

template <bool MirrorX, SpanLevel L>
struct Span<Blend, MirrorX, L> {
  static bool run(uint8_t* d, const uint8_t* s, int32_t n, bool skip_zero) {
    if (!skip_zero) return blend_all<MirrorX>(d, s, n);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
      uint64_t eight;
      std::memcpy(&eight, MirrorX ? s - k - 7 : s + k, 8);
      if (eight == 0) continue;
      blend_all<MirrorX>(d + k, MirrorX ? s - k : s + k, 8);
    }
    return blend_all<MirrorX>(d + k, MirrorX ? s - k : s + k, n - k);
  }
};

#if QOR_SPAN_X86
// The 16 bytes at p..p+15 in reverse order: the source pixels s[-15]..s[0]
// of a mirrored span become s[0]..s[-15], ready to meet the destination.
inline __m128i reversed16(const uint8_t* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Sixteen source pixels at a time: forwards as they lie, mirrored reversed
// in registers (never through memory, which stalls the loads that follow).
template <bool MirrorX>
inline __m128i source16(const uint8_t* s, int32_t k) {
  if constexpr (MirrorX)
    return reversed16(s - k - 15);
  else
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
}

// Sixteen opaque pixels: colour 0 keeps the destination (a run of sixteen
// 0s is not even written).
inline void opaque16(uint8_t* d, __m128i src) {
  const __m128i keep = _mm_cmpeq_epi8(src, _mm_setzero_si128());
  if (_mm_movemask_epi8(keep) == 0xFFFF) return;  // a transparent run
  __m128i* dp = reinterpret_cast<__m128i*>(d);
  const __m128i dst = _mm_loadu_si128(dp);
  _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, src)));
}

// Forward spans are left to the compiler, which vectorises the general loop.
template <>
struct Span<Opaque, true, SpanLevel::sse2> {
  static bool run(uint8_t* d, const uint8_t* s, int32_t n, bool) {
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) opaque16(d + k, source16<true>(s, k));
    return Span<Opaque, true, SpanLevel::scalar>::run(d + k, s - k, n - k, false);
  }
};

template <>
struct Span<Probe, true, SpanLevel::sse2> {
  static bool run(uint8_t* d, const uint8_t* s, int32_t n, bool) {
    const __m128i zero = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
      const __m128i src = source16<true>(s, k);
      const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
      // A pixel meets when neither it nor the one under it is 0.
      const __m128i empty = _mm_or_si128(_mm_cmpeq_epi8(src, zero), _mm_cmpeq_epi8(dst, zero));
      if (_mm_movemask_epi8(empty) != 0xFFFF) return true;
    }
    return Span<Probe, true, SpanLevel::scalar>::run(d + k, s - k, n - k, false);
  }
};

// The 32 bytes at p..p+31 in reverse order, as reversed16.
QOR_AVX2 inline __m256i reversed32(const uint8_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i in_lanes = _mm256_shuffle_epi8(
      v, _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                          11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  return _mm256_permute4x64_epi64(in_lanes, _MM_SHUFFLE(1, 0, 3, 2));
}

// Thirty-two opaque pixels, as opaque16.
QOR_AVX2 inline void opaque32(uint8_t* d, __m256i src) {
  const __m256i keep = _mm256_cmpeq_epi8(src, _mm256_setzero_si256());
  if (_mm256_movemask_epi8(keep) == -1) return;  // a transparent run
  __m256i* dp = reinterpret_cast<__m256i*>(d);
  _mm256_storeu_si256(dp, _mm256_blendv_epi8(src, _mm256_loadu_si256(dp), keep));
}

// Mirrored opaque spans 32 pixels at a time, then 16, reversed with byte
// shuffles; the last pixels of a span of 16 or more are done as a group of 16
// that overlaps the ones before (a pixel drawn twice from the same source
// pixel stays the same). Forward spans are left to the compiler, as at SSE2.
template <>
struct Span<Opaque, true, SpanLevel::avx2> {
  QOR_AVX2 static __m128i source16(const uint8_t* s, int32_t k) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s - k - 15)),
                            _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  }
  QOR_AVX2 static bool run(uint8_t* d, const uint8_t* s, int32_t n, bool) {
    if (n < 16) return Span<Opaque, true, SpanLevel::scalar>::run(d, s, n, false);
    int32_t k = 0;
    for (; k + 32 <= n; k += 32) opaque32(d + k, reversed32(s - k - 31));
    if (k + 16 <= n) opaque16(d + k, source16(s, k)), k += 16;
    if (k < n) opaque16(d + n - 16, source16(s, n - 16));
    return false;
  }
};

template <bool MirrorX>
struct Span<Probe, MirrorX, SpanLevel::avx2> : Span<Probe, MirrorX, SpanLevel::sse2> {};
#endif

// Where the span of destination row j (counted from the graphic's top-left
// corner on the target) starts in the source, from column i0 on.
template <bool MirrorX, bool MirrorY>
struct SourceRows {
  const uint8_t* p;
  int32_t w, h, i0;
  const uint8_t* at(int32_t j) const {
    const uint8_t* row = p + size_t(MirrorY ? h - 1 - j : j) * size_t(w);
    return MirrorX ? row + (w - 1 - i0) : row + i0;
  }
};

#if QOR_SPAN_X86
// The AVX2 level's mirrored rows are a function compiled for AVX2 as a whole,
// so that its spans inline into the loop (a call per row costs about as much
// as a row). Forward rows stay as at SSE2: the compiler's own AVX2 loops
// were slower on the short spans of clipped sprites.
template <class Op, bool MirrorX, bool MirrorY>
QOR_AVX2 bool rows_avx2(uint8_t* d, size_t pitch, const SourceRows<MirrorX, MirrorY>& rows,
                        int32_t j0, int32_t j1, int32_t n, bool skip_zero) {
  for (int32_t j = j0; j < j1; j++, d += pitch)
    if (Span<Op, MirrorX, SpanLevel::avx2>::run(d, rows.at(j), n, skip_zero)) return true;
  return false;
}
#endif

// Source columns i0..i1-1 and rows j0..j1-1 (in destination order) of a
// w x h graphic whose top-left corner goes to (x0, y0).
template <class Op, bool MirrorX, bool MirrorY, SpanLevel L>
bool blit_rect(const Target& t, const uint8_t* p, int32_t w, int32_t h, int64_t x0, int64_t y0,
               int32_t i0, int32_t i1, int32_t j0, int32_t j1) {
  const size_t pitch = size_t(t.pitch);
  const int32_t n = i1 - i0;
  const bool skip_zero = std::is_same_v<Op, Blend> && ghost_zero_is_identity();
  const SourceRows<MirrorX, MirrorY> rows{p, w, h, i0};
  uint8_t* d = t.row(y0 + j0) + size_t(x0 + i0);
#if QOR_SPAN_X86
  if constexpr (L == SpanLevel::avx2 && MirrorX)
    return rows_avx2<Op, MirrorX, MirrorY>(d, pitch, rows, j0, j1, n, skip_zero);
#endif
  for (int32_t j = j0; j < j1; j++, d += pitch)
    if (Span<Op, MirrorX, L>::run(d, rows.at(j), n, skip_zero)) return true;
  return false;
}

template <class Op, bool MirrorX, SpanLevel L>
bool rect_at(const Target& t, const uint8_t* p, int32_t w, int32_t h, int64_t x0, int64_t y0,
             int32_t i0, int32_t i1, int32_t j0, int32_t j1, int32_t flags) {
  return flags & kMirrorY ? blit_rect<Op, MirrorX, true, L>(t, p, w, h, x0, y0, i0, i1, j0, j1)
                          : blit_rect<Op, MirrorX, false, L>(t, p, w, h, x0, y0, i0, i1, j0, j1);
}

template <class Op>
bool rect(const Target& t, const uint8_t* p, int32_t w, int32_t h, int64_t x0, int64_t y0,
          int32_t i0, int32_t i1, int32_t j0, int32_t j1, int32_t flags) {
  // Forward spans are the same at every level; only mirrored ones differ.
  if (!(flags & kMirrorX))
    return rect_at<Op, false, SpanLevel::scalar>(t, p, w, h, x0, y0, i0, i1, j0, j1, flags);
  switch (span_level_now) {
#if QOR_SPAN_X86
    case SpanLevel::sse2:
      return rect_at<Op, true, SpanLevel::sse2>(t, p, w, h, x0, y0, i0, i1, j0, j1, flags);
    case SpanLevel::avx2:
      return rect_at<Op, true, SpanLevel::avx2>(t, p, w, h, x0, y0, i0, i1, j0, j1, flags);
#endif
    default: return rect_at<Op, true, SpanLevel::scalar>(t, p, w, h, x0, y0, i0, i1, j0, j1, flags);
  }
}

// ---- Unscaled ----------------------------------------------------------------

// The whole graphic; its box lies inside the clip rectangle.
template <class Op>
bool normal(const Target& t, const uint8_t* p, int64_t x0, int64_t y0, int32_t w, int32_t h,
            int32_t flags) {
  if (w <= 0 || h <= 0) return false;
  return rect<Op>(t, p, w, h, x0, y0, 0, w, 0, h, flags);
}

template <class Op>
bool cortado(const Target& t, const uint8_t* p, int64_t x0, int64_t y0, int32_t w, int32_t h,
             int32_t flags) {
  if (w <= 0 || h <= 0) return false;
  const int64_t i0 = std::max<int64_t>(0, int64_t(t.x0) - x0);
  const int64_t i1 = std::min<int64_t>(w, int64_t(t.x1) - x0);
  const int64_t j0 = std::max<int64_t>(0, int64_t(t.y0) - y0);
  const int64_t j1 = std::min<int64_t>(h, int64_t(t.y1) - y0);
  if (i0 >= i1 || j0 >= j1) return false;
  return rect<Op>(t, p, w, h, x0, y0, int32_t(i0), int32_t(i1), int32_t(j0), int32_t(j1), flags);
}

// Unrotated, natural size, with its box from unscaled_box: unclipped when the
// box is inside the clip, clipped when it overlaps it, else nothing.
template <class Op>
bool unscaled(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
              int32_t flags) {
  const int64_t x0 = b.x0, y0 = b.y0;
  if (x0 >= t.x0 && y0 >= t.y0 && x0 + w <= t.x1 && y0 + h <= t.y1)
    return normal<Op>(t, p, x0, y0, w, h, flags);
  if (x0 < t.x1 && y0 < t.y1 && x0 + w > t.x0 && y0 + h > t.y0)
    return cortado<Op>(t, p, x0, y0, w, h, flags);
  return false;
}

// ---- Scaled --------------------------------------------------------------------

// a * b / 100 truncated, for any 64-bit a and 32-bit b.
int64_t percent(int64_t a, int32_t b) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / 100);
}

template <class Op, bool Clamp>
bool scaled_rows(const uint8_t* p, int32_t w, int32_t h, uint8_t* d, size_t pitch, int64_t cols,
                 int64_t rows, int64_t u0, int64_t du, int64_t v, int64_t dv) {
  for (int64_t j = 0; j < rows; j++, d += pitch, v += dv) {
    const uint8_t* row = p + size_t(std::clamp<int64_t>(v >> 8, 0, h - 1)) * size_t(w);
    int64_t u = u0;
    for (int64_t i = 0; i < cols; i++, u += du) {
      int64_t col = u >> 8;
      if constexpr (Clamp) col = std::clamp<int64_t>(col, 0, w - 1);
      if (Op::pixel(d + i, row[col])) return true;
    }
  }
  return false;
}

// The graphic stretched over its box from scaled_box, clipped.
template <class Op>
bool escalado(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
              int32_t flags) {
  const int64_t x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
  if (y0 > y1 || x0 > x1 || x1 < t.x0 || y1 < t.y0 || x0 >= t.x1 || y0 >= t.y1) return false;
  if (w <= 0 || h <= 0) return false;  // a negative size of a negative width

  const int64_t sw = x1 - x0 + 1, sh = y1 - y0 + 1;
  const int64_t xstep = static_cast<int64_t>(static_cast<float>(w) * 256.0f / static_cast<float>(sw));
  const int64_t ystep = static_cast<int64_t>(static_cast<float>(h) * 256.0f / static_cast<float>(sh));
  const int64_t skip_cols = x0 < t.x0 ? t.x0 - x0 : 0;
  const int64_t skip_rows = y0 < t.y0 ? t.y0 - y0 : 0;
  const int64_t cols = sw - skip_cols - (x1 >= t.x1 ? x1 - t.x1 + 1 : 0);
  const int64_t rows = sh - skip_rows - (y1 >= t.y1 ? y1 - t.y1 + 1 : 0);
  int64_t u = xstep * skip_cols, du = xstep;
  int64_t v = ystep * skip_rows, dv = ystep;
  if (flags & kMirrorX) u = int64_t(w) * 256 - u - 1, du = -xstep;
  if (flags & kMirrorY) v = int64_t(h) * 256 - v - 1, dv = -ystep;

  if (cols <= 0 || rows <= 0) return false;  // an empty clip rectangle
  uint8_t* d = t.row(y0 + skip_rows) + size_t(x0 + skip_cols);
  const size_t pitch = size_t(t.pitch);
  // Single-precision steps can overshoot the graphic by a column on huge
  // sizes: those spans clamp their columns.
  const int64_t last = u + du * (cols - 1);
  const bool inside = (u >> 8) >= 0 && (u >> 8) < w && (last >> 8) >= 0 && (last >> 8) < w;
  return inside ? scaled_rows<Op, false>(p, w, h, d, pitch, cols, rows, u, du, v, dv)
                : scaled_rows<Op, true>(p, w, h, d, pitch, cols, rows, u, du, v, dv);
}

// ---- Rotated -------------------------------------------------------------------

struct Corner {
  int64_t x, y, u, v;  // screen position; texture position in 16.16
};

// Screen offsets of the corners stay far inside 64-bit fixed-point room.
constexpr float kCornerLimit = 1073741824.0f;  // 2^30

int64_t truncate_offset(float f) {
  return static_cast<int64_t>(std::clamp(f, -kCornerLimit, kCornerLimit));
}

// One side of the quadrilateral: a chain of corners followed from the top
// corner, in the order 0 1 2 3 (step 1) or 0 3 2 1 (step 3).
struct Side {
  const Corner* c;
  int step;
  int64_t x, dx, u, du, v, dv;
  int64_t end_y;  // the current edge covers rows before this one
};

// Positions `s` on row y: on the edge of its chain that covers y, as if it had
// been stepped there row by row from the top. On the last row an edge that
// ends there gives its end corner. Chains of a sprite's corners only go down
// until they reach the bottom; should one not, it stays where it is.
void seek(Side& s, int top, int64_t y, int64_t bottom) {
  int a = top;
  for (int taken = 0; taken < 4; taken++, a = (a + s.step) & 3) {
    const Corner& A = s.c[a];
    const Corner& B = s.c[(a + s.step) & 3];
    const int64_t dy = B.y - A.y;
    if (dy <= 0) continue;
    if (B.y == y && y == bottom) {
      s.x = B.x * 65536, s.u = B.u, s.v = B.v;
      s.dx = s.du = s.dv = 0;
      s.end_y = y + 1;
      return;
    }
    if (B.y <= y) continue;
    // Texture steps: the whole width or height over the edge's rows, in the
    // one coordinate that differs between its ends.
    const int64_t su = (s.c[2].u + 1) / dy, sv = (s.c[2].v + 1) / dy;
    s.dx = (B.x - A.x) * 65536 / dy;
    s.du = B.u > A.u ? su : B.u < A.u ? -su : 0;
    s.dv = B.v > A.v ? sv : B.v < A.v ? -sv : 0;
    // Rows skipped since the edge began (none before it starts).
    const int64_t k = std::clamp<int64_t>(y - A.y, 0, dy - 1);
    s.x = A.x * 65536 + (s.dx < 0 ? 65535 : 0) + s.dx * k;
    s.u = A.u + s.du * k;
    s.v = A.v + s.dv * k;
    s.end_y = B.y;
    return;
  }
  s.dx = s.du = s.dv = 0;
  s.end_y = INT64_MAX;
}

template <class Op>
bool rotated_span(const uint8_t* p, int32_t w, uint8_t* d, int64_t n, int64_t u, int64_t du,
                  int64_t v, int64_t dv) {
  for (int64_t i = 0; i < n; i++, u += du, v += dv)
    if (Op::pixel(d + i, p[size_t(v >> 16) * size_t(w) + size_t(u >> 16)])) return true;
  return false;
}

// The same span where every texture position along it lies in [0, 2^31):
// 32-bit steps give the same positions.
template <class Op>
bool rotated_span32(const uint8_t* p, size_t w, uint8_t* d, int32_t n, uint32_t u, uint32_t du,
                    uint32_t v, uint32_t dv) {
  for (int32_t i = 0; i < n; i++, u += du, v += dv)
    if (Op::pixel(d + i, p[size_t(v >> 16) * w + (u >> 16)])) return true;
  return false;
}

// Whether a + i * step stays in [0, 2^31) for i = 0..n-1.
inline bool fits31(int64_t a, int64_t step, int64_t n) {
  constexpr int64_t kLimit = int64_t(1) << 31;
  if (a < 0 || a >= kLimit || step <= -kLimit || step >= kLimit || n >= kLimit) return false;
  const int64_t z = a + step * (n - 1);
  return z >= 0 && z < kLimit;
}

#if QOR_SPAN_X86
// Eight opaque pixels at a time: texture positions in 32-bit lanes, source
// pixels gathered as dwords. A dword at index i reads pixels i..i+3, so eight
// with an index past `pixels` - 4 (the graphic's last three pixels) go one
// by one instead.
QOR_AVX2 bool rotated_opaque_avx2(const uint8_t* p, uint32_t w, uint32_t pixels, uint8_t* d,
                                  int32_t n, uint32_t u, uint32_t du, uint32_t v, uint32_t dv) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i pu = _mm256_add_epi32(_mm256_set1_epi32(int(u)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(du))));
  __m256i pv = _mm256_add_epi32(_mm256_set1_epi32(int(v)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(dv))));
  const __m256i step_u = _mm256_set1_epi32(int(du * 8)), step_v = _mm256_set1_epi32(int(dv * 8));
  const __m256i width = _mm256_set1_epi32(int(w));
  const __m256i limit = _mm256_set1_epi32(int(pixels - 4));
  // Byte 0 of each dword to the bottom of its 128-bit lane, then both lanes' four together.
  const __m256i low_bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1);
  const __m256i together = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8, pu = _mm256_add_epi32(pu, step_u), pv = _mm256_add_epi32(pv, step_v)) {
    const __m256i index = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_srli_epi32(pv, 16), width), _mm256_srli_epi32(pu, 16));
    const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(index, limit), index);
    if (_mm256_movemask_epi8(inside) != -1) {
      rotated_span32<Opaque>(p, w, d + i, 8, u + du * uint32_t(i), du, v + dv * uint32_t(i), dv);
      continue;
    }
    const __m256i got = _mm256_permutevar8x32_epi32(
        _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(p), index, 1),
                            low_bytes),
        together);
    const __m128i src = _mm256_castsi256_si128(got);
    __m128i* dp = reinterpret_cast<__m128i*>(d + i);
    const __m128i dst = _mm_loadl_epi64(dp);
    _mm_storel_epi64(dp, _mm_blendv_epi8(src, dst, _mm_cmpeq_epi8(src, zero)));
  }
  return rotated_span32<Opaque>(p, w, d + i, n - i, u + du * uint32_t(i), du,
                                v + dv * uint32_t(i), dv);
}
#endif

// One row of a rotated graphic: n pixels from texture position (u, v) on,
// (du, dv) apart, in 16.16; in 32 bits where the positions allow it.
template <class Op>
bool rotated_run(const uint8_t* p, int32_t w, int32_t h, uint8_t* d, int64_t n, int64_t u,
                 int64_t du, int64_t v, int64_t dv) {
  if (!fits31(u, du, n) || !fits31(v, dv, n)) return rotated_span<Op>(p, w, d, n, u, du, v, dv);
#if QOR_SPAN_X86
  if constexpr (std::is_same_v<Op, Opaque>) {
    const int64_t pixels = int64_t(w) * h;
    if (span_level_now >= SpanLevel::avx2 && pixels >= 4 && pixels <= INT32_MAX)
      return rotated_opaque_avx2(p, uint32_t(w), uint32_t(pixels), d, int32_t(n), uint32_t(u),
                                 uint32_t(du), uint32_t(v), uint32_t(dv));
  }
#endif
  return rotated_span32<Op>(p, size_t(w), d, int32_t(n), uint32_t(u), uint32_t(du), uint32_t(v),
                            uint32_t(dv));
}

// Rows first..last of a rotated graphic between its left and right sides.
template <class Op>
bool rotated_rows(const Target& t, const uint8_t* p, int32_t w, int32_t h, Side& l, Side& r, int top,
                  int64_t first, int64_t last, int64_t max_y) {
  for (int64_t row = first; row <= last; row++) {
    if (row >= l.end_y || row == max_y) seek(l, top, row, max_y);
    if (row >= r.end_y || row == max_y) seek(r, top, row, max_y);
    const int64_t xl = l.x >> 16, xr = r.x >> 16;
    if (xl < t.x1 && xr >= t.x0 && xl < xr) {
      const int64_t du = (r.u - l.u) / (xr - xl), dv = (r.v - l.v) / (xr - xl);
      int64_t start = xl, u = l.u, v = l.v;
      if (xl < t.x0) {
        u += du * (t.x0 - xl);
        v += dv * (t.x0 - xl);
        start = t.x0;
      }
      const int64_t end = std::min<int64_t>(xr, int64_t(t.x1) - 1);
      if (end >= start) {  // else the clip rectangle is empty
        uint8_t* d = t.row(row) + size_t(start);
        if (rotated_run<Op>(p, w, h, d, end - start + 1, u, du, v, dv)) return true;
      }
    }
    l.x += l.dx, l.u += l.du, l.v += l.dv;
    r.x += r.dx, r.u += r.du, r.v += r.dv;
  }
  return false;
}

// The scanline fill of a w x h graphic over its four corners on the target.
template <class Op>
bool rotated_fill(const Target& t, const uint8_t* p, int32_t w, int32_t h,
                  const SpriteCorners& sc, int32_t flags) {
  const int64_t tu = int64_t(w) * 65536 - 1, tv = int64_t(h) * 65536 - 1;
  const Corner c[4] = {{sc.x[0], sc.y[0], 0, 0},
                       {sc.x[1], sc.y[1], tu, 0},
                       {sc.x[2], sc.y[2], tu, tv},
                       {sc.x[3], sc.y[3], 0, tv}};
  int top = 0;
  int64_t max_y = c[0].y;
  for (int k = 1; k < 4; k++) {
    if (c[k].y < c[top].y) top = k;
    max_y = std::max(max_y, c[k].y);
  }
  const int64_t min_y = c[top].y;
  // A graphic without pixels, or corners all on one row, draws nothing.
  if (w <= 0 || h <= 0 || min_y == max_y) return false;

  // Corners 0 1 2 3 run clockwise on screen unless exactly one mirror turns them.
  const bool mirror_x = flags & kMirrorX, mirror_y = flags & kMirrorY;
  const bool swapped = mirror_x != mirror_y;
  Side l{c, swapped ? 1 : 3, 0, 0, 0, 0, 0, 0, 0};
  Side r{c, swapped ? 3 : 1, 0, 0, 0, 0, 0, 0, 0};
  const int64_t first = std::max<int64_t>(min_y, t.y0);
  const int64_t last = std::min<int64_t>(max_y, int64_t(t.y1) - 1);
  if (first > last) return false;
  seek(l, top, first, max_y);
  seek(r, top, first, max_y);
  return rotated_rows<Op>(t, p, w, h, l, r, top, first, last, max_y);
}

// ---- Shared steps ----------------------------------------------------------------

void draw_unscaled(const Target& t, const uint8_t* p, int32_t x, int32_t y, int32_t w, int32_t h,
                   int32_t cx, int32_t cy, int32_t flags) {
  const SpriteBox b = unscaled_box(x, y, w, h, cx, cy, flags);
  (flags & kTranslucent ? unscaled<Blend> : unscaled<Opaque>)(t, p, b, w, h, flags);
  set_box(b.x0, b.y0, b.x1, b.y1);
}

// Picks the blitter for a graphic at (x, y) as pinta_sprite and put_sprite do.
void draw_graphic(const Target& t, const uint8_t* m, int32_t x, int32_t y, int32_t angle,
                  int32_t size, int32_t flags) {
  const uint8_t* p = map_pixels(m);
  const int32_t w = map_width(m), h = map_height(m);
  int32_t cx, cy;
  map_centre(m, cx, cy);
  if (angle != 0)
    sp_rotado(t, p, x, y, w, h, cx, cy, angle, size, flags);
  else if (size != 100)
    sp_escalado(t, p, x, y, w, h, cx, cy, size, flags);
  else
    draw_unscaled(t, p, x, y, w, h, cx, cy, flags);
}

}  // namespace

// ---- Geometry ------------------------------------------------------------------

SpriteBox unscaled_box(int64_t x, int64_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                       int32_t flags) {
  const int64_t c = (flags & kMirrorX) ? int64_t(w) - 1 - cx : cx;
  const int64_t r = (flags & kMirrorY) ? int64_t(h) - 1 - cy : cy;
  const int64_t x0 = x - c, y0 = y - r;
  return {x0, y0, x0 + w - 1, y0 + h - 1};
}

SpriteBox scaled_box(int64_t x, int64_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                     int32_t size, int32_t flags) {
  const int64_t c = (flags & kMirrorX) ? int64_t(w) - 1 - cx : cx;
  const int64_t r = (flags & kMirrorY) ? int64_t(h) - 1 - cy : cy;
  const int64_t x0 = x - percent(c, size), y0 = y - percent(r, size);
  return {x0, y0, x0 + percent(w, size) - 1, y0 + percent(h, size) - 1};
}

void rotated_corners(int64_t x, int64_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                     int32_t angle, int32_t size, int32_t flags, SpriteCorners& c) {
  const float a = radians(angle);
  const float s = static_cast<float>(size) / 100.0f;
  const int64_t right = int64_t(w) - 1 - cx, bottom = int64_t(h) - 1 - cy;
  const int64_t ox[4] = {-int64_t(cx), right, right, -int64_t(cx)};
  const int64_t oy[4] = {-int64_t(cy), -int64_t(cy), bottom, bottom};
  for (int k = 0; k < 4; k++) {
    const double fx = double(ox[k]), fy = double(oy[k]);
    const float d = static_cast<float>(std::sqrt(fx * fx + fy * fy) * s);
    // -oy negated as an integer: atan2 of a zero keeps its positive sign.
    const float turn =
        ox[k] == 0 && oy[k] == 0 ? a : static_cast<float>(std::atan2(double(-oy[k]), fx) + a);
    const int64_t dx = truncate_offset(static_cast<float>(std::cos(double(turn))) * d);
    const int64_t dy = truncate_offset(-static_cast<float>(std::sin(double(turn))) * d);
    c.x[k] = (flags & kMirrorX) ? x - dx : x + dx;
    c.y[k] = (flags & kMirrorY) ? y - dy : y + dy;
  }
}

SpriteBox corners_box(const SpriteCorners& c) {
  SpriteBox b{c.x[0], c.y[0], c.x[0], c.y[0]};
  for (int k = 1; k < 4; k++) {
    b.x0 = std::min(b.x0, c.x[k]), b.x1 = std::max(b.x1, c.x[k]);
    b.y0 = std::min(b.y0, c.y[k]), b.y1 = std::max(b.y1, c.y[k]);
  }
  return b;
}

// ---- Blitters --------------------------------------------------------------------

void sp_normal(const Target& t, const uint8_t* p, int32_t x0, int32_t y0, int32_t w, int32_t h,
               int32_t flags) {
  (flags & kTranslucent ? normal<Blend> : normal<Opaque>)(t, p, x0, y0, w, h, flags);
}

void sp_cortado(const Target& t, const uint8_t* p, int32_t x0, int32_t y0, int32_t w, int32_t h,
                int32_t flags) {
  (flags & kTranslucent ? cortado<Blend> : cortado<Opaque>)(t, p, x0, y0, w, h, flags);
}

void sp_escalado(const Target& t, const uint8_t* p, int32_t x, int32_t y, int32_t w, int32_t h,
                 int32_t cx, int32_t cy, int32_t size, int32_t flags) {
  const SpriteBox b = scaled_box(x, y, w, h, cx, cy, size, flags);
  set_box(b.x0, b.y0, b.x1, b.y1);
  (flags & kTranslucent ? escalado<Blend> : escalado<Opaque>)(t, p, b, w, h, flags);
}

void sp_escalado_box(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
                     int32_t flags) {
  (flags & kTranslucent ? escalado<Blend> : escalado<Opaque>)(t, p, b, w, h, flags);
}

void sp_rotado(const Target& t, const uint8_t* p, int32_t x, int32_t y, int32_t w, int32_t h,
               int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags) {
  SpriteCorners c;
  rotated_corners(x, y, w, h, cx, cy, angle, size, flags, c);
  const SpriteBox b = corners_box(c);
  auto limit = [](int64_t v) { return std::clamp<int64_t>(v, -32768, 32767); };
  set_box(limit(b.x0), limit(b.y0), limit(b.x1), limit(b.y1));
  (flags & kTranslucent ? rotated_fill<Blend> : rotated_fill<Opaque>)(t, p, w, h, c, flags);
}

void sp_rotado_p(const Target& t, const uint8_t* p, int32_t w, int32_t h, const SpriteCorners& c,
                 int32_t flags) {
  rotated_fill<Opaque>(t, p, w, h, c, flags);
}

// ---- Pixel tests ---------------------------------------------------------------------

bool test_normal(const Target& t, const uint8_t* p, int64_t x0, int64_t y0, int32_t w, int32_t h,
                 int32_t flags) {
  return normal<Probe>(t, p, x0, y0, w, h, flags);
}

bool test_cortado(const Target& t, const uint8_t* p, int64_t x0, int64_t y0, int32_t w, int32_t h,
                  int32_t flags) {
  return cortado<Probe>(t, p, x0, y0, w, h, flags);
}

bool test_unscaled(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
                   int32_t flags) {
  return unscaled<Probe>(t, p, b, w, h, flags);
}

bool test_escalado(const Target& t, const uint8_t* p, const SpriteBox& b, int32_t w, int32_t h,
                   int32_t flags) {
  return escalado<Probe>(t, p, b, w, h, flags);
}

bool test_rotado(const Target& t, const uint8_t* p, int32_t w, int32_t h, const SpriteCorners& c,
                 int32_t flags) {
  return rotated_fill<Probe>(t, p, w, h, c, flags);
}

bool put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                int32_t flags, int32_t region_n, Target t) {
  if (const int32_t error = map_code_error(file, graph)) {
    e(error);
    return false;
  }
  t.clip_to_region(region_n);
  if (region_n >= 0 && region_n < 32 && t.clip_empty()) return true;
  const uint8_t* m = map_lookup(file, graph);  // only the missing graphic is left to report
  if (!m) return false;
  draw_graphic(t, m, x, y, angle, size, flags);
  return true;
}

bool pick_direction(int32_t* r, int32_t turn, int32_t full_turn, int32_t& graph) {
  const int32_t table = r[f::direction_table];
  if (table <= 0 || uint32_t(table) >= mem_words) return false;
  const int32_t n = mem[table];
  if (n < 1 || n > 256) return false;
  r[f::flags] &= 254;
  int32_t k = int32_t((int64_t(turn) + full_turn / (2 * n)) * n / full_turn);
  if (k >= n) k = 0;
  const uint32_t entry = uint32_t(table) + 1 + uint32_t(k);
  if (entry >= mem_words) return false;
  graph = mem[entry];
  if (graph < 0) {
    graph = static_cast<int32_t>(0u - static_cast<uint32_t>(graph));
    r[f::flags] |= kMirrorX;
  }
  return true;
}

bool take_direction(int32_t* r, int32_t turn, int32_t full_turn) {
  int32_t graph;
  if (!pick_direction(r, turn, full_turn, graph)) return false;
  r[f::graphic] = graph;
  return true;
}

int32_t process_shape(int32_t* r, bool drawing, SpriteShape& s) {
  const int32_t file = r[f::file];
  if (file < 0 || file >= kGraphicsFiles) return 109;
  int32_t graph = r[f::graphic];
  s.angle = r[f::angle];
  const int32_t table = r[f::direction_table];
  if (table > 0) {
    if (uint32_t(table) >= mem_words) return kNoDirection;
    const int32_t n = mem[table];
    if (n < 1 || n > 256) return kNoDirection;
    int32_t angle = r[f::angle] % 360000;
    if (angle < 0) angle += 360000;
    if (drawing) r[f::angle] = angle;
    if (!pick_direction(r, angle, 360000, graph)) return kNoDirection;
    if (drawing) r[f::graphic] = graph;
    s.angle = 0;
  }
  if (const int32_t error = map_code_error(file, graph)) return error;
  s.map = g[file].codes[size_t(graph)];
  if (!s.map) return 121;
  s.pixels = map_pixels(s.map);
  s.w = map_width(s.map), s.h = map_height(s.map);
  map_centre(s.map, s.cx, s.cy);
  s.x = r[f::x], s.y = r[f::y];
  if (r[f::resolution] >= 1) s.x /= r[f::resolution], s.y /= r[f::resolution];
  s.size = r[f::size];
  s.flags = r[f::flags];
  return 0;
}

void pinta_sprite(int32_t id) {
  int32_t* r = mem + id;
  SpriteShape s;
  if (process_shape(r, true, s) != 0) return;

  int32_t x = s.x, y = s.y;
  Target t = screen_target();
  if (r[f::coordinate_type] == 1) {
    const SpritePlane& pl = sprite_plane;
    if (pl.active) {
      t.x0 = std::max(pl.window_x, 0);
      t.x1 = static_cast<int32_t>(std::min<int64_t>(int64_t(pl.window_x) + pl.window_w, vga_an));
      t.y0 = std::max(pl.window_y, 0);
      t.y1 = static_cast<int32_t>(std::min<int64_t>(int64_t(pl.window_y) + pl.window_h, vga_al));
    } else {
      t.clip_to_region(r[f::region]);
    }
    x = static_cast<int32_t>(int64_t(x) - pl.scroll_x + pl.window_x);
    y = static_cast<int32_t>(int64_t(y) - pl.scroll_y + pl.window_y);
  } else {
    t.clip_to_region(r[f::region]);
  }
  // The screen's clip stays readable after the sprite (plug-ins and the
  // region saved for restore use it).
  clipx0 = t.x0, clipx1 = t.x1, clipy0 = t.y0, clipy1 = t.y1;

  if (putsprite) {
    putsprite(const_cast<uint8_t*>(s.pixels), x, y, s.w, s.h, s.cx, s.cy, r[f::angle], r[f::size],
              r[f::flags]);
    return;
  }
  draw_graphic(t, s.map, x, y, s.angle, s.size, s.flags);
  save_region(id);
}

void save_region(int32_t id) {
  int32_t* r = mem + id;
  if (r[f::coordinate_type] != 0) return;
  const int32_t x0 = std::max(x0s, clipx0), x1 = std::min(x1s, clipx1);
  const int32_t y0 = std::max(y0s, clipy0), y1 = std::min(y1s, clipy1);
  if (x1 < x0 || y1 < y0) return;
  r[f::box_x0] = x0, r[f::box_y0] = y0, r[f::box_x1] = x1, r[f::box_y1] = y1;
}

void sprites_reset() {
  x0s = y0s = x1s = y1s = 0;
  putsprite = nullptr;
  sprite_plane = SpritePlane{};
  span_level_now = kBestSpanLevel;
}

bool use_span_level(SpanLevel level) {
  if (level > kBestSpanLevel) return false;
  span_level_now = level;
  return true;
}

SpanLevel span_level() { return span_level_now; }

}  // namespace qor
