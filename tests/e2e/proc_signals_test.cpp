// Removal of processes, signals and get_id, run by the real runtime.
#include <gtest/gtest.h>

#include "proc_program.h"

namespace {

using namespace proctest;

// Checks process removal, signals and get_id by running small programs under each dispatch loop
// and comparing the printed record. Most mains set priority 10 so they run first in a frame, after
// a '/' marking it, and can read a process's status before that process runs. killed_then and
// signal_pair build one program per variant. Their tables compare the value signal returns, the
// status words that follow, and which walkers still print in the next frame.
TEST(ProcRemoval, OrphansGoToTheRoot) {
  expect_case({"children of a killed process live on as children of the root", with_walker(R"(
process main
    %init|%set priority 10
    push g_a|call_process family|store_pop
    %id push_global g_b|load_offset parent
    push_global g_a|push 0|call_builtin_drop signal
    frame
    %say '/'
    %id push_global g_b|load_offset parent
    %id push_global g_c|load_offset parent
    %id rec 0|load_offset youngest_child
    %id push_global g_c|load_offset older_sibling
    %id push_global g_b|load_offset older_sibling
    %id push_local younger_sibling
    %id push_local youngest_child
    frame
    %say '/'|%show
end
process family
    push g_b|push 'x'|call_process walker|store_pop
    push g_c|push 'y'|call_process walker|store_pop
@again: %say 'P'|frame|jump @again
end
)"),
               "xyPp2 /p0 p0 p4 p3 p1 p3 0 xy/\n"});
}

// waiter p2 calls helper p3, which stores its id in g_b. Once waiter is killed, helper's caller
// reads 0 and its parent is the root p0. Helper still prints 'h' and returns, after which its
// record reads status 0, and 'W' never appears.
TEST(ProcRemoval, AnOrphanedFunctionForgetsItsCaller) {
  // The function's caller waits for it; once the caller is removed the
  // function has no caller, and returning gives its value to nobody.
  expect_case({"caller cleared when the parent goes", R"(
process main
    %init|%set priority 10
    push g_a|call_process waiter|store_pop
    %num push_global g_b|load_offset caller|push 0|ne
    push_global g_a|push 0|call_builtin_drop signal
    frame
    %say '/'
    %num push_global g_b|load_offset caller
    %id push_global g_b|load_offset parent
    frame
    %say '/'
    %num push_global g_b|load_offset status
    %show
end
process waiter
    call_process helper|pop
    %say 'W'
end
function helper
    push g_b|push_id|store_pop
    frame|frame|%say 'h'
    push 5|return_value
end
)",
               "1 /0 p0 h/0 \n"});
}

// selfish prints 'q' after killing itself and reads status 1 until its frame ends. In the next
// frame its record reads 0, signalling it returns 0, and 'r' never prints.
TEST(ProcRemoval, KilledProcessesRunUntilTheyYield) {
  expect_case({"a process that kills itself finishes its run and is gone next frame", R"(
process main
    %init|%set priority 10
    push g_a|call_process selfish|store_pop
    %num push_global g_a|load_offset status
    frame
    %say '/'
    %num push_global g_a|load_offset status
    %num push_global g_a|push 2|call_builtin signal
    %show
end
process selfish
    %say 'p'|push_id|push 0|call_builtin_drop signal|%say 'q'
    frame
    %say 'r'
end
)",
               "pq1 /0 0 \n"});
}

// A walker A killed by main at the start of frame 2, then treated with
// `after`; main prints A's status in frame 3.
std::string killed_then(const std::string& after) {
  // A prints once when created. In frame 2 main runs first and kills A before A runs, so whatever
  // `after` sends reaches it before its turn.
  return with_walker(R"(
process main
    %init|%set priority 10
    push g_a|push 'A'|call_process walker|store_pop
    frame
    %say '/'|push_global g_a|push 0|call_builtin_drop signal
    )" + after + R"(
    frame
    %say '/'|%num push_global g_a|load_offset status
    frame
    %say '/'|%show
end
)");
}

// Killed alone, A is skipped and reads 0 in frame 3. Followed by signal 1, A reads 2 and prints in
// frames 2 and 3. Followed by signal 3, A reads 4 and stays silent but keeps its record.
TEST(ProcRemoval, ASignalBeforeTheNextFrameStartSavesAKilledProcess) {
  expect_cases({
      {"killed: not run again, removed", killed_then(""), "A//0 /\n"},
      {"killed, then woken: runs on", killed_then("push_global g_a|push 1|call_builtin_drop signal"),
       "A/A/2 A/\n"},
      {"killed, then frozen: stays, frozen",
       killed_then("push_global g_a|push 3|call_builtin_drop signal"), "A//4 /\n"},
  });
}

