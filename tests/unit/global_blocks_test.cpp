// The named words of the mouse, scroll and mode-7 blocks are the words that
// compiled games address: word indexes from the data-area layout, written out
// by hand here.
#include <gtest/gtest.h>

#include "core/data_area.h"
#include "vm_harness.h"

namespace qor {
namespace {

// Each case reaches a word index through the data-area names and checks it against a literal. The
// literals follow a fixed layout: the mouse block starts at word 9, and `started` is its word 13
// (9 + 13 = 22). Ten scroll blocks of 10 words start at 23, so scroll 9 `back_y` is 23 + 90 + 9 =
// 122. Ten mode-7 blocks of 7 words start at 123, so m7 9 `fill_colour` is 123 + 63 + 6 = 192.
TEST(GlobalBlocks, NamedWordsAreTheLayoutsWords) {
  struct Case {
    const char* name;
    int32_t named, word;
  };
  const Case cases[] = {
      {"mouse x", w::mouse + mouse_word::x, 9},
      {"mouse y", w::mouse + mouse_word::y, 10},
      {"mouse z", w::mouse + mouse_word::z, 11},
      {"mouse file", w::mouse + mouse_word::file, 12},
      {"mouse graphic", w::mouse + mouse_word::graphic, 13},
      {"mouse angle", w::mouse + mouse_word::angle, 14},
      {"mouse size", w::mouse + mouse_word::size, 15},
      {"mouse flags", w::mouse + mouse_word::flags, 16},
      {"mouse region", w::mouse + mouse_word::region, 17},
      {"mouse left", w::mouse + mouse_word::left, 18},
      {"mouse middle", w::mouse + mouse_word::middle, 19},
      {"mouse right", w::mouse + mouse_word::right, 20},
      {"mouse word 13", w::mouse + mouse_word::started, 22},
      {"scroll 0 depth", scroll_block(0) + scroll_word::depth, 23},
      {"scroll 0 inner_region", scroll_block(0) + scroll_word::inner_region, 27},
      {"scroll 0 outer_region", scroll_block(0) + scroll_word::outer_region, 28},
      {"scroll 1 front_x", scroll_block(1) + scroll_word::front_x, 39},
      {"scroll 3 follow", scroll_block(3) + scroll_word::follow, 54},
      {"scroll 9 back_y", scroll_block(9) + scroll_word::back_y, 122},
      {"m7 0 depth", m7_block(0) + m7_word::depth, 123},
      {"m7 0 eye_height", m7_block(0) + m7_word::eye_height, 125},
      {"m7 0 eye_distance", m7_block(0) + m7_word::eye_distance, 126},
      {"m7 1 horizon_row", m7_block(1) + m7_word::horizon_row, 134},
      {"m7 2 focal_width", m7_block(2) + m7_word::focal_width, 142},
      {"m7 9 fill_colour", m7_block(9) + m7_word::fill_colour, 192},
  };
  // The streamed name tells which case of the table failed, since every check sits on this one
  // line.
  for (const Case& c : cases) EXPECT_EQ(c.named, c.word) << c.name;
}

// Start-up values, read back at the raw words the layout gives them.
TEST(GlobalBlocks, StartUpValuesLandOnTheirWords) {
  // An empty main process is enough, because the values under test are present once the program
  // has loaded.
  qortest::VmRun run = qortest::run_program("process main\nend\n");
  ASSERT_TRUE(run.assembled) << run.asm_error;
  ASSERT_TRUE(run.loaded);
  EXPECT_EQ(qortest::word(9), 160);   // mouse x: half of 320
  EXPECT_EQ(qortest::word(10), 100);  // mouse y: half of 200
  // Word 11 is mouse z, word 15 is mouse size and word 22 is the mouse `started` word, by the
  // table above.
  EXPECT_EQ(qortest::word(11), -512);
  EXPECT_EQ(qortest::word(15), 100);
  EXPECT_EQ(qortest::word(22), 2);
  // The strides 10 and 7 and the offsets match the table: s + 4 and s + 5 are `inner_region` and
  // `outer_region` (27, 28), and m + 2, m + 3 and m + 5 are `eye_height`, `eye_distance` and
  // `focal_width` (125, 126, 142 - 137).
  for (int32_t n = 0; n < 10; n++) {
    const int32_t s = 23 + 10 * n, m = 123 + 7 * n;
    EXPECT_EQ(qortest::word(s), 512) << "scroll " << n;
    EXPECT_EQ(qortest::word(s + 2), 200) << "scroll " << n;
    EXPECT_EQ(qortest::word(s + 4), -1) << "scroll " << n;
    EXPECT_EQ(qortest::word(s + 5), -1) << "scroll " << n;
    EXPECT_EQ(qortest::word(m), 256) << "m7 " << n;
    EXPECT_EQ(qortest::word(m + 2), 32) << "m7 " << n;
    EXPECT_EQ(qortest::word(m + 3), 64) << "m7 " << n;
    EXPECT_EQ(qortest::word(m + 5), 256) << "m7 " << n;
  }
}

}  // namespace
}  // namespace qor
