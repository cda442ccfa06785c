// The built-ins that act on processes or end the run (let_me_alone, exit,
// system, key), how a run ends, and damaged process links, run by the real
// runtime.
#include <gtest/gtest.h>

#include "proc_program.h"

namespace {

using namespace proctest;

TEST(ProcLetMeAlone, KillsEveryOtherProcess) {
  // After let_me_alone returns 0, each walker's status reads 1 and main's reads 2. After the next
  // frame, get_id finds no walker left and gives 0, whatever signal B and C had received.
  expect_cases({
      {"called by main: the others are killed whatever their state", with_walker(R"(
process main
    %init|%set priority 10
    push g_a|push 'A'|call_process walker|store_pop
    push g_b|push 'B'|call_process walker|store_pop
    push g_c|push 'C'|call_process walker|store_pop
    push_global g_b|push 2|call_builtin_drop signal
    push_global g_c|push 3|call_builtin_drop signal
    %say '/'|frame
    %num call_builtin let_me_alone
    %num push_global g_a|load_offset status
    %num push_global g_b|load_offset status
    %num push_global g_c|load_offset status
    %num push_local status
    frame
    %say '/'
    %id push type(walker)|call_builtin get_id
    %show
end
)"),
       "ABC/0 1 1 1 2 /0 \n"},
      {"called by a child: the main process goes too", with_walker(R"(
process main
    %init
    push 'A'|call_process walker|pop
    call_process loner|pop
@again: frame|%say '/'|jump @again
end
process loner
    frame
    %num call_builtin let_me_alone
    %num rec 1|load_offset status
    frame
    %num rec 1|load_offset status
    %num rec 2|load_offset status
    %show
end
)"),
       "A/A0 1 0 0 \n"},
  });
}

// Each row's message is printed with a newline, an empty message as just the newline, and the run
// ends with the row's status; the 'x' after exit never shows.
TEST(ProcExit, PrintsTheMessageAndEndsWithItsStatus) {
  struct Row {
    const char* message;
    int status;
  };
  const Row rows[] = {{"bye", 7}, {"", 0}, {"last words", 255}, {"three", 3}};
  for (const Row& r : rows) {
    std::string body = std::string("process main\n    push \"") + r.message + "\"|push " +
                       std::to_string(r.status) + "|call_builtin exit\n    %say 'x'|%show 1\nend\n";
    // expect_case takes the name, the game, the expected output and the expected status.
    expect_case({r.message, body, std::string(r.message) + "\n", r.status});
  }
  // exit from a function ends the whole run at once: main's 'M' never shows and the status is the
  // function's 9.
  expect_case({"from a process while others wait for it", R"(
process main
    %init
    call_process waits|pop
    %say 'M'|%show 1
end
function waits
    frame
    push "from the function"|push 9|call_builtin exit
end
)",
               "from the function\n", 9});
}

TEST(ProcSystem, PrintsItsNoticeAndLeavesTheArgument) {
  // system prints its notice and gives back its argument. "echo hi" compares equal to itself (1),
  // and 41 + system(5) is 46.
  expect_case({"system", R"(
process main
    %init
    push g_a|push "echo hi"|call_builtin system|store_pop
    %num push_global g_a|push "echo hi"|eq
    %num push 41|push 5|call_builtin system|add
    %show
end
)",
               "system call not implemented yet\nsystem call not implemented yet\n1 46 \n"});
}

TEST(ProcKey, OutsideOneTo127IsError101) {
  // Each value outside 1 to 127 is refused with error 101 naming key.
  for (const char* k : {"0", "128", "-1", "1000"}) {
    SCOPED_TRACE(k);
    std::string body = std::string(R"(
process main
    %init
    %num push )") + k + R"(|call_builtin key
    %show
end
)";
    expect_error(body, "Error 101 (key) ");
  }
}

