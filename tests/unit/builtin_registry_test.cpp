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
  EXPECT_EQ(implemented, 97);
  EXPECT_EQ(builtin_implementation(-1), nullptr);
  EXPECT_EQ(builtin_implementation(kBuiltinCount), nullptr);
}

}  // namespace
}  // namespace qor
