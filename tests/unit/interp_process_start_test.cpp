// The instructions at the start of a process's code: parameters, type and
// private data. Each case's `child` is started by the main process and
// returns the value to check.
#include "interp_ops.h"

namespace {

using interp_ops::Case;
using interp_ops::Fault;
using interp_ops::FaultCase;

// Six private words per record, from offset P0.
const char* const kStartDecls =
    ".header 5 = 6\n"
    ".equ P0 39\n";

// Pushes 10 then 20, so the child's first parameter is 10 and its second 20. That order is why
// take_param_local_in_order expects x - y = 10 - 20 = -10.
const char* const kCallWith2 = "push 10 | push 20 | call_process child";
// Calls with no arguments. It serves children that declare params 0, and children whose params
// count is chosen only to push a parameter read off the stack.
const char* const kCallWith0 = "call_process child";

// Each entry gives a name, the caller's code, the expected value and, last, the child's code. The
// words between private_data and its label are copied in order, and execution resumes at the
// label. A second private_data continues after them, so 44 lands at P0+2 after 11 and 22. In
// set_type_restarts_privates the earlier skip_private 3 does not move the start, and 11 still
// lands at P0.
const Case kStartUp[] = {
    {"params_sets_count", kCallWith2, 2, {},
     "child: params 2 | take_param_local x | take_param_local y | push_local param_count | "
     "return_value"},
    // Two words lie under the parameters (the harness's own), so the first
    // parameter is stack word 3.
    {"params_points_at_first", kCallWith2, 3, {},
     "child: params 2 | push_local param_pointer | take_param_local x | take_param_local y | "
     "return_value"},
    {"take_param_local_in_order", kCallWith2, -10, {},
     "child: params 2 | take_param_local x | take_param_local y | push_local x | push_local y | "
     "sub | return_value"},
    {"take_param_in_order", kCallWith2, -10, 10,
     "child: params 2 | push v | take_param | push w | take_param | push_global v | push_global w | "
     "sub | return_value"},
    {"set_type", kCallWith0, 9, {},
     "child: set_type 9 | params 0 | push_local process_type | return_value"},
    {"set_type_restarts_privates", kCallWith0, 11, {},
     "child: skip_private 3 | set_type 1 | params 0 | private_data a1 | .word 11, 22 | "
     "a1: push_local P0 | return_value"},
    {"private_data_copies_words", kCallWith0, 33, {},
     "child: set_type 1 | params 0 | private_data a1 | .word 11, 22, 33 | "
     "a1: push_local P0+2 | return_value"},
    {"private_data_leaves_publics", kCallWith0, 0, {},
     "child: set_type 1 | params 0 | private_data a1 | .word 11 | "
     "a1: push_local P0-1 | return_value"},
    {"private_data_advances", kCallWith0, 44, {},
     "child: set_type 1 | params 0 | private_data a1 | .word 11, 22 | a1: private_data a2 | "
     ".word 44 | a2: push_local P0+2 | return_value"},
    {"private_data_empty", kCallWith0, 44, {},
     "child: set_type 1 | params 0 | private_data a1 | a1: private_data a2 | .word 44 | "
     "a2: push_local P0 | return_value"},
    {"skip_private_advances", kCallWith0, 55, {},
     "child: set_type 1 | params 0 | skip_private 2 | private_data a1 | .word 55 | "
     "a1: push_local P0+2 | return_value"},
};
// Every case here is assembled with kStartDecls, so P0 is 39 in each child.
INTERP_CASES(ProcessStart, kStartUp, kStartDecls);

// Each entry adds the expected fault kind and a value, which is -5 where the fault names that code
// address. The instruction labelled bad: is the one expected to fault. A count of 5000 parameters
// reaches below the stack and -3000 reaches above it. skip_private INT_MAX puts the copy
// destination outside memory.
const FaultCase kStartFaults[] = {
    {"take_param_local_below_stack", kCallWith0, Fault::stack_underflow, 0,
     "child: params 5000 | bad: take_param_local x"},
    {"take_param_above_stack", kCallWith0, Fault::stack_overflow, 0,
     "child: params -3000 | push v | bad: take_param"},
    {"byte_param_below_stack", kCallWith0, Fault::stack_underflow, 0,
     "child: params 5000 | push v | push 0 | bad: byte_param"},
    {"half_param_above_stack", kCallWith0, Fault::stack_overflow, 0,
     "child: params -3000 | push v | push 0 | bad: half_param"},
    {"string_param_below_stack", kCallWith0, Fault::stack_underflow, 0,
     "child: params 5000 | push v | bad: string_param"},
    {"take_param_address_outside", kCallWith2, Fault::data, 0,
     "child: params 2 | push -1 | bad: take_param"},
    {"take_param_local_offset_outside", kCallWith2, Fault::data, 0,
     "child: params 2 | bad: take_param_local MEM_WORDS"},
    {"private_data_past_end", kCallWith0, Fault::data, 0,
     "child: set_type 1 | params 0 | bad: private_data MEM_WORDS+10"},
    {"private_data_destination_outside", kCallWith0, Fault::data, 0,
     "child: set_type 1 | params 0 | skip_private INT_MAX | bad: private_data a1 | .word 1 | a1: nop"},
    {"private_data_target_outside", kCallWith0, Fault::code_address, -5,
     "child: set_type 1 | params 0 | bad: private_data -5"},
};
INTERP_FAULTS(ProcessStartFaults, kStartFaults, kStartDecls);

}  // namespace
