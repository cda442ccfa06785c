// Maths built-ins: the single-precision points decide the last digit, so the
// cases pin exact values, including the ones where a naive double computation
// would differ.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "library/maths.h"
#include "core/data_area.h"
#include "runtime/runtime.h"
#include "vm_harness.h"

namespace qor {
namespace {

class MathsTest : public testing::Test {
 protected:
  void SetUp() override { runtime_reset(); }
  void TearDown() override { runtime_reset(); }
};

using Fn = int32_t (*)(int32_t*);

// One case: a pure built-in called directly with its argument array, together with the exact value
// it must return.
struct Case {
  const char* what;
  Fn fn;
  std::vector<int32_t> args;
  int32_t want;
};

TEST_F(MathsTest, ResultsOfEveryPureFunction) {
  // Angles and trigonometric results are in thousandths: sin 30000 is 500. cos 60000 and get_distx
  // at 60000 give 499, not 500. fget_dist keeps 45999 exact, but 60001 is halved to 30000 and
  // doubled back to 60000. pow wraps in 32 bits, so 2^31 gives INT32_MIN and 2^32 gives 0.
  const Case cases[] = {
      {"get_disty up the screen", bi_get_disty, {90000, 100}, -100},
      {"get_distx along +x", bi_get_distx, {0, 100}, 100},
      {"get_distx at 60 degrees", bi_get_distx, {60000, 1000}, 499},
      {"get_distx of a huge distance", bi_get_distx, {0, INT32_MAX}, INT32_MIN},
      {"fget_angle to the right", bi_fget_angle, {0, 0, 10, 0}, 0},
      {"fget_angle down the screen", bi_fget_angle, {0, 0, 0, 10}, -90000},
      {"fget_angle of one point", bi_fget_angle, {5, 5, 5, 5}, 0},
      {"fget_angle up and left", bi_fget_angle, {0, 0, -10, -10}, 135000},
      {"fget_dist 3-4-5", bi_fget_dist, {0, 0, 3, 4}, 5},
      {"fget_dist halves once", bi_fget_dist, {0, 0, 60000, 0}, 60000},
      {"fget_dist halving loses the odd pixel", bi_fget_dist, {0, 0, 60001, 0}, 60000},
      {"fget_dist across the whole range", bi_fget_dist, {INT32_MIN, 0, 0, 0}, INT32_MIN},
      {"fget_dist at the limit", bi_fget_dist, {0, 0, 45999, 0}, 45999},
      {"sin 30", bi_sin, {30000}, 500},
      {"cos 60 rounds below", bi_cos, {60000}, 499},
      {"sin -90", bi_sin, {-90000}, -1000},
      {"cos 0", bi_cos, {0}, 1000},
      {"tan 45 rounds to 1", bi_tan, {45000}, 1000},
      {"tan 90", bi_tan, {90000}, INT32_MAX},
      {"tan 270 is -90", bi_tan, {270000}, INT32_MIN},
      {"tan -270 is 90", bi_tan, {-270000}, INT32_MAX},
      {"asin 500", bi_asin, {500}, 30000},
      {"acos 0", bi_acos, {0}, 90000},
      {"acos 1000", bi_acos, {1000}, 0},
      {"atan 1000", bi_atan, {1000}, 45000},
      {"atan2 down", bi_atan2, {-10, 0}, -90000},
      {"atan2 left", bi_atan2, {0, -10}, 180000},
      {"sqrt", bi_sqrt, {99}, 9},
      {"sqrt of a negative uses its magnitude", bi_sqrt, {-100}, 10},
      {"sqrt of the smallest integer", bi_sqrt, {INT32_MIN}, INT32_MIN},
      {"pow wraps", bi_pow, {2, 31}, INT32_MIN},
      {"pow 2^32 wraps to 0", bi_pow, {2, 32}, 0},
      {"pow negative exponent", bi_pow, {7, -1}, 0},
      {"pow 0^0", bi_pow, {0, 0}, 1},
      {"pow e = 1", bi_pow, {-5, 1}, -5},
      {"pow 3^5", bi_pow, {3, 5}, 243},
      {"pow -3^3", bi_pow, {-3, 3}, -27},
      {"pow of 1 with a huge exponent", bi_pow, {1, INT32_MAX}, 1},
      {"pow of -1 with a huge odd exponent", bi_pow, {-1, INT32_MAX}, -1},
      {"near_angle through 0", bi_near_angle, {350000, 10000, 5000}, -5000},
      {"near_angle reaches the target", bi_near_angle, {0, 3000, 5000}, 3000},
      {"near_angle downward", bi_near_angle, {10000, 0, 4000}, 6000},
      {"near_angle negative step", bi_near_angle, {10000, 0, -4000}, 6000},
      {"near_angle no reduction", bi_near_angle, {-350000, 0, 1000}, 9000},
  };
  for (const Case& c : cases) {
    // The arguments are copied because the built-ins take a non-const pointer, and c.args is
    // const.
    std::vector<int32_t> args = c.args;
    EXPECT_EQ(c.fn(args.data()), c.want) << c.what;
  }
}

TEST_F(MathsTest, AsinAndAcosOutsideTheRangeReportError171) {
  for (const char* fn : {"asin", "acos"}) {
    for (int32_t v : {1001, -1001}) {
      // An input of 1001 or -1001 must end the run with error 171. With .options 512 the same
      // program must finish normally and leave 0 in result.
      std::string src = ".global result = 77\nprocess main\n    push result\n    push " + std::to_string(v) +
                        "\n    call_builtin " + fn +
                        "\n    store_pop\n    push \"done\"\n    push 0\n    call_builtin exit\nend\n";
      qortest::VmRun run = qortest::run_program(src);
      ASSERT_TRUE(run.loaded) << run.asm_error;
      EXPECT_EQ(run.status, 26) << fn << " " << v;
      EXPECT_NE(run.output.find("Error 171"), std::string::npos) << run.output;
      run = qortest::run_program(".options 512\n" + src);
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(qortest::word(1597), 0);
    }
  }
}

TEST_F(MathsTest, RandomSequenceIsFixedBySeed) {
  // Reseeding with 1234 must replay exactly the same 50 draws.
  init_rnd(1234);
  std::vector<int32_t> first;
  for (int k = 0; k < 50; k++) first.push_back(rnd_range(1, 6));
  init_rnd(1234);
  for (int k = 0; k < 50; k++) EXPECT_EQ(rnd_range(1, 6), first[size_t(k)]) << k;
  bool varied = false;
  for (int32_t v : first) {
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 6);
    varied = varied || v != first[0];
  }
  EXPECT_TRUE(varied);

