// Functions (processes whose callers wait for them) and clone, run by the
// real runtime.
#include <gtest/gtest.h>

#include "proc_program.h"

namespace {

using namespace proctest;

// A process that runs first in every frame and opens it with '/'.
const char* const kClock = R"(
process clock
    %set priority 100
@again: %say '/'|frame|jump @again
end
)";

// Runs small assembly programs through expect_case and expect_cases and checks the printed record
// for function calls and clone. A function's caller waits, across frames if need be, and resumes
// with the returned value on top of its own stack. It resumes with the function's id instead when
// the function ends without a value, is killed, or the caller is woken. A plain process does not
// make its caller wait. with_clock appends the clock process, so each frame's start shows as '/'
// and the expected strings can tell frames apart.
std::string with_clock(const std::string& body) { return body + kClock; }

// In these traces, square(7) gives 49 before '>'. The popped square and both quits calls take
// record p2 in turn, since each ends before the next call. slow's 'i' and 42 come only after the
// second '/'. outer adds 1 to inner's 7 only after inner returns, giving 8.
TEST(ProcFunctions, CallersWaitForTheResult) {
  // slow_proc prints 'g' and main gets p3 at once, before 'M'. In the kill and wake cases main
  // resumes with forever's id p4, because clock and the killer or waker hold p2 and p3. Signal 1
  // to rec 1, main's record, is what wakes main. In the last case middle's wait returns control to
  // main, which prints p2 before helper's 9 reaches middle.
  expect_cases({
      {"a value returned at once", R"(
.local n
process main
    %init|%say '<'
    %num push 7|call_process square
    %say '>'|%show
end
function square(n)
    push_local n|push_local n|mul|return_value
end
)",
       "<49 >\n"},
      {"a function that ends at once leaves its own id", R"(
process main
    %init
    call_process square|pop
    %id call_process quits
    %id call_process quits
    %show
end
function square
    push 1|return_value
end
function quits
end
)",
       "p2 p2 \n"},
      {"the caller sleeps across frames until the value comes",
       // After its first FRAME inside the caller the function is still due
       // in that frame, so the scheduler runs it once more there.
       with_clock(R"(
process main
    %init|call_process clock|pop
    %say 'M'
    %num call_process slow
    %say 'R'|%show
end
function slow
    %say 'g'|frame|%say 'h'|frame|%say 'i'
    push 42|return_value
end
)"),
       "/Mgh/i42 R\n"},
      {"a function that ends after a frame leaves its own id", with_clock(R"(
process main
    %init|call_process clock|pop
    %id call_process slow_end
    %show
end
function slow_end
    frame|frame
end
)"),
       "//p3 \n"},
      {"nested functions each wait for the one they called", with_clock(R"(
process main
    %init|call_process clock|pop
    %say 'M'
    %num call_process outer
    %show
end
function outer
    %say 'a'|call_process inner|add_const 1|return_value
end
function inner
    %say 'b'|frame|%say 'c'|frame|%say 'e'
    push 7|return_value
end
)"),
       "/Mabc/e8 \n"},
      {"a process that is not a function does not make its caller wait", with_clock(R"(
process main
    %init|call_process clock|pop
    %id call_process slow_proc
    %say 'M'|frame
    %show
end
process slow_proc
    %say 'g'|frame|%say 'h'|frame|%say 'i'
    push 42|return_value
end
)"),
       "/gp3 M/\n"},
      {"killing a function wakes its caller with the function's id", with_clock(R"(
process main
    %init|call_process clock|pop
    call_process killer|pop
    %id call_process forever
    %show
end
process killer
    frame
    push_global g_a|push 0|call_builtin_drop signal
@again: frame|jump @again
end
function forever
    push g_a|push_id|store_pop
@again: frame|jump @again
end
)"),
       "///p4 \n"},
      {"a caller woken early goes on with the function's id", with_clock(R"(
process main
    %init|call_process clock|pop
    call_process waker|pop
    %id call_process forever
    %show
end
process waker
    frame
    rec 1|push 1|call_builtin_drop signal
@again: frame|jump @again
end
function forever
@again: frame|jump @again
end
)"),
       "//p4 \n"},
      {"a process whose function waits hands control back to its own creator", R"(
process main
    %init
    %id call_process middle
    frame
    %show
end
process middle
    %say 'P'
    %num call_process helper
    %say 'Q'
@again: frame|jump @again
end
function helper
    frame
    push 9|return_value
end
)",
       "Pp2 9 Q\n"},
  });
}

