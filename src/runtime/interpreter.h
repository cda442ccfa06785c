// The bytecode interpreter `nucleo_exec` and its state.
//
// Glossary:
//   pila   evaluation stack (2624 words); sp indexes its top, 0 = empty
//   ip     word index of the next instruction word in `mem`
//   id     the process whose code is executing
//   ide    the process the scheduler started (it may have called others)
#pragma once

#include <cstdint>

#include "core/data_area.h"

namespace qor {

constexpr int32_t kPilaWords = 2624;
// A process may be created only while at most this many stack words are in use.
constexpr int32_t kPilaCreateLimit = 2048;
// Words readable below pila[0] so that instructions can read their operands
// before the stack check of the same instruction runs.
constexpr int32_t kPilaGuard = 16;

extern int32_t* const pila;
extern int32_t sp, ip, ide;  // id, the running process, is with the data area

// Runs process `id` from `ip` until it yields, ends, or returns to a caller
// that is not a process.
void nucleo_exec();

// The plain dispatch loops are always built: computed goto and a portable
// switch. The decoded loop (the default) runs pre-decoded, fused
// instructions and gives exactly their results; without computed goto it is
// the computed-goto loop's fallback, the switch.
void nucleo_exec_goto();
void nucleo_exec_switch();
void nucleo_exec_decoded();
// `unchecked` exists only in builds made with QORLUNE_MEASURE_CHECKS (for the
// benchmark that measures the cost of the memory checks); elsewhere it is
// the checked computed-goto loop.
enum class Dispatch { decoded, computed_goto, switch_loop, unchecked };
void nucleo_exec_unchecked();
void set_dispatch(Dispatch d);

// Optional bound on executed instructions (0 = none), for fuzzing; when it
// runs out the run ends as if the last process ended.
extern uint64_t instruction_budget;

void interpreter_reset();

}  // namespace qor
