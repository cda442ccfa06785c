// Process scheduling run by the real runtime: the order in which processes
// run within a frame, frame percentages, what process creation returns and
// where new records land.
#include <gtest/gtest.h>

#include "proc_program.h"
#include "process_runner.h"
#include "core/image_format.h"

namespace {

using namespace proctest;

TEST(ProcessOrder, WithinAFrame) {
  expect_cases({
      {"equal priorities run by ascending id, not by creation",
       // B's record is freed and D takes it, so D runs before the older C.
       with_walker(R"(
process main
    %init|%set priority 10|%say '/'
    push 'A'|call_process walker|pop
    push g_b|push 'B'|call_process walker|store_pop
    push 'C'|call_process walker|pop
    push_global g_b|push 0|call_builtin_drop signal
    frame|%say '/'
    push 'D'|call_process walker|pop
    frame|%say '/'
    frame|%say '/'
    %show
end
)"),
       "/ABC/DAC/ADC/\n"},
      {"higher priority first, the lowest id among equals",
       with_walker(R"(
process main
    %init|%set priority -10
    push 'A'|call_process walker|pop
    push g_b|push 'B'|call_process walker|store_pop
    push g_c|push 'C'|call_process walker|store_pop
    push g_d|push 'D'|call_process walker|store_pop
    push_global g_b|add_const priority|push 5|store_pop
    push_global g_c|add_const priority|push -3|store_pop
    push_global g_d|add_const priority|push 5|store_pop
    %say '/'|frame
    %say '/'|frame
    %show
end
)"),
       "ABCD/BDAC/BDAC\n"},
      {"the lowest priority of all is never chosen",
       with_walker(R"(
process main
    %init
    push g_a|push 'Z'|call_process walker|store_pop
    push g_b|push 'Y'|call_process walker|store_pop
    push_global g_a|add_const priority|push -2147483648|store_pop
    push_global g_b|add_const priority|push -2147483647|store_pop
    frame|%say '/'
    frame|%say '/'
    frame|%say '/'
    %show
end
)"),
       "ZY/Y/Y/\n"},
      {"a new process runs inside its creator and is then done for the frame",
       // H has the higher priority, yet it does not run again in frame 1.
       with_walker(R"(
process main
    %init|%say '<'
    push g_a|push 'H'|call_process walker|store_pop
    push_global g_a|add_const priority|push 50|store_pop
    %say '>'|frame
    %say '/'|frame
    %show
end
)"),
       "<H>H/H\n"},
      {"a process created by a new process runs inside both",
       R"(
process main
    %init|%say '<'|call_process outer|pop|%say '>'|frame
    %say '/'|frame
    %show
end
process outer
    %say '('|call_process inner|pop|%say ')'
@again: %say 'o'|frame|jump @again
end
process inner
@again: %say 'i'|frame|jump @again
end
)",
       "<(i)o>/oi\n"},
      {"a process woken during the frame runs later in that frame",
       R"(
process main
    %init|%set priority 10|%say '<'
    push g_a|call_process sleeper|store_pop
    %say '>'|frame
    %say '/'|frame
    %say '/'|push_global g_a|push 1|call_builtin_drop signal|%say 'w'|frame
    %say '/'|frame
    %say '/'|%show
end
process sleeper
@again: %say 's'|push_id|push 2|call_builtin_drop signal|frame|jump @again
end
)",
       "<s>//ws//\n"},
      {"a process woken after it ran does not run again in that frame",
       with_walker(R"(
process main
    %init|%set priority -10
    push g_a|push 'A'|call_process walker|store_pop
    %say '/'|frame
    push_global g_a|push 2|call_builtin_drop signal
    push_global g_a|push 1|call_builtin_drop signal
    %say '/'|frame
    %say '/'|%show
end
)"),
       "A/A/A/\n"},
  });
}

// A process that runs with FRAME(pct), printing 'a' each time, under a main
// process that runs first in every frame and prints '/' there.
std::string stepper_program(int pct) {
  std::string body = ".local pct\nprocess main\n    %init|%set priority 10\n    push " +
                     std::to_string(pct) + "|call_process stepper|pop\n";
  for (int i = 0; i < 6; i++) body += "    frame|%say '/'\n";
  return body + R"(    %show
end
process stepper(pct)
@again: %say 'a'|push_local pct|frame_fraction|jump @again
end
)";
}

TEST(ProcessOrder, FramePercentages) {
  struct Row {
    int pct;
    const char* trace;  // frames 1..6, each after the first opened by '/'
  };
  const Row rows[] = {
      {100, "a/a/a/a/a/a/"},            // an ordinary FRAME
      {50, "aa/aa/aa/aa/aa/aa/"},       // twice in every frame
      {25, "aaaa/aaaa/aaaa/aaaa/aaaa/aaaa/"},
      {75, "aa/a/a/aa/a/a/"},           // 75, 150, 125, 100: the carry decides
      {200, "a//a//a//"},               // skips every other frame
      {300, "a///a///"},                // runs, then sits out two frames
      {150, "a/a//a/a//"},
  };
  for (const Row& r : rows) {
    std::string name = "FRAME(" + std::to_string(r.pct) + ")";
    expect_case({name.c_str(), stepper_program(r.pct), std::string(r.trace) + "\n"});
  }
}

