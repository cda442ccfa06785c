#include "interp_ops.h"

#include <regex>

#include "core/data_area.h"
#include "vm_harness.h"

namespace interp_ops {

namespace {

// Constants every case may use.
std::string constants() {
  return ".equ IMEM_MAX " + std::to_string(kImemMax) + "\n" +  //
         ".equ MEM_WORDS " + std::to_string(kMemWords) + "\n" +  //
         ".equ LAST " + std::to_string(kMemWords - 1) + "\n" +   //
         ".equ MEM_BYTES " + std::to_string(4 * kMemWords) + "\n" +  //
         ".equ INT_MIN -2147483648\n"
         ".equ INT_MAX 2147483647\n";
}

const char* const kSentinel = "0x5EA1";

std::string loop_name(bool switch_dispatch) { return switch_dispatch ? "switch" : "goto"; }

// Cases write their instructions on one line, separated by " | ".
std::string lines(std::string code) {
  for (size_t at = code.find(" | "); at != std::string::npos; at = code.find(" | ", at))
    code.replace(at, 3, "\n    ");
  return "    " + code + "\n";
}

void run_source(const std::string& src, bool switch_dispatch, qortest::VmRun* run) {
  *run = qortest::run_program(src, 0, {}, switch_dispatch);
  ASSERT_TRUE(run->assembled) << run->asm_error << "\n" << src;
  ASSERT_TRUE(run->loaded);
  ASSERT_EQ(qor::imem_max, kImemMax) << "the constants of the cases assume this size";
}

}  // namespace

std::string program(const std::string& decls, const std::string& code, const std::string& child,
                    bool faulting) {
  std::string p = ".global result, v, w, fault_at = ";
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
  p += lines(child);
  return p;
}

void check(const std::string& decls, const Case& c, bool switch_dispatch) {
  SCOPED_TRACE(c.name + " under the " + loop_name(switch_dispatch) + " loop");
  qortest::VmRun run;
  ASSERT_NO_FATAL_FAILURE(run_source(program(decls, c.code, c.child, false), switch_dispatch, &run));
  ASSERT_EQ(run.output, "ok\n");
  ASSERT_EQ(run.status, 0);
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

void check(const std::string& decls, const FaultCase& c, bool switch_dispatch) {
  SCOPED_TRACE(c.name + " under the " + loop_name(switch_dispatch) + " loop");
  qortest::VmRun run;
  ASSERT_NO_FATAL_FAILURE(run_source(program(decls, c.code, c.child, true), switch_dispatch, &run));
  EXPECT_EQ(run.status, 26) << run.output;
  const std::string at = std::to_string(qortest::word(kFaultAt));
  switch (c.kind) {
    case Fault::data: {
      std::smatch m;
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
  return Case{std::move(name), "push " + param + " | call_process child", std::move(want), v,
              "child: params 1 | " + body + " | return_value"};
}

FaultCase param_fault(std::string name, std::string param, std::string body, Fault kind) {
  return FaultCase{std::move(name), "push " + param + " | call_process child", kind, 0,
                   "child: params 1 | " + body + " | return_value"};
}

}  // namespace interp_ops
