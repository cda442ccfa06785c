// Programs that call the file and memory built-ins from their main process,
// run in-process in a scratch directory; results land in globals r0..r15 and
// the arrays buf and buf2, read back after the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "vm_harness.h"

namespace qortest {

// Word indexes the assembler gives the globals below (declared first, in order).
constexpr int32_t kR0 = 1597;
constexpr int32_t kBuf = kR0 + 16;
constexpr int32_t kBufWords = 64;
constexpr int32_t kBuf2 = kBuf + kBufWords;

// "push ARG" for each argument ("push_global NAME" for "*NAME"), the call, and the result stored in global
// `into` ("" drops it).
inline std::string call(const std::string& into, const std::string& fn,
                        std::initializer_list<std::string> args) {
  std::string s;
  if (!into.empty()) s += "    push " + into + "\n";
  for (const std::string& a : args)
    s += a[0] == '*' ? "    push_global " + a.substr(1) + "\n" : "    push " + a + "\n";
  if (into.empty()) return s + "    call_builtin_drop " + fn + "\n";
  return s + "    call_builtin " + fn + "\n    store_pop\n";
}

// Sets a word.
inline std::string set(const std::string& at, int64_t value) {
  return "    push " + at + "\n    push " + std::to_string(value) + "\n    store_pop\n";
}

// The error numbers the game ignores, so that results after them can be seen.
inline std::string ignoring(std::initializer_list<int> errors) {
  std::string s;
  for (int n : errors) s += call("", "ignore_error", {std::to_string(n)});
  return s;
}

// Runs `body`; `header` adds directives. buf is filled with 0x5A bytes first.
inline VmRun run_body(const std::string& body, const std::string& header = "") {
  std::string src = ".global r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15\n";
  src += ".array buf " + std::to_string(kBufWords) + " = ";
  for (int k = 0; k < kBufWords; k++) src += std::string(k ? ", " : "") + "0x5A5A5A5A";
  src += "\n.array buf2 " + std::to_string(kBufWords) + "\n" + header + "process main\n" + body + "end\n";
  return run_program(src);
}

inline int32_t r(int k) { return word(kR0 + k); }

// The bytes of words [w, w + n).
inline std::vector<uint8_t> bytes_at(int32_t w, int32_t n) {
  std::vector<uint8_t> out;
  for (int32_t k = 0; k < n; k++) {
    uint32_t v = uint32_t(word(w + k));
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
  }
  return out;
}

inline std::vector<uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The error a run ended with ("Error N (...)"), 0 for none.
inline int error_of(const VmRun& run) {
  size_t at = run.output.find("Error ");
  return at == std::string::npos ? 0 : std::atoi(run.output.c_str() + at + 6);
}

}  // namespace qortest
