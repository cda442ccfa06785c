/* ext_maths: three external functions for games.
 *
 *   slot 0  gcd(a, b)        greatest common divisor of |a| and |b|
 *   slot 1  isqrt(n)         whole square root of n (0 for n < 0)
 *   slot 2  clamp(v, lo, hi) v kept inside lo..hi
 *
 * Slots follow the order of announcement, counted over every plug-in the
 * game loads: load this one first and the slots are 0, 1 and 2.
 */
#include <qorlune/plugin.h>

static qor_runtime rt;

static void gcd(void) {
  int64_t a = qor_arg(&rt, 2, 0), b = qor_arg(&rt, 2, 1);
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    int64_t r = a % b;
    a = b;
    b = r;
  }
  qor_return(&rt, 2, (int32_t)a); /* gcd(INT_MIN, 0) does not fit: it wraps */
}

static void isqrt(void) {
  int32_t n = qor_arg(&rt, 1, 0);
  int64_t r = 0;
  if (n > 0) {
    /* Newton's step from above never overshoots below the root. */
    int64_t x = n;
    r = (x + 1) / 2;
    while (r * r > x) r = (r + x / r) / 2;
  }
  qor_return(&rt, 1, (int32_t)r);
}

static void clamp(void) {
  int32_t v = qor_arg(&rt, 3, 0), lo = qor_arg(&rt, 3, 1), hi = qor_arg(&rt, 3, 2);
  qor_return(&rt, 3, v < lo ? lo : v > hi ? hi : v);
}

QOR_PLUGIN_EXPORT void qormain(qor_import_fn import, qor_export_fn export_) {
  (void)export_;
  qor_import_runtime(import, &rt);
}

QOR_PLUGIN_EXPORT void qorlibrary(qor_announce_fn announce) {
  announce("gcd", QOR_FUNCTION(gcd), 2);
  announce("isqrt", QOR_FUNCTION(isqrt), 1);
  announce("clamp", QOR_FUNCTION(clamp), 3);
}
