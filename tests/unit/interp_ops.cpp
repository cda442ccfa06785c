/*
 * Builds each instruction case into a full program, runs it under the chosen dispatch loops and
 * checks what it left or how it failed. check picks the loops; check_under builds the source with
 * program, runs it through run_source and then reads fixed globals back from the data area. The
 * globals result, v, w and fault_at are declared first in that order, so they land on the word
 * numbers kResult, kV and kFaultAt. For fault cases, fault_at holds the address of the label
 * `bad`, and every expected error message is built from that value.
 */
#include "interp_ops.h"

#include <regex>
#include <vector>

#include "core/data_area.h"
#include "vm_harness.h"

namespace interp_ops {

namespace {

// Constants every case may use.
std::string constants() {
  // With kMemWords = 524288 + 5390 = 529678, LAST is 529677 and MEM_BYTES is 2118712, four bytes
  // per word.
  return ".equ IMEM_MAX " + std::to_string(kImemMax) + "\n" +  //
         ".equ MEM_WORDS " + std::to_string(kMemWords) + "\n" +  //
         ".equ LAST " + std::to_string(kMemWords - 1) + "\n" +   //
         ".equ MEM_BYTES " + std::to_string(4 * kMemWords) + "\n" +  //
         ".equ INT_MIN -2147483648\n"
         ".equ INT_MAX 2147483647\n";
}

// Pushed before the case's code and compared again after `result` is stored. If the case left more
// or fewer than one value, eq fails and main exits through `unbalanced`.
const char* const kSentinel = "0x5EA1";

// The loops a case runs under: the switch; or the plain computed-goto loop
// and the decoded loop, which must give exactly its results.
std::vector<qor::Dispatch> loops(bool switch_dispatch) {
  // The switch loop runs alone. Otherwise each case runs under both the goto and the decoded loop,
  // so the Bool parameter covers all three loops.
  if (switch_dispatch) return {qor::Dispatch::switch_loop};
  return {qor::Dispatch::computed_goto, qor::Dispatch::decoded};
}

std::string loop_name(qor::Dispatch d) {
  return d == qor::Dispatch::switch_loop ? "switch" : d == qor::Dispatch::decoded ? "decoded" : "goto";
}

// Cases write their instructions on one line, separated by " | ".
std::string lines(std::string code) {
  // The search resumes at `at` after each replacement. The inserted text holds no " | ", so
  // nothing is skipped or matched twice: "push 1 | add" becomes "    push 1\n    add\n".
  for (size_t at = code.find(" | "); at != std::string::npos; at = code.find(" | ", at))
    code.replace(at, 3, "\n    ");
  return "    " + code + "\n";
}

void run_source(const std::string& src, qor::Dispatch dispatch, qortest::VmRun* run) {
  *run = qortest::run_program_under(dispatch, src);
  // An ASSERT in a void helper only returns from the helper, which is why every caller wraps it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(run->assembled) << run->asm_error << "\n" << src;
  ASSERT_TRUE(run->loaded);
  // Addresses such as IMEM_MAX and kMemWords hold only while the loader keeps choosing this
  // program size.
  ASSERT_EQ(qor::imem_max, kImemMax) << "the constants of the cases assume this size";
}

}  // namespace

std::string program(const std::string& decls, const std::string& code, const std::string& child,
                    bool faulting) {
  std::string p = ".global result, v, w, fault_at = ";
  // Outside fault cases, no label `bad` need exist, so fault_at starts at 0.
  p += faulting ? "bad\n" : "0\n";
  p += constants() + decls + "\n";
  p += "process main\n    push " + std::string(kSentinel) + "\n    push result\n";
  p += lines(code);
  p += "    store_pop\n    push " + std::string(kSentinel) +
       "\n    eq\n    jump_false unbalanced\n"
       "    push \"ok\"\n    push 0\n    call_builtin exit\n"
       "unbalanced:\n"
       "    push \"unbalanced stack\"\n    push 1\n    call_builtin exit\n"
       "end\n";
  // Placed after main's `end`, so the child code runs only when a case calls it.
  p += lines(child);
  return p;
}

void check(const std::string& decls, const Case& c, bool switch_dispatch) {
  for (qor::Dispatch d : loops(switch_dispatch)) ASSERT_NO_FATAL_FAILURE(check_under(decls, c, d));
}

void check(const std::string& decls, const FaultCase& c, bool switch_dispatch) {
  for (qor::Dispatch d : loops(switch_dispatch)) ASSERT_NO_FATAL_FAILURE(check_under(decls, c, d));
}

void check_under(const std::string& decls, const Case& c, qor::Dispatch dispatch) {
  SCOPED_TRACE(c.name + " under the " + loop_name(dispatch) + " loop");
  qortest::VmRun run;
  ASSERT_NO_FATAL_FAILURE(run_source(program(decls, c.code, c.child, false), dispatch, &run));
  ASSERT_EQ(run.output, "ok\n");
  ASSERT_EQ(run.status, 0);
  // Only the parts of Expect that are set are checked. A text expectation treats `result` as the
  // word index of a string.
  if (c.want.value) {
    EXPECT_EQ(qortest::word(kResult), *c.want.value);
  }
  if (c.want.text) {
    EXPECT_EQ(qortest::string_at(qortest::word(kResult)), *c.want.text);
  }
  if (c.v) {
    EXPECT_EQ(qortest::word(kV), *c.v) << "v afterwards";
  }
}

void check_under(const std::string& decls, const FaultCase& c, qor::Dispatch dispatch) {
  SCOPED_TRACE(c.name + " under the " + loop_name(dispatch) + " loop");
  qortest::VmRun run;
  ASSERT_NO_FATAL_FAILURE(run_source(program(decls, c.code, c.child, true), dispatch, &run));
  // Every fault kind ends the run with status 26. The message then pins down which fault it was.
  EXPECT_EQ(run.status, 26) << run.output;
  const std::string at = std::to_string(qortest::word(kFaultAt));
  switch (c.kind) {
    case Fault::data: {
      std::smatch m;
      // Any reported address is accepted as long as it lies outside 0 to kMemWords - 1.
      std::regex re("Error: the instruction at " + at +
                    " accessed (-?[0-9]+), outside the data area\n");
      ASSERT_TRUE(std::regex_match(run.output, m, re)) << run.output;
      int64_t a = std::stoll(m[1].str());
      EXPECT_TRUE(a < 0 || a >= kMemWords) << "reported address " << a << " is inside";
      break;
    }
    case Fault::stack_overflow:
      EXPECT_EQ(run.output, "Error: the instruction at " + at + " overflowed the evaluation stack\n");
      break;
    case Fault::stack_underflow:
      EXPECT_EQ(run.output,
                "Error: the instruction at " + at + " underflowed the evaluation stack\n");
      break;
    case Fault::code_address:
      EXPECT_EQ(run.output, "Error: execution reached " + std::to_string(c.reached) +
                                ", outside the data area, after the instruction at " + at + "\n");
      break;
    case Fault::not_available:
      EXPECT_EQ(run.output, "Error: " + c.builtin +
                                " is not available in this version of Qorlune (instruction at " +
                                at + ")\n");
      break;
  }
}

Case param_case(std::string name, std::string param, std::string body, Expect want,
                std::optional<int32_t> v) {
  // Main pushes the parameter and starts `child`, which takes it with `params 1`, runs body and
  // returns its top value. That returned value is the one main stores into `result`.
  return Case{std::move(name), "push " + param + " | call_process child", std::move(want), v,
              "child: params 1 | " + body + " | return_value"};
}

FaultCase param_fault(std::string name, std::string param, std::string body, Fault kind) {
  return FaultCase{std::move(name), "push " + param + " | call_process child", kind, 0,
                   "child: params 1 | " + body + " | return_value"};
}

}  // namespace interp_ops
