// Run-time errors (`e`, numbers 100..200, which a game may ignore), fatal
// errors (`exer`, 1..3), and the faults raised when bytecode or a built-in
// reaches outside the data area or the evaluation stack.
//
// Glossary:
//   v_function     number of the built-in being executed; -1 while the mouse
//                  pointer is drawn (errors are then not reported)
//   omitidos       error numbers the game asked to ignore (`nomitidos` of them)
//   ignore_errors  1 when the image's option bit 9 asked to ignore every error
#pragma once

#include <cstdint>
#include <string>

#include "core/builtin_registry.h"

namespace qor {

extern int32_t v_function;
extern int32_t ignore_errors;
extern int32_t omitidos[127];
extern int32_t nomitidos;

// Address of the instruction being executed, for fault reports.
extern int32_t fault_ip;

// The file the running built-in last looked up (as the game named it): a
// run-time error names it on standard error. The dispatcher clears it before
// each built-in.
extern std::string error_file;

void e(int n);
[[noreturn]] void exer(int n);

// Faults: a clear message naming the instruction, then the error ending.
[[noreturn]] void fault_data_access(int64_t address);
[[noreturn]] void fault_stack(bool overflow);
[[noreturn]] void fault_code_address(int64_t address);
[[noreturn]] void fault_process_links();
// A built-in or instruction that this version does not provide yet.
[[noreturn]] void not_available(const char* what);

// Built-in 139.
int32_t bi_ignore_error(int32_t* a);

void errors_reset();

extern const BuiltinRows error_builtins;

}  // namespace qor