// The idlers take p2..p5. With p3 and p4 freed but p5 alive, a signal to p4 made to look frozen
// returns p4. Once p5 is freed too, the same value returns 0, and the next two idlers reuse p3 and
// p4.
TEST(ProcRemoval, TheScanRangeShrinksWithTheLastRecords) {
  // A record made to look frozen answers a signal to its id only while it
  // lies inside the scan range; outside it the value is taken as a type.
  expect_case({"id_end drops past the free records at the end", std::string(R"(
process main
    %init
    push g_a|call_process idler|store_pop
    push g_b|call_process idler|store_pop
    push g_c|call_process idler|store_pop
    push g_d|call_process idler|store_pop
    push_global g_b|push 0|call_builtin_drop signal
    push_global g_c|push 0|call_builtin_drop signal
    frame
    push_global g_c|add_const status|push 4|store_pop
    %id push_global g_c|push 3|call_builtin signal
    push_global g_c|add_const status|push 0|store_pop
    push_global g_d|push 0|call_builtin_drop signal
    frame
    push_global g_c|add_const status|push 4|store_pop
    %id push_global g_c|push 3|call_builtin signal
    push_global g_c|add_const status|push 0|store_pop
    %id call_process idler
    %id call_process idler
    %show
end
)") + kIdler,
               "p4 0 p3 p4 \n"});
}

// Main signals the process T (a `pair`, whose child walker prints 't') with
// a code; S is T's older sibling. Main prints the result and the statuses of
// S, T and T's child, and the next frame shows who still runs.
std::string signal_pair(int code) {
  // S is p2, T is p3 and T's walker child is p4 in g_c. Creating them prints 'S', 't', 'T' before
  // the result, which for every code in the table is T's id p3.
  return with_walker(R"(
process main
    %init|%set priority 10
    push g_a|push 'S'|call_process walker|store_pop
    push g_b|push 'T'|call_process pair|store_pop
    %id push_global g_b|push )" + std::to_string(code) + R"(|call_builtin signal
    %num push_global g_a|load_offset status
    %num push_global g_b|load_offset status
    %num push_global g_c|load_offset status
    frame
    %say '/'|frame
    %say '/'|%show
end
process pair(letter)
    push g_c|push 't'|call_process walker|store_pop
@again: push out|push_local letter|string_append|pop|frame|jump @again
end
)");
}

TEST(ProcSignals, ToOneProcess) {
  struct Row {
    int code;
    const char* statuses;  // S, T, T's child
    const char* next;      // who runs in the next frame
  };
  // Below 100 a code sets only T's status, to code + 1 (0 gives 1, 7 gives 8). From 100 it sets T
  // and its child both to code - 99 (150 gives 51). Only status 2 prints in the next frame, so S
  // always prints, and T and t print only while theirs stays 2.
  const Row rows[] = {
      {0, "2 1 2 ", "St"},   {1, "2 2 2 ", "STt"},   {2, "2 3 2 ", "St"},
      {3, "2 4 2 ", "St"},   {7, "2 8 2 ", "St"},    {100, "2 1 1 ", "S"},
      {101, "2 2 2 ", "STt"}, {102, "2 3 3 ", "S"},   {103, "2 4 4 ", "S"},
      {150, "2 51 51 ", "S"},
  };
  for (const Row& r : rows) {
    std::string name = "code " + std::to_string(r.code);
    // Case holds name as a const char*. The local string outlives the call because the case is
    // checked before the next row.
    expect_case({name.c_str(), signal_pair(r.code),
                 std::string("StTp3 ") + r.statuses + "/" + r.next + "/\n"});
  }
}

// Record p2 is freed in frame 1. Signal 1 to its old id then returns 0 and leaves status 0, while
// the second idler keeps a live record above it.
TEST(ProcSignals, ToADeadId) {
  expect_case({"a freed record answers 0 and is left alone", std::string(R"(
process main
    %init
    push g_a|call_process idler|store_pop
    push g_b|call_process idler|store_pop
    push_global g_a|push 0|call_builtin_drop signal
    frame
    %num push_global g_a|push 1|call_builtin signal
    %num push_global g_a|load_offset status
    %show
end
)") + kIdler,
               "0 0 \n"});
}