TEST(ProcKey, InRangeWithoutInputIsZero) {
  // With no input, every key in range reads 0. Once error 101 is ignored, key gives back its
  // out-of-range argument, so 128 and -5 come back as they went in.
  expect_cases({
      {"keys 1, 77 and 127 are up", R"(
process main
    %init
    %num push 1|call_builtin key
    %num push 77|call_builtin key
    %num push 127|call_builtin key
    %show
end
)",
       "0 0 0 \n"},
      {"an ignored error 101 leaves the argument as the result", R"(
process main
    %init
    push 101|call_builtin_drop ignore_error
    %num push 128|call_builtin key
    %num push -5|call_builtin key
    %show
end
)",
       "128 -5 \n"},
  });
}

TEST(ProcRunEnd, WhenTheLastProcessEnds) {
  // The fifth value is the frame limit, with 0 for none. With no limit, a run whose last process
  // ends without exit ends with status 26 and no output.
  expect_cases({
      {"main ends at once", "process main\nend\n", "", 26, 0},
      {"the run waits for the last process", R"(
process main
    call_process later|pop
end
process later
    frame|frame|frame
end
)",
       "", 26, 0},
      {"killing the root's whole tree ends the run", std::string(R"(
process main
    %init
    call_process idler|pop
    push_global g_root|push 100|call_builtin_drop signal
    frame
    %show
end
)") + kIdler,
       "", 26, 0},
      {"a killed process is removed and the run ends", R"(
process main
    push g_a|call_process later|store_pop
    push_global g_a|push 0|call_builtin_drop signal
end
process later
@again: frame|jump @again
end
)",
       "", 26, 0},
  });
}

TEST(ProcRunEnd, AfterTheFramesAskedFor) {
  // The program prints in its fourth frame.
  const char* body = R"(
process main
    %init
    %say '.'|frame|%say '.'|frame|%say '.'|frame|%say '.'
    %show
end
)";
  // The text shows in the fourth frame. Limits of 1 and 3 end the run with 26 before that frame,
  // while 4 or no limit let %show print the text and end with 0.
  expect_cases({
      {"1 frame", body, "", 26, 1},
      {"3 frames", body, "", 26, 3},
      {"4 frames", body, "....\n", 0, 4},
      {"no limit", body, "....\n", 0, 0},
  });
}

// Each case bends a process link by storing a process where its older_sibling or youngest_child
// should be, making a cycle in the links. Each case must end with the damaged-links error rather
// than hang.
TEST(ProcessLinks, CyclesEndTheRunInsteadOfHanging) {
  const std::string damaged = "Error: the process links are damaged";
  const std::pair<const char*, std::string> cases[] = {
      {"a child that is its own older sibling, when its parent ends", std::string(R"(
process main
    %init
    push g_a|call_process idler|store_pop
    push_global g_a|add_const older_sibling|push_global g_a|store_pop
end
)") + kIdler},
      {"two children in a ring, when the killed parent is removed", std::string(R"(
process main
    %init
    push g_a|call_process idler|store_pop
    push g_b|call_process idler|store_pop
    push_global g_a|add_const older_sibling|push_global g_b|store_pop
    push_id|push 0|call_builtin_drop signal
    frame
    %show
end
)") + kIdler},
      {"a grandchild that is the parent of its grandparent, signalled as a subtree", R"(
process main
    %init
    push g_a|call_process family|store_pop
    push_global g_b|add_const youngest_child|push_global g_a|store_pop
    %num push_global g_a|push 102|call_builtin signal
    %show
end
process family
    push g_b|call_process family_child|store_pop
@again: frame|jump @again
end
process family_child
@again: frame|jump @again
end
)"},
      {"the same ring reached through a signal to a type", R"(
process main
    %init
    push g_a|call_process family|store_pop
    push_global g_b|add_const youngest_child|push_global g_a|store_pop
    %num push type(family)|push 101|call_builtin signal
    %show
end
process family
    push g_b|call_process family_child|store_pop
@again: frame|jump @again
end
process family_child
@again: frame|jump @again
end
)"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    expect_error(body, damaged);
  }
}

TEST(ProcessLinks, ALinkOutsideTheDataAreaIsAnAccessError) {
  // A link set to a number far outside the data area is reported as an instruction access error,
  // not as the damaged-links one.
  expect_error(std::string(R"(
process main
    %init
    push g_a|call_process idler|store_pop
    push_global g_a|add_const older_sibling|push 2000000001|store_pop
end
)") + kIdler,
               "Error: the instruction at ");
}

}  // namespace
