// Instruction tests: each case is a few instructions pasted into a small
// program whose main process stores the value they leave into `result`, then
// checks that they left exactly that one value (a sentinel pushed before them
// must be on top again). Every case runs under every dispatch loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "runtime/interpreter.h"

namespace interp_ops {

// A program this small gets the loader's smallest program part.
constexpr int32_t kImemMax = 524288;
constexpr int32_t kMemWords = kImemMax + 5390;

// Globals every program declares first, so their words are known.
constexpr int32_t kResult = 1597;
constexpr int32_t kV = 1598;
constexpr int32_t kFaultAt = 1600;

// What a case must leave on top: a number, or the text of the string whose
// word index it left.
struct Expect {
  std::optional<int32_t> value;
  std::optional<std::string> text;
  Expect(int32_t v) : value(v) {}
  Expect(const char* t) : text(t) {}
  Expect(std::string t) : text(std::move(t)) {}
};

struct Case {
  std::string name;
  std::string code;   // pasted into the main process
  Expect want;
  std::optional<int32_t> v = std::nullopt;  // the global v afterwards
  std::string child = {};  // code placed after main (label `child`)
};

enum class Fault { data, stack_overflow, stack_underflow, code_address, not_available };

struct FaultCase {
  std::string name;
  std::string code;    // the faulting instruction carries the label `bad`
  Fault kind;
  int64_t reached = 0;        // code_address: where execution went
  std::string child = {};
  std::string builtin = {};   // not_available: "NAME (N)" or the instruction's text
};

// The family's own declarations (globals, strings, constants) are given as
// `decls`; the case's instructions fill the program's main process.
std::string program(const std::string& decls, const std::string& code, const std::string& child,
                    bool faulting);

// Runs the case under the switch loop, or under both the plain computed-goto
// loop and the decoded loop, and checks what it left, or how it failed.
void check(const std::string& decls, const Case& c, bool switch_dispatch);
void check(const std::string& decls, const FaultCase& c, bool switch_dispatch);
void check_under(const std::string& decls, const Case& c, qor::Dispatch dispatch);
void check_under(const std::string& decls, const FaultCase& c, qor::Dispatch dispatch);

// A case whose instructions run in a child process started with one
// parameter; `body` runs after `params 1` and ends with the value to return.
Case param_case(std::string name, std::string param, std::string body, Expect want,
                std::optional<int32_t> v = std::nullopt);
FaultCase param_fault(std::string name, std::string param, std::string body, Fault kind);

// Failure reports name the case rather than dump its bytes.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Test names: the case's name and the loop.
template <typename T>
std::string case_name(const testing::TestParamInfo<std::tuple<T, bool>>& info) {
  return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_switch" : "_goto");
}

}  // namespace interp_ops

// Declares a parameterised test over a table of cases (interp_ops::Case or
// interp_ops::FaultCase), each run under both loops.
#define INTERP_TABLE(Suite, CaseType, table, decls)                                         \
  class Suite : public testing::TestWithParam<std::tuple<interp_ops::CaseType, bool>> {};   \
  TEST_P(Suite, Runs) {                                                                     \
    interp_ops::check(decls, std::get<0>(GetParam()), std::get<1>(GetParam()));             \
  }                                                                                         \
  INSTANTIATE_TEST_SUITE_P(Ops, Suite,                                                      \
                           testing::Combine(testing::ValuesIn(table), testing::Bool()),     \
                           interp_ops::case_name<interp_ops::CaseType>)
#define INTERP_CASES(Suite, table, decls) INTERP_TABLE(Suite, Case, table, decls)
#define INTERP_FAULTS(Suite, table, decls) INTERP_TABLE(Suite, FaultCase, table, decls)
