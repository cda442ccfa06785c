// The dispatch table assembled from the subsystems' rows: no number is
// claimed twice, a name without an implementation has no row, and every row
// is what the dispatcher calls for its number.
#include <gtest/gtest.h>

#include "core/builtin_names.h"
#include "runtime/builtins.h"

namespace qor {
namespace {

TEST(BuiltinRegistry, EveryNumberHasAtMostOneRowAndOnlyImplementedNumbersHaveOne) {
  int implemented = 0;
  for (int n = 0; n < kBuiltinCount; n++) {
    const int claims = builtin_claims(n);
    EXPECT_LE(claims, 1) << fname[n];
    if (kBuiltinArgs[n] < 0) {
      EXPECT_EQ(claims, 0) << fname[n] << " has no implementation at all";
    }
    EXPECT_EQ(builtin_implementation(n) != nullptr, claims == 1) << fname[n];
    implemented += claims;
  }
  // Built-ins that games can call today, counted by hand from the subsystems.
  int by_hand = 73;
  by_hand += 13;  // the string built-ins, itoa, sort and calculate
  by_hand += 3;   // path_find, path_line, path_free
  by_hand += 2;   // collision, out_region
  by_hand += 4;   // start_scroll, stop_scroll, refresh_scroll, move_scroll
  by_hand += 5;   // start_mode7, stop_mode7, draw, move_draw, delete_draw
  by_hand += 24;  // files and directories, save and load, memory blocks, encoded and packed files
  by_hand += 24;  // sounds, songs, animations and CD audio
  EXPECT_EQ(implemented, by_hand);
  EXPECT_EQ(builtin_implementation(-1), nullptr);
  EXPECT_EQ(builtin_implementation(kBuiltinCount), nullptr);
}

}  // namespace
}  // namespace qor