// First case: both wa read 3 after the first wa sends code 2 to its own type and gets 0. That wa
// still prints 'z', but the other never prints 'A'. Second: code 100 reaches wa and its wb child
// (1 1) but not the other wb (2). Third: g_a + 2 is not taken as g_a's id, since g_a keeps status
// 3.
TEST(ProcSignals, ToAType) {
  expect_cases({
      {"every process of the type, the sender included, result 0", R"(
process main
    %init|%set priority 10
    push g_a|call_process wa|store_pop
    push g_b|call_process wa|store_pop
    push g_c|call_process wb|store_pop
    frame
    %say '/'|frame
    %say '/'
    %num push_global g_a|load_offset status
    %num push_global g_b|load_offset status
    %num push_global g_c|load_offset status
    %show
end
process wa
    %say 'a'|frame
    %say 'A'
    %num push type(wa)|push 2|call_builtin signal
    %say 'z'|frame
    %say 'Z'
end
process wb
@again: %say 'b'|frame|jump @again
end
)",
       "aab/A0 zb/3 3 2 \n"},
      {"a subtree code reaches the children of every process of the type", R"(
process main
    %init|%set priority 10
    push g_a|call_process wa|store_pop
    push g_b|call_process wb|store_pop
    %num push type(wa)|push 100|call_builtin signal
    %num push_global g_a|load_offset status
    %num push_global g_c|load_offset status
    %num push_global g_b|load_offset status
    frame
    %say '/'|%show
end
process wa
    push g_c|call_process wb|store_pop
@again: frame|jump @again
end
process wb
@again: frame|jump @again
end
)",
       "0 1 1 2 /\n"},
      {"even values and values outside the process area are types", R"(
process main
    %init
    push g_a|call_process even_type|store_pop
    push g_b|call_process big_type|store_pop
    %num push 6|push 2|call_builtin signal
    %num push 1000000|push 3|call_builtin signal
    %num push_global g_a|add_const 2|push 0|call_builtin signal
    %num push_global g_a|load_offset status
    %num push_global g_b|load_offset status
    %show
end
process even_type type 6
@again: frame|jump @again
end
process big_type type 1000000
@again: frame|jump @again
end
)",
       "0 0 0 3 4 \n"},
  });
}

// ga, ga and gb are p2..p4. get_id(ga) gives p2, p3, then 0 and stays 0. Asking for gb (p4) in
// between starts ga over at p2, as does a new frame. After p2 is frozen, p3 put to sleep and gb
// killed, gb gives 0, and ga gives p2 then 0.
TEST(ProcGetId, ScansTheProcessesOfAType) {
  expect_case({"both ids, then 0; restarted by FRAME and by another type; frozen count, "
               "sleeping and killed do not",
               R"(
process main
    %init
    push g_a|call_process ga|store_pop
    push g_b|call_process ga|store_pop
    push g_c|call_process gb|store_pop
    %id push type(ga)|call_builtin get_id
    %id push type(ga)|call_builtin get_id
    %id push type(ga)|call_builtin get_id
    %id push type(ga)|call_builtin get_id
    %say '/'
    %id push type(gb)|call_builtin get_id
    %id push type(ga)|call_builtin get_id
    frame
    %say '/'
    %id push type(ga)|call_builtin get_id
    push_global g_a|push 3|call_builtin_drop signal
    push_global g_b|push 2|call_builtin_drop signal
    push_global g_c|push 0|call_builtin_drop signal
    %id push type(gb)|call_builtin get_id
    frame
    %say '/'
    %id push type(ga)|call_builtin get_id
    %id push type(ga)|call_builtin get_id
    %show
end
process ga
@again: frame|jump @again
end
process gb
@again: frame|jump @again
end
)",
               "p2 p3 0 0 /p4 p2 /p2 0 /p2 0 \n"});
}

// At priority -10, main runs after both gc (p2, p3) in frame 2. p2 finds p3 then 0, and p3 finds
// p2 then 0.
TEST(ProcGetId, NeverReturnsTheCaller) {
  expect_case({"each of two processes of one type finds only the other", R"(
process main
    %init|%set priority -10
    call_process gc|pop
    call_process gc|pop
    frame
    %show
end
process gc
    frame
    %id push type(gc)|call_builtin get_id
    %id push type(gc)|call_builtin get_id
@again: frame|jump @again
end
)",
               "p3 0 p2 0 \n"});
}

}  // namespace
