// A caller that waits for its function keeps its stack outside the game's
// reach: whatever the game writes into the record's saved-stack word, the
// caller resumes with its own stack, a result lands in its own stack, and a
// dead caller's stack never reaches the next process in its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_program.h"

namespace {

using proctest::Case;

// The caller pushes g_b, 11, 22 and 33, then waits for `answer`, which
// returns 44 one frame later; the caller adds the four and stores the sum
// (110) in g_b. Main writes the value that PUSH leaves into the caller's
// word while it waits and
// shows whether the word was set; the caller shows its sum and its word
// once resumed (0: the block went back).
std::string overwritten_word(const std::string& push) {
  return R"(
process main
    %init
    push g_a|call_process waiter|store_pop
    %num push_global g_a|add_const saved_stack|load|push 0|ne
    push_global g_a|add_const saved_stack|)" +
         push + R"(|store_pop
@wait: frame|jump @wait
end

process waiter
    push g_b|push 11|push 22|push 33
    call_process answer
    add|add|add|store_pop
    %num push_global g_b
    %num push_local saved_stack
    %show
end

function answer
    frame
    push 44|return_value
end
)";
}

TEST(SavedStackE2E, AWaitingCallerResumesWithItsOwnStackWhateverItsWordSays) {
  std::vector<Case> cases;
  // Small handles, records' ids (main's and the caller's own), extremes.
  for (const char* push : {"push 0", "push 1", "push 2", "push 3", "push -1", "push 2147483647",
                           "push -2147483648", "push 12345", "rec 1", "rec 2"})
    cases.push_back({push, overwritten_word(push), "1 110 0 \n"});
  proctest::expect_cases(cases);
}

// Two callers waiting at once, their words swapped by the game: each still
// gets its own stack back (100 + 20 + 44 and 1000 + 300 + 44).
TEST(SavedStackE2E, SwappedWordsOfTwoWaitingCallersChangeNothing) {
  proctest::expect_case({"swapped", R"(
process main
    %init
    push g_a|push 100|push 20|call_process waiter|store_pop
    push g_b|push 1000|push 300|call_process waiter|store_pop
    push g_c|push_global g_a|add_const saved_stack|load|store_pop
    push_global g_a|add_const saved_stack|push_global g_b|add_const saved_stack|load|store_pop
    push_global g_b|add_const saved_stack|push_global g_c|store_pop
    frame|frame
    %show
end

process waiter (x, y)
    push g_d|push_local x|push_local y
    call_process answer
    add|add|store_pop
    %num push_global g_d
end

function answer
    frame
    push 44|return_value
end
)",
                         "164 1344 \n"});
}

// A caller waits for its function with a stack of 2040 words (more than a
// process may hold when it creates another, less 10); the game writes VALUE
// into its word and then ENDING does away with it. In the next frame a probe
// takes the same record (shown as p2) and is given the dead caller's former
// word; once the probe resumes it must start from an empty stack, so that it
// can push 10 words and create a process without overflowing it.
std::string stale_stack(const std::string& value, const std::string& ending) {
  return R"(
process main
    %init
    push g_a|call_process waiter|store_pop
    push g_b|push_global g_a|add_const saved_stack|load|store_pop
    push_global g_a|add_const saved_stack|push )" +
         value + "|store_pop\n    " + ending + R"(
    frame
    push g_c|call_process probe|store_pop
    %id push_global g_c
    push_global g_c|add_const saved_stack|push_global g_b|store_pop
@wait: frame|jump @wait
end

process waiter
    private n
    push_local_address n|push 2040|store_pop
@fill: push 7|push_local_address n|pre_dec|push 0|gt|jump_false @call|jump @fill
@call: call_process answer
end

function answer
@again: frame|jump @again
end

process probe
    frame
    push4 1, 2, 3, 4|push4 5, 6, 7, 8|push2 9, 10
    call_process quick|pop
    %say "ok"
    %show
end

process quick
end
)";
}

TEST(SavedStackE2E, ADeadCallersStackNeverReachesTheNextProcessInItsRecord) {
  struct Ending {
    const char* name;
    const char* code;
  };
  const Ending endings[] = {
      {"killed with its function by signal", "push_global g_a|push 100|call_builtin_drop signal"},
      {"killed by let_me_alone", "call_builtin_drop let_me_alone"},
      // The record is freed behind the runtime's back; its function is killed
      // so that the record is the first free one again.
      {"status written to 0",
       "push_global g_a|add_const status|push 0|store_pop|"
       "push_global g_a|add_const youngest_child|load|push 0|call_builtin_drop signal"},
  };
  for (const Ending& end : endings)
    for (const char* v : {"0", "12345"}) {
      SCOPED_TRACE(v);
      proctest::expect_case({end.name, stale_stack(v, end.code), "p2 ok\n"});
    }
}

}  // namespace