// Main's 1000 and 200 stay under the argument 5 while twice waits two frames ("//"). The two adds
// then give 1000 + 200 + 5 * 2 = 1210.
TEST(ProcFunctions, ParametersAndTheCallersStackSurviveTheWait) {
  // The caller's own stack words (the operands around the call) come back
  // when it wakes, with the result on top.
  expect_case({"operands below the call are kept", with_clock(R"(
.local n
process main
    %init|call_process clock|pop
    %num push 1000|push 200|push 5|call_process twice|add|add
    %show
end
function twice(n)
    frame|frame
    push_local n|push 2|mul|return_value
end
)"),
               "//1210 \n"});
}

// Clone sends the creator on at its label operand, while the copy starts at the next statement
// later in the frame. In the first case the copy is p3, main's youngest child, with idle (p2) as
// its older sibling. It has main's x of 7 but no younger sibling, child or caller.
TEST(ProcClone, TheCopyRunsLaterFromAfterTheInstruction) {
  // In '<ac>b', the clone of a just-created splitter runs only after main frames. A killed or
  // frozen creator gives its clone status 1 or 4, so 'k' never prints. Main's done_flag does not
  // stop the clone printing 'k' before main resumes.
  expect_cases({
      {"the creator goes on at the operand, the clone after the instruction", R"(
process main
    %init
    %set x 7
    call_process idle|pop
    %say 'M'
    clone @creator
    %say 'k'
    %id push_id
    %id push_local parent
    %num push_local x
    %id push_local older_sibling
    %id push_local younger_sibling
    %id push_local youngest_child
    %num push_local caller
@wait: frame|jump @wait
@creator:
    %say 'c'
    %id push_local youngest_child
    %id push_local youngest_child|load_offset older_sibling|load_offset younger_sibling
    frame
    %show
end
process idle
@again: frame|jump @again
end
)",
       "Mcp3 p3 kp3 p1 7 p2 0 0 0 \n"},
      {"a clone of a new process waits for the scheduler", R"(
process main
    %init|%say '<'
    call_process splitter|pop
    %say '>'|frame
    %show
end
process splitter
    %say 'a'
    clone @creator
    %say 'b'
@wait: frame|jump @wait
@creator:
    %say 'c'
    frame
end
)",
       "<ac>b\n"},
      {"a clone takes its creator's state: killed, it never runs", R"(
process main
    %init|%set priority 10
    call_process doomed|pop
    %num rec 2|load_offset status
    %num rec 3|load_offset status
    frame
    %say '/'
    %num rec 2|load_offset status
    %num rec 3|load_offset status
    %show
end
process doomed
    push_id|push 0|call_builtin_drop signal
    clone @creator
    %say 'k'
@creator:
    %say 'w'
    frame
    %say 'x'
end
)",
       "w1 1 /0 0 \n"},
      {"a frozen creator's clone is frozen", R"(
process main
    %init|%set priority 10
    call_process icy|pop
    frame
    %say '/'
    %num rec 2|load_offset status
    %num rec 3|load_offset status
    frame
    %say '/'
    %show
end
process icy
    push_id|push 3|call_builtin_drop signal
    clone @creator
@again: %say 'k'|frame|jump @again
@creator:
    %say 'w'|frame
end
)",
       "w/4 4 /\n"},
      {"a clone runs in the same frame even when its creator is marked done", R"(
process main
    %init
    %set done_flag 1
    clone @creator
    %say 'k'
@wait: frame|jump @wait
@creator:
    %say 'c'|frame
    %say '/'|%show
end
)",
       "ck/\n"},
  });
}

}  // namespace
