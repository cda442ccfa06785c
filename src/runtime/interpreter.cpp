// The bytecode interpreter: instruction semantics and the two dispatch loops.
//
// Arithmetic wraps at 32 bits. Quotients and remainders by zero give 0, and
// -2147483648 / -1 gives -2147483648 (remainder 0): the language leaves
// these undefined, and a game must not be able to crash the runtime with them.
#include "runtime/interpreter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "plugins/plugins.h"
#include "runtime/builtins.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/frame.h"
#include "core/mem_checked.h"
#include "core/opcodes.h"
#include "core/record_watch.h"
#include "runtime/processes.h"
#include "core/termination.h"

namespace qor {

namespace {
int32_t pila_storage[kPilaGuard + kPilaWords + kPilaGuard];
constexpr int32_t kPilaTop = kPilaWords - 1;
// Operand words an instruction may have; the fetch check leaves room for them.
constexpr uint32_t kMaxInstrWords = 4;
Dispatch dispatch_mode = Dispatch::decoded;
// Set by the decoded loop when it hands the rest of a run to a plain loop
// after a jump: the jump, which a fault at the first fetch names.
int32_t entry_opip = 0;
}  // namespace

int32_t* const pila = pila_storage + kPilaGuard;
int32_t sp = 0, ip = 0, ide = 0;
uint64_t instruction_budget = 0;

namespace {

// ---- Arithmetic -------------------------------------------------------------
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t shl(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
}
inline int32_t quotient(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap_sub(0, a);
  return a / b;
}
inline int32_t remainder(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// ---- Checked access used by the loops -------------------------------------
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void mem_fault(int32_t opip, int64_t a) {
  fault_ip = opip;
  fault_data_access(a);
}
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void stack_fault(int32_t opip, int32_t s) {
  fault_ip = opip;
  fault_stack(s > 0);
}
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void code_fault(int32_t opip, uint32_t where) {
  fault_ip = opip;
  fault_code_address(static_cast<int32_t>(where));
}
[[maybe_unused]] [[noreturn]] [[gnu::cold]] [[gnu::noinline]] void budget_spent() {
  end_run(end_normal, 26);
}

inline int32_t* word_ref(int32_t* M, uint32_t lim, int32_t a, int32_t opip) {
  if (static_cast<uint32_t>(a) >= lim) [[unlikely]]
    mem_fault(opip, a);
  return M + static_cast<uint32_t>(a);
}
inline uint8_t* byte_ref(uint8_t* B, uint32_t lim, int32_t b, int32_t k, int32_t opip) {
  uint32_t a = 4u * static_cast<uint32_t>(b) + static_cast<uint32_t>(k);
  if (a >= 4u * lim) [[unlikely]]
    mem_fault(opip, int64_t(b) + (int64_t(k) >> 2));
  return B + a;
}
inline uint16_t* half_ref(uint16_t* H, uint32_t lim, int32_t b, int32_t k, int32_t opip) {
  uint32_t a = 2u * static_cast<uint32_t>(b) + static_cast<uint32_t>(k);
  if (a >= 2u * lim) [[unlikely]]
    mem_fault(opip, int64_t(b) + (int64_t(k) >> 1));
  return H + a;
}
// Written places are noted, so that the scheduler sees the record words a
// game writes (record_watch.h).
inline int32_t* noted_word(int32_t* p) {
  note_write(static_cast<uint32_t>(p - mem));
  return p;
}
[[maybe_unused]] inline int32_t* noted_word(int32_t* M, uint32_t a) {
  note_write(a);
  return M + a;
}
inline uint8_t* noted_byte(uint8_t* p) {
  note_byte_write(static_cast<uint32_t>(p - memb));
  return p;
}
inline uint16_t* noted_half(uint16_t* p) {
  note_half_write(static_cast<uint32_t>(p - memw));
  return p;
}
// Bytes [at, at + len] (the terminator included) of the data area.
inline void note_bytes(uint64_t at, uint64_t len) {
  note_writes(int64_t(at / 4), int64_t((at + len) / 4 - at / 4 + 1));
}

// pila[index] where the index comes from a record (param_pointer).
inline int32_t pila_at(int32_t index, int32_t opip) {
  if (static_cast<uint32_t>(index) > static_cast<uint32_t>(kPilaTop)) [[unlikely]]
    stack_fault(opip, index);
  return pila[index];
}

// ---- Process control ---------------------------------------------------------
// Each returns true when execution continues (with ip, id and sp set for the
// process that continues) and false when the interpreter must be left.

// The stack base of the call that started process c: where its result goes.
int32_t call_base(int32_t c) {
  int32_t base = wrap_sub(field(c, f::param_pointer), field(c, f::param_count));
  if (static_cast<uint32_t>(base) > static_cast<uint32_t>(kPilaTop)) [[unlikely]]
    fault_stack(base > 0);
  return base;
}

// The yield of FRAME and FRAME(n): hands control back up the chain of
// callers. `whole_frame` is false for FRAME(n), which neither marks the
// scheduler's process done nor the yielding process when its caller goes on.
bool yield_to_callers(int32_t c, bool whole_frame) {
  // A chain longer than the process area means the links are damaged.
  for (int32_t steps = 0; steps <= (imem_max / std::max(iloc_len, 1)) + 1; steps++) {
    field(c, f::scan_position) = 0;
    field(c, f::scan_type) = 0;
    pila[sp] = c;
    int32_t x = field(c, f::caller);
    if ((x & 1) == 0) {
      if (whole_frame) field(ide, f::done_flag) = 1;
      return false;
    }
    ip = field(x, f::saved_ip);
    id = x;
    if (field(c, f::call_depth) < 1) {
      field(c, f::caller) = 0;
      if (whole_frame) field(c, f::done_flag) = 1;
      return true;
    }
    // The caller waits for c: its stack goes into a saved block and it
    // yields in turn, as if it had executed FRAME itself.
    field(c, f::caller) = wrap_add(x, 1);
    int32_t lo = call_base(x);
    guarda_pila(x, lo, sp);
    sp = lo;
    field(x, f::status) = st_sleeping;
    c = x;
  }
  fault_process_links();
}

bool exec_frame() {
  int32_t c = id;
  sp = call_base(c);
  field(c, f::saved_ip) = ip;
  return yield_to_callers(c, true);
}

bool exec_frame_fraction() {
  int32_t c = id;
  int32_t percent = pila[sp];
  int32_t& fp = field(c, f::frame_percent);
  fp = wrap_add(fp, percent);
  if (fp >= 100) {
    fp -= 100;
    field(c, f::done_flag) = 1;
  }
  sp = call_base(c);
  field(c, f::saved_ip) = ip;
  return yield_to_callers(c, false);
}

// After a process is removed: continue its caller, or leave.
bool continue_caller(int32_t x) {
  id = x;
  if (x & 1) {
    ip = field(x, f::saved_ip);
    return true;
  }
  field(ide, f::done_flag) = 1;
  return false;
}

bool exec_end_process() {
  int32_t c = id;
  sp = call_base(c);
  pila[sp] = c;
  int32_t x = field(c, f::caller);
  elimina_proceso(c);
  return continue_caller(x);
}

bool exec_return_value() {
  int32_t c = id;
  int32_t v = pila[sp];
  sp = call_base(c);
  pila[sp] = v;
  int32_t x = field(c, f::caller);
  elimina_proceso(c);
  if ((x & 1) == 0 && x != 0) actualiza_pila(x - 1, v);
  return continue_caller(x);
}

bool exec_call_process() {
  int32_t parent = id;
  int32_t k = mem[ip];  // operand word, inside the data area (checked at fetch)
  field(parent, f::saved_ip) = ip + 1;
  if (sp > kPilaCreateLimit) exer(3);
  int32_t n = new_record_for_call();
  copy_template(n);
  link_child(parent, n);
  field(n, f::caller) = parent;
  id = n;
  ip = k;
  if (word_at(wrap_add(k, 2)) == 0)
    field(n, f::call_depth) = wrap_add(field(parent, f::call_depth), 1);
  return true;
}

void exec_clone() {
  int32_t parent = id;
  int32_t k = mem[ip];
  int32_t n = new_record_for_clone();
  check_words(parent, iloc_len);
  std::memmove(mem + n, mem + parent, size_t(iloc_len) * 4);
  field(n, f::id) = n;
  field(n, f::saved_ip) = ip + 1;
  field(n, f::caller) = 0;
  field(n, f::done_flag) = 0;  // the clone runs later in this frame
  field(n, f::younger_sibling) = 0;
  field(n, f::youngest_child) = 0;
  link_child(parent, n);
  note_record(n);
  ip = k;
}

// ---- Strings -------------------------------------------------------------------
// A string operand: a character code (below 256) stands for the one-character
// string of that code (empty for 0); anything else is the word index of a
// zero-terminated string.
struct Str {
  const uint8_t* p;
  uint32_t len;
  uint8_t ch;  // storage for a character code
};

inline void string_operand(int32_t v, Str& out) {
  if (v < 256) {
    out.ch = static_cast<uint8_t>(v);
    out.p = &out.ch;
    out.len = out.ch ? 1 : 0;
  } else {
    out.len = string_length_at(v);
    out.p = memb + 4u * static_cast<uint32_t>(v);
  }
}

// Writes `len` bytes and a terminator at word w (the source may overlap).
void write_string(int32_t w, const uint8_t* src, uint64_t len) {
  check_words(w, 0);
  uint64_t at = 4ull * static_cast<uint32_t>(w);
  if (at + len + 1 > 4ull * mem_words) fault_data_access(int64_t(w) + int64_t((len + 1) / 4));
  std::memmove(memb + at, src, len);
  memb[at + len] = 0;
  note_bytes(at, len);
}

// Next temporary slot, advancing the rotation.
int32_t next_temp_slot() {
  int32_t slot = nullstring[nstring];
  nstring = (nstring + 1) & 3;
  return slot;
}

void exec_string_assign(int32_t dst, int32_t src) {
  Str a;
  string_operand(src, a);
  write_string(dst, a.p, a.len);
}

void exec_string_make_room(int32_t str, int32_t index) {
  uint32_t len = string_length_at(str);
  if (index < 0 || static_cast<uint32_t>(index) < len) return;
  uint64_t at = 4ull * static_cast<uint32_t>(str);
  if (at + uint64_t(index) + 2 > 4ull * mem_words)
    fault_data_access(int64_t(str) + (int64_t(index) + 1) / 4);
  std::memset(memb + at + len, ' ', size_t(index - len));
  memb[at + uint64_t(index) + 1] = 0;
  note_bytes(at + len, uint64_t(index) + 1 - len);
}

void exec_string_append(int32_t dst, int32_t src) {
  Str a;
  string_operand(src, a);
  uint32_t len = string_length_at(dst);
  uint64_t at = 4ull * static_cast<uint32_t>(dst) + len;
  if (at + a.len + 1 > 4ull * mem_words)
    fault_data_access(int64_t(dst) + int64_t(len + a.len + 1) / 4);
  std::memmove(memb + at, a.p, a.len);
  memb[at + a.len] = 0;
  note_bytes(at, a.len);
}

int32_t exec_string_concat(int32_t left, int32_t right) {
  uint8_t buf[kTempSlotChars];
  Str a, b;
  string_operand(left, a);
  string_operand(right, b);
  // The result is cut to what a temporary slot holds.
  uint32_t la = std::min<uint32_t>(a.len, kTempSlotChars);
  uint32_t lb = std::min<uint32_t>(b.len, kTempSlotChars - la);
  std::memcpy(buf, a.p, la);
  std::memcpy(buf + la, b.p, lb);
  int32_t slot = next_temp_slot();
  write_string(slot, buf, la + lb);
  return slot;
}

int32_t exec_string_cut(int32_t src, int32_t n) {
  uint8_t buf[kTempSlotChars];
  uint32_t len = string_length_at(src);
  uint32_t out = 0;
  if (len <= uint32_t(kTempSlotChars)) {
    std::memcpy(buf, memb + 4ull * static_cast<uint32_t>(src), len);
    out = len;
    if (n > 0) {
      out = uint32_t(n) >= len ? 0 : len - uint32_t(n);
    } else if (n < 0) {
      int64_t want = std::min<int64_t>(int64_t(len) - n, 1025);
      if (want > int64_t(len)) {
        std::memset(buf + len, ' ', size_t(want - len));
        out = uint32_t(want);
      }
    }
  }
  int32_t slot = next_temp_slot();
  write_string(slot, buf, out);
  return slot;
}

void exec_string_cut_assign(int32_t str, int32_t n) {
  uint32_t len = string_length_at(str);
  uint64_t at = 4ull * static_cast<uint32_t>(str);
  if (n > 0) {
    memb[at + (uint32_t(n) >= len ? 0 : len - uint32_t(n))] = 0;
    note_bytes(at, len);
  } else if (n < 0) {
    uint64_t want = uint64_t(len) + uint64_t(-int64_t(n));
    if (at + want + 1 > 4ull * mem_words) fault_data_access(int64_t(str) + int64_t(want / 4));
    std::memset(memb + at + len, ' ', size_t(want - len));
    memb[at + want] = 0;
    note_bytes(at + len, want - len);
  }
}

int32_t exec_string_length(int32_t v) {
  if (v < 256) return 1;
  return static_cast<int32_t>(string_length_at(v));
}

int exec_string_compare(int32_t x, int32_t y) {
  if (x < 256 && y < 256) return x < y ? -1 : x > y ? 1 : 0;
  Str a, b;
  string_operand(x, a);
  string_operand(y, b);
  int c = std::memcmp(a.p, b.p, std::min(a.len, b.len));
  if (c != 0) return c;
  return a.len < b.len ? -1 : a.len > b.len ? 1 : 0;
}

int32_t& param_pointer_of_current() { return field(id, f::param_pointer); }

int32_t take_parameter() {
  int32_t& pp = param_pointer_of_current();
  if (static_cast<uint32_t>(pp) > static_cast<uint32_t>(kPilaTop)) fault_stack(pp > 0);
  int32_t v = pila[pp];
  pp = wrap_add(pp, 1);
  return v;
}

void exec_string_param(int32_t dst) { exec_string_assign(dst, take_parameter()); }

// A parameter value between 256 and the end of the temporary strings is taken
// as a string, whose first byte (or first 16 bits) is stored.
inline bool names_a_string(int32_t v) { return v >= 256 && v <= imem_max + 1031; }

void exec_byte_param(int32_t b, int32_t k) {
  int32_t v = take_parameter();
  uint8_t& dst = byte_at(b, k);
  dst = names_a_string(v) ? byte_at(v, 0) : static_cast<uint8_t>(v);
  noted_byte(&dst);
}

void exec_half_param(int32_t b, int32_t k) {
  int32_t v = take_parameter();
  uint16_t& dst = half_at(b, k);
  dst = names_a_string(v) ? half_at(v, 0) : static_cast<uint16_t>(v);
  noted_half(&dst);
}

}  // namespace

// ---- The loops ---------------------------------------------------------------
#define QOR_LOOP_UNCHECKED 0
#define QOR_LOOP_STEP 0
#if defined(__GNUC__)
#define QOR_LOOP_GOTO 1
#define QOR_LOOP_NAME nucleo_exec_goto
#include "runtime/interpreter_loop.inc"
#undef QOR_LOOP_GOTO
#undef QOR_LOOP_NAME
#else
void nucleo_exec_goto() { nucleo_exec_switch(); }
#endif

#define QOR_LOOP_GOTO 0
#define QOR_LOOP_NAME nucleo_exec_switch
#include "runtime/interpreter_loop.inc"
#undef QOR_LOOP_GOTO
#undef QOR_LOOP_NAME

#if defined(QORLUNE_MEASURE_CHECKS) && defined(__GNUC__)
#undef QOR_LOOP_UNCHECKED
#define QOR_LOOP_UNCHECKED 1
#define QOR_LOOP_GOTO 1
#define QOR_LOOP_NAME nucleo_exec_unchecked
#include "runtime/interpreter_loop.inc"
#undef QOR_LOOP_GOTO
#undef QOR_LOOP_NAME
#endif
#undef QOR_LOOP_UNCHECKED

// One instruction at a time, for the decoded loop: true when the interpreter
// must be left.
#undef QOR_LOOP_STEP
#define QOR_LOOP_UNCHECKED 0
#define QOR_LOOP_STEP 1
#define QOR_LOOP_GOTO 0
#define QOR_LOOP_NAME interpreter_step
namespace {
#include "runtime/interpreter_loop.inc"
}  // namespace
#undef QOR_LOOP_GOTO
#undef QOR_LOOP_NAME
#undef QOR_LOOP_STEP
#undef QOR_LOOP_UNCHECKED

#include "runtime/interpreter_decoded.inc"

void nucleo_exec() {
  switch (dispatch_mode) {
    case Dispatch::decoded: nucleo_exec_decoded(); break;
    case Dispatch::computed_goto: nucleo_exec_goto(); break;
    case Dispatch::switch_loop: nucleo_exec_switch(); break;
#if defined(QORLUNE_MEASURE_CHECKS) && defined(__GNUC__)
    case Dispatch::unchecked: nucleo_exec_unchecked(); break;
#else
    case Dispatch::unchecked: nucleo_exec_goto(); break;
#endif
  }
}

void set_dispatch(Dispatch d) { dispatch_mode = d; }

void interpreter_reset() {
  release_cache();
  std::memset(pila_storage, 0, sizeof pila_storage);
  sp = ip = id = ide = 0;
  instruction_budget = 0;
}

}  // namespace qor
