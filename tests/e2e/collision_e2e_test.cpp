// Collision in a small shooting game run by the real runtime: bullets fly
// up at 5 pixels a frame and kill the first enemy whose pixels they touch;
// out_region tells a bullet that it has left the screen.
#include <gtest/gtest.h>

#include "proc_program.h"

namespace {

using namespace proctest;

// Enemies: 10 x 10 maps centred at (5, 5) at y = 40, so they cover rows
// 35..44 and x 55..64 (A), 155..164 (B), 255..264 (C). Bullets: 2 x 4 maps
// centred at (1, 2), covering x - 1..x and y - 2..y + 1, from y = 150. The
// bullets at x 60 and 160 first touch their enemy at y = 45 (rows 43..46),
// after 21 moves, both in the same frame, the first created first; the one
// at x 210 passes between B and C and leaves region 0 (the screen) when its
// box is above row 0: at y = -5, after 31 moves.
TEST(CollisionE2E, BulletsKillTheEnemiesTheyTouch) {
  expect_case({"bullets and enemies", R"(
.local letter
process main
    private counter = 40
    %init
    push 'A'|push 60|push 40|call_process enemy|pop
    push 'B'|push 160|push 40|call_process enemy|pop
    push 'C'|push 260|push 40|call_process enemy|pop
    push 60|push 150|call_process bullet|pop
    push 160|push 150|call_process bullet|pop
    push 210|push 150|call_process bullet|pop
@loop:
    frame
    push_local_address counter|pre_dec|push 0|gt|jump_false @done
    jump @loop
@done:
    %say '/'
    %id push type(enemy)|call_builtin get_id
    %id push type(enemy)|call_builtin get_id
    %show
end
process enemy (letter, x, y)
    push_local_address graphic
    push 10|push 10|push 5|push 5|push 20|call_builtin new_map
    store_pop
@again: frame|jump @again
end
process bullet (x, y)
    private hit, moves
    push_local_address graphic
    push 2|push 4|push 1|push 2|push 30|call_builtin new_map
    store_pop
@fly:
    push_local_address y|push 5|sub_assign|pop
    push_local_address moves|pre_inc|pop
    push_local_address hit|push type(enemy)|call_builtin collision|store_pop
    push_local hit|jump_false @missed
    %put push_local hit|load_offset letter
    %num push_local moves
    push_local hit|push 0|call_builtin_drop signal
    jump @gone
@missed:
    push_id|push 0|call_builtin out_region|jump_false @next
    %say 'x'
    %num push_local moves
    jump @gone
@next:
    frame
    jump @fly
@gone:
end
)",
               "A21 B21 x31 /p4 0 \n"});
}

}  // namespace