  init_rnd(1234);
  std::vector<int32_t> swapped;
  // Swapped bounds are reseeded to the same state and must yield the same 50 draws as the ordered
  // bounds.
  for (int k = 0; k < 50; k++) swapped.push_back(rnd_range(6, 1));
  EXPECT_EQ(swapped, first) << "rand(10, 1) behaves as rand(1, 10)";

  init_rnd(99);
  int32_t full = rnd_range(INT32_MIN, INT32_MAX);
  EXPECT_GE(full, 0) << "the whole range gives the raw 31-bit value";
  // A negative seed (top byte >= 128) stays inside the state.
  init_rnd(-1);
  // This only runs 1000 draws after a negative seed, with no value checked.
  for (int k = 0; k < 1000; k++) rnd();
}

// The generator's steps written out by hand for one seed: the pool is the
// seed's bytes repeated, and the first draw follows from the 2048 discarded
// steps; recomputed here independently of the implementation.
TEST_F(MathsTest, GeneratorStepsAsWritten) {
  uint8_t s[128];
  uint32_t v = 0x01020304u;
  // The pool is the seed's four bytes, low byte first, repeated 32 times over 128 bytes.
  for (int k = 0; k < 128; k++) s[k] = uint8_t(v >> (8 * (k % 4)));
  // Each step takes the old index c from s[127] and derives a new index (c + s[c]) % 128, using 0
  // in place of 127 so the index slot itself is never chosen. It stores the new index back in
  // s[127], sets that pool byte to c + s[i] + 1, and returns it.
  auto step = [&] {
    uint8_t c = s[127];
    uint8_t i = uint8_t(uint8_t(c + s[c]) % 128);
    if (i == 127) i = 0;
    s[127] = i;
    s[i] = uint8_t(c + s[i] + 1);
    return s[i];
  };
  for (int k = 0; k < 2048; k++) step();
  uint32_t b1 = step(), b2 = step(), b3 = step(), b4 = step();
  // Four draws make one value, with the first byte cut to 7 bits so the value fits in 31 bits.
  // rnd_range(0, 999) must give that value mod 1000.
  int32_t raw = int32_t((b1 % 128) * 16777216u + b2 * 65536u + b3 * 256u + b4);
  init_rnd(0x01020304);
  EXPECT_EQ(rnd_range(0, 999), raw % 1000);
}

TEST_F(MathsTest, ProcessRelativeFunctionsAndMovement) {
  // main at (100, 100) angle 90000 advances 10 (up) and x_advances 0 by 5;
  // a child at (103, 96): distance 5, angle of (3, 4).
  const char* src = R"(
.global dist
.global ang
.global mx
.global my
process main
    push_local_address x
    push 100
    store_pop
    push_local_address y
    push 100
    store_pop
    push_local_address angle
    push 90000
    store_pop
    push 10
    call_builtin_drop advance
    push 0
    push 5
    call_builtin_drop x_advance
    push mx
    push_local x
    store_pop
    push my
    push_local y
    store_pop
    push_local_address x
    push 100
    store_pop
    push_local_address y
    push 100
    store_pop
    push dist
    call_process child
    call_builtin get_dist
    store_pop
    push "done"
    push 0
    call_builtin exit
end
process child
    push_local_address x
    push 103
    store_pop
    push_local_address y
    push 96
    store_pop
    push ang
    push_local parent
    call_builtin get_angle
    store_pop
    frame
end
)";
  qortest::VmRun run = qortest::run_program(src, 5);
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(run.status, 0) << run.output;
  // The globals mx and my sit at 1599 and 1600. advance 10 at angle 90000 moved y from 100 to 90,
  // and x_advance 5 at angle 0 moved x from 100 to 105.
  EXPECT_EQ(qortest::word(1599), 105);
  EXPECT_EQ(qortest::word(1600), 90);
  EXPECT_EQ(qortest::word(1597), 5);
  // From the child at (103, 96) to the parent at (100, 100), the difference is dx -3 and dy +4
  // down the screen. Angles count upward, so the result is atan2(-4, -3), which is -126869
  // thousandths of a degree.
  EXPECT_EQ(qortest::word(1598), -126869) << "from (103, 96) to (100, 100)";
}

}  // namespace
}  // namespace qor