TEST(ProcessCreation, TheCallsResult) {
  expect_case({"ids of new processes, a returned value, the id of one that ended",
               std::string(R"(
process main
    %init
    %id push_id
    %id call_process idler
    %id call_process idler
    %num call_process giver
    %id call_process quitter
    %id call_process idler
    %show
end
process giver
    push 42|return_value
end
process quitter
end
)") + kIdler,
               "p1 p2 p3 42 p4 p4 \n"});
}

TEST(ProcessCreation, RecordsAreReusedFromTheFirstFree) {
  expect_case({"freed records are taken lowest first, then the range grows",
               std::string(R"(
process main
    %init
    call_process idler|pop
    push g_b|call_process idler|store_pop
    push g_c|call_process idler|store_pop
    call_process idler|pop
    push_global g_c|push 0|call_builtin_drop signal
    push_global g_b|push 0|call_builtin_drop signal
    frame
    %id call_process idler
    %id call_process idler
    %id call_process idler
    %show
end
)") + kIdler,
               "p3 p4 p6 \n"});
}

TEST(ProcessCreation, CallTrustsTheProcessCountWhereCloneLooks) {
  // A signal code of -1 frees a record without removing the process, so the
  // count still says every record is in use: a call takes the next record,
  // a clone finds the free one.
  expect_case({"call lands past id_end, clone on the free record", std::string(R"(
process main
    %init
    push g_a|call_process idler|store_pop
    call_process idler|pop
    push_global g_a|push -1|call_builtin_drop signal
    %id call_process idler
    clone @creator
    %id push_id
@wait: frame|jump @wait
@creator:
    frame
    %show
end
)") + kIdler,
               "p4 p2 \n"});
}

// The layout of records follows the header: the root sits at data_end made
// odd, records are private + public words long made even.
TEST(ProcessCreation, IdsFollowTheHeaderLayout) {
  struct Variant {
    int pad_globals, locals, privates;
  };
  const Variant variants[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 3}, {2, 2, 1}, {1, 0, 2}};
  bool saw_odd_end = false, saw_even_end = false, saw_odd_len = false, saw_even_len = false;
  for (const Variant& v : variants) {
    std::string body;
    for (int i = 0; i < v.pad_globals; i++) body += ".global pad" + std::to_string(i) + "\n";
    for (int i = 0; i < v.locals; i++) body += ".local extra" + std::to_string(i) + "\n";
    body += R"(
process main
    %init
    %num push_local parent
    %num push_id
    %num call_process idler
    %num call_process idler
    %num call_process idler
    %show
end
process idler
)";
    for (int i = 0; i < v.privates; i++) body += "    private q" + std::to_string(i) + "\n";
    body += "@again: frame|jump @again\nend\n";
    std::vector<uint8_t> image = qortest::assemble_or_fail(program(body));
    ASSERT_FALSE(image.empty());
    auto header = [&](int i) {
      return int64_t(qor::image::get_u32le(image.data() + qor::image::kStub6A + 4 * i));
    };
    int64_t data_end = header(8), len = header(5) + header(6);
    (data_end & 1 ? saw_odd_end : saw_even_end) = true;
    (len & 1 ? saw_odd_len : saw_even_len) = true;
    int64_t root = data_end | 1;
    len += len & 1;
    std::string want;
    for (int k = 0; k < 5; k++) want += std::to_string(root + k * len) + " ";
    for (const char* dispatch : {"goto", "switch"}) {
      SCOPED_TRACE(std::string(dispatch) + " pads " + std::to_string(v.pad_globals) + " locals " +
                   std::to_string(v.locals) + " privates " + std::to_string(v.privates));
      Outcome o = run_image(image, dispatch);
      EXPECT_EQ(o.output, want + "\n");
      EXPECT_EQ(o.status, 0);
    }
  }
  // The variants cover both roundings.
  EXPECT_TRUE(saw_odd_end && saw_even_end && saw_odd_len && saw_even_len);
}

}  // namespace

// With room for three processes besides the root: main and two more.
std::string small_area(const std::string& body) {
  return ".max_processes 3\nprocess main\n    %init\n    call_process idler|pop\n" + body +
         "    %say 'k'|%show\nend\n" + kIdler;
}

TEST(ProcessCreation, TooManyProcessesIsFatal) {
  const char* too_many = "Error: Too many process!";
  expect_cases({
      {"the records reserved are enough", small_area("    call_process idler|pop\n"), "k\n"},
      {"one more is too many", small_area("    call_process idler|pop|call_process idler|pop\n"),
       too_many, 26},
      {"a freed record is taken again", small_area(R"(
    push g_a|call_process idler|store_pop
    push_global g_a|push 0|call_builtin_drop signal
    frame
    call_process idler|pop
)"),
       "k\n"},
      {"a clone beyond the area", small_area(R"(
    call_process idler|pop
    clone @creator
@creator:
)"),
       too_many, 26},
  });
}

// Main fills its stack with n values, then creates a process.
std::string deep_stack(int n) {
  return "process main\n    %init\n    push g_a|push " + std::to_string(n) + R"(|store_pop
@fill: push 7|push g_a|pre_dec|push 0|gt|jump_false @full
    jump @fill
@full:
    call_process idler|pop
    %say 'k'|%show
end
)" + kIdler;
}

TEST(ProcessCreation, StackDepthIsCheckedAtCreation) {
  expect_cases({
      {"2048 values", deep_stack(2048), "k\n"},
      {"2049 values", deep_stack(2049), "Error: Stack overflow!", 26},
  });
}
