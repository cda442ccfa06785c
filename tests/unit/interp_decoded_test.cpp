// The decoded loop against the plain one: programs that rewrite their own
// code, jumps into the middle of fused sequences, faults inside them, and
// random programs made of the sequences the decoded loop fuses, each run
// under both loops with everything they leave compared: status, output, the
// program's part of the data area and the evaluation stack.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "runtime/interpreter.h"
#include "vm_harness.h"

namespace {

struct Outcome {
  int status = -1;
  std::string output;
  std::vector<int32_t> words;  // 0 .. data_end
  std::vector<int32_t> stack;
};

Outcome run_under(qor::Dispatch d, const std::string& src) {
  qortest::VmRun run = qortest::run_program_under(d, src);
  EXPECT_TRUE(run.assembled) << run.asm_error << "\n" << src;
  Outcome o;
  o.status = run.status;
  o.output = run.output;
  if (!qor::mem) return o;
  o.words.assign(qor::mem, qor::mem + qor::mem[qor::w::data_end]);
  o.stack.assign(qor::pila, qor::pila + qor::kPilaWords);
  return o;
}

// Runs `src` under both loops; they must agree in everything.
Outcome both_loops(const std::string& src) {
  const Outcome plain = run_under(qor::Dispatch::computed_goto, src);
  const Outcome decoded = run_under(qor::Dispatch::decoded, src);
  EXPECT_EQ(decoded.status, plain.status) << src;
  EXPECT_EQ(decoded.output, plain.output) << src;
  EXPECT_TRUE(decoded.words == plain.words) << "data area differs\n" << src;
  EXPECT_TRUE(decoded.stack == plain.stack) << "stack differs\n" << src;
  return plain;
}

constexpr int32_t kFirstGlobal = 1597;

struct Program {
  const char* name;
  const char* source;
  int status;
  std::vector<int32_t> globals;  // from word 1597 on
};

const Program kPrograms[] = {
    // The bound of a fused compare-and-branch is rewritten while the loop runs.
    {"a loop's bound rewritten in the loop", R"(
.global i
process main
loop:
    push_global i
bound:
    push 10
    lt
    jump_false done
    push i
    post_inc
    pop
    push_global i
    push 3
    eq
    jump_false loop
    push bound+1
    push 5
    store_pop
    jump loop
done:
    push "done"
    push 0
    call_builtin exit
end
)",
     0,
     {5}},
    // The operation of a fused push-add-store becomes a subtraction.
    {"an add rewritten into a sub", R"(
.global acc, k
process main
again:
    push acc
    push_global acc
    push 7
op: add
    store_pop
    push k
    post_inc
    pop
    push_global k
    push 1
    eq
    jump_false skip
    push op
    push 13
    store_pop
skip:
    push_global k
    push 3
    lt
    jump_false out
    jump again
out:
    push "done"
    push 0
    call_builtin exit
end
)",
     0,
     {-7, 3}},
    // A jump lands on the constant of a fused compare-and-branch.
    {"a jump into the middle of a fused sequence", R"(
.global i, n
process main
    push_global i
    jump middle
top:
    push_global i
middle:
    push 4
    lt
    jump_false done
    push i
    push_global i
    push 1
    add
    store_pop
    push n
    pre_inc
    pop
    jump top
done:
    push "done"
    push 0
    call_builtin exit
end
)",
     0,
     {4, 4}},
    // A fused increment whose store turns the pop after it into end_process.
    {"an increment that rewrites the instruction after it", R"(
process main
    push p
    pre_dec
p:  pop
    push "not ended"
    push 0
    call_builtin exit
end
)",
     26,
     {}},
    // Increments that rewrite the jump after them: the first moves its target
    // two words on (past `push 100`), the second moves it back by two.
    {"a loop's step that rewrites the jump after it", R"(
.global n, hits
process main
again:
    push n
    push_global n
    push 2
    add
    store_pop
    push j+1
    push_global j+1
    push 2
    add
    store_pop
j:  jump target
target:
    push 100
    push hits
    pre_inc
    pop
    push_global n
    push 6
    lt
    jump_false done
    push j+1
    pre_dec
    pop
    push j+1
    pre_dec
    pop
    jump again
done:
    push "done"
    push 0
    call_builtin exit
end
)",
     0,
     {6, 3}},
    // The data a sequence reads is its own code.
    {"code read as data", R"(
.global sum
process main
here:
    push sum
    push_global here
    push_global here+1
    add
    store_pop
    push "done"
    push 0
    call_builtin exit
end
)",
     0,
     {1 + 1597}},
};

TEST(DecodedLoop, SelfModifyingProgramsRunAsInThePlainLoop) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Outcome o = both_loops(p.source);
    EXPECT_EQ(o.status, p.status) << o.output;
    for (size_t k = 0; k < p.globals.size(); k++)
      EXPECT_EQ(o.words.size() > kFirstGlobal + k ? o.words[kFirstGlobal + k] : -999, p.globals[k])
          << "global " << k;
  }
}

// Faults inside fused sequences: the instruction named and the state left are
// those of the plain loop.
TEST(DecodedLoop, FaultsInsideFusedSequences) {
  struct Case {
    const char* name;
    int depth;  // words pushed first
    const char* tail;
  };
  const Case cases[] = {
      {"push-add-store at the top of the stack", 2621, "push g | push_global g | push 1 | add | store_pop"},
      {"compare-and-branch at the top", 2622, "push_global g | push 1 | lt | jump_false out"},
      {"push and operate at the top", 2623, "push 3 | add"},
      {"two globals at the top", 2622, "push_global g | push_global g | mul"},
      {"increment at the top", 2623, "push g | post_inc | pop"},
      {"a global outside the data area", 3, "push_global 99999999 | push 1 | lt | jump_false out"},
      {"a store outside the data area", 3, "push 99999999 | push_global 99999999 | push 1 | add | store_pop"},
      {"an increment outside the data area", 3, "push -5 | pre_dec | pop"},
      {"an operation on an empty stack", 0, "add"},
      {"a compare on one word", 1, "lt | jump_false out"},
      {"a branch on an empty stack", 0, "jump_false out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = ".global g\nprocess main\n";
    for (int k = 0; k < c.depth; k++) src += "    push 1\n";
    std::string tail = c.tail;
    for (size_t at = tail.find(" | "); at != std::string::npos; at = tail.find(" | ", at))
      tail.replace(at, 3, "\n    ");
    src += "    " + tail + "\nout:\n    push \"no fault\"\n    push 0\n    call_builtin exit\nend\n";
    const Outcome o = both_loops(src);
    EXPECT_EQ(o.status, 26) << o.output;
    EXPECT_NE(o.output.find("Error: the instruction at"), std::string::npos) << o.output;
  }
}

// Random programs of the fused shapes and their parts, with forward jumps
// only (so every one ends), stores into globals and into the code ahead, and
// instructions run the plain way in between.
std::string random_program(std::mt19937& rng) {
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  const char* const binops[] = {"add", "sub", "mul", "quot", "mod", "and", "or", "xor",
                                "shift_left", "shift_right", "eq", "ne", "lt", "gt", "le", "ge"};
  const char* const compares[] = {"eq", "ne", "lt", "gt", "le", "ge"};
  const char* const steps[] = {"pre_inc", "post_inc", "pre_dec", "post_dec"};
  const int fragments = 10 + pick(40);
  auto global = [&] { return "g" + std::to_string(pick(4)); };
  auto constant = [&] { return std::to_string(pick(9) - 3); };
  auto ahead = [&](int i) { return "L" + std::to_string(i + 1 + pick(3)); };
  std::string s = ".global g0 = 5, g1 = -3, g2 = 100, g3\nprocess main\n    push 1\n    push 2\n";
  for (int i = 0; i < fragments; i++) {
    s += "L" + std::to_string(i) + ":\n";
    std::string f;
    switch (pick(17)) {
      case 0: f = "push " + constant(); break;
      case 1: f = "push_global " + global(); break;
      case 2: f = std::string(binops[pick(16)]); break;
      case 3: f = "push " + constant() + " | " + binops[pick(16)]; break;
      case 4: f = "push_global " + global() + " | " + binops[pick(16)]; break;
      case 5: f = "push_global " + global() + " | push_global " + global() + " | " + binops[pick(16)]; break;
      case 6: {
        const std::string g = global();
        f = "push " + g + " | push_global " + g + " | push " + constant() + " | " + (pick(2) ? "add" : "sub") +
            " | store_pop";
        if (pick(2)) f += " | jump " + ahead(i);
        break;
      }
      case 7:
        f = "push " + global() + " | " + steps[pick(4)] + " | pop";
        if (pick(2)) f += " | jump " + ahead(i);
        break;
      case 8:
        f = "push_global " + global() + " | push " + constant() + " | " + compares[pick(6)] +
            " | jump_false " + ahead(i);
        break;
      case 9: f = std::string(compares[pick(6)]) + " | jump_false " + ahead(i); break;
      case 10: f = "push " + global() + " | push " + constant() + " | " + (pick(2) ? "store_pop" : "store"); break;
      case 11: f = pick(2) ? "pop" : "jump_false " + ahead(i); break;
      // Rewrites the constant or the operation of an instruction ahead
      // before it is first reached.
      case 12: {
        const std::string p = "P" + std::to_string(i);
        f = "push " + p + "+1 | push " + constant() + " | store_pop | push_global " + global() + " | " + p +
            ": push " + constant() + " | " + binops[pick(16)];
        break;
      }
      case 13: {
        const std::string p = "P" + std::to_string(i);
        f = "push " + p + " | push " + std::to_string(12 + pick(5)) + " | store_pop | push_global " +
            global() + " | push " + constant() + " | " + p + ": add";
        break;
      }
      // Instructions the decoded loop leaves to the plain way, changing or
      // pushing the top between fused ones, and loads through the top.
      case 14: f = pick(2) ? "neg" : "not"; break;
      case 15: f = pick(2) ? "push_id | pop" : "push " + global() + " | load"; break;
      default: f = "push_global " + global() + " | add_const " + constant() + " | pop"; break;
    }
    for (size_t at = f.find(" | "); at != std::string::npos; at = f.find(" | ", at)) f.replace(at, 3, "\n    ");
    s += "    " + f + "\n";
  }
  for (int i = fragments; i <= fragments + 3; i++) s += "L" + std::to_string(i) + ":\n";
  s += "    push \"end\"\n    push 0\n    call_builtin exit\nend\n";
  return s;
}

TEST(DecodedLoop, RandomProgramsGiveThePlainLoopsResults) {
  std::mt19937 rng(20261213);
  for (int n = 0; n < 300; n++) {
    SCOPED_TRACE(n);
    both_loops(random_program(rng));
    if (testing::Test::HasFailure()) break;
  }
}

}  // namespace
