// Process lifecycle and signals.
#include "runtime/processes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/interpreter.h"
#include "core/mem_checked.h"
#include "core/record_watch.h"
#include "core/termination.h"

namespace qor {

namespace {

// Saved stack blocks live outside the data area, one slot per record of the
// process area. The game can write a record's `saved_stack` word, so that
// word only shows it whether a block is held; the runtime never follows it,
// and a block is freed with its record whatever the word says.
struct StackBlock {
  bool held = false;
  int32_t lo = 0, hi = 0;
  std::vector<int32_t> words;
};
std::vector<StackBlock> blocks;  // indexed by record position (0 = root)

// Position of record r in the process area, or -1 when r is no record.
int64_t record_slot(int32_t r) {
  int64_t off = int64_t(r) - id_init;
  if (off < 0 || r > imem_max - iloc_len || off % iloc_len) return -1;
  return off / iloc_len;
}

StackBlock* block_of(int32_t owner) {
  int64_t k = record_slot(owner);
  if (k < 0 || k >= int64_t(blocks.size()) || !blocks[size_t(k)].held) return nullptr;
  return &blocks[size_t(k)];
}

// Frees the block of record r, if it holds one.
void release_block(int32_t r) {
  StackBlock* b = block_of(r);
  if (!b) return;
  b->held = false;
  std::vector<int32_t>().swap(b->words);
  field(r, f::saved_stack) = 0;
}

// Most records a walk along process links can meet; more means a cycle.
int32_t record_capacity() { return (imem_max - id_init) / iloc_len + 2; }

int32_t first_free_record() {
  for (int32_t i = id_start; i <= id_end; i += iloc_len)
    if (mem[i + f::status] == st_free) return i;
  return 0;
}

int32_t claim_record(int32_t n) {
  if (n > id_end) {
    if (n > imem_max - iloc_len) exer(2);
    int32_t old_end = id_end;
    id_end = n;
    note_range_grown(old_end);
  }
  // A record the game freed by writing its status keeps no block into its
  // next process.
  release_block(n);
  return n;
}

// Applies a signal code to one process.
void apply_signal(int32_t t, int32_t s) {
  if (s <= 99) {
    field(t, f::status) = static_cast<int32_t>(static_cast<uint32_t>(s) + 1);
    note_record(t);
  } else {
    int32_t st = s - 99;
    field(t, f::status) = st;
    note_record(t);
    int32_t child = field(t, f::youngest_child);
    if (child) signal_tree(child, st);
  }
}

}  // namespace

int32_t new_record_for_call() {
  int32_t before = procesos++;
  int64_t n;
  if (int64_t(id_end) == int64_t(id_start) + int64_t(before - 1) * iloc_len) {
    n = int64_t(id_end) + iloc_len;
  } else {
    n = first_free_record();
    if (!n) n = int64_t(id_end) + iloc_len;
  }
  if (n > int64_t(imem_max) - iloc_len) exer(2);
  return claim_record(static_cast<int32_t>(n));
}

int32_t new_record_for_clone() {
  procesos++;
  int64_t n = first_free_record();
  if (!n) n = int64_t(id_end) + iloc_len;
  if (n > int64_t(imem_max) - iloc_len) exer(2);
  return claim_record(static_cast<int32_t>(n));
}

void copy_template(int32_t n) {
  check_words(iloc, iloc_pub_len);
  check_words(n, iloc_pub_len);
  std::memmove(mem + n, mem + iloc, size_t(iloc_pub_len) * 4);
  field(n, f::id) = n;
  note_record(n);
}

void link_child(int32_t parent, int32_t n) {
  int32_t older = field(parent, f::youngest_child);
  field(n, f::older_sibling) = older;
  if (older) field(older, f::younger_sibling) = n;
  field(parent, f::youngest_child) = n;
  field(n, f::parent) = parent;
}

void elimina_proceso(int32_t p) {
  field(p, f::status) = st_free;
  procesos--;
  release_block(p);

  int32_t q = field(p, f::parent);
  if (q) {
    if (field(q, f::youngest_child) == p) field(q, f::youngest_child) = field(p, f::older_sibling);
    // A caller waiting for this function process wakes up in this frame.
    if (field(p, f::call_depth) > 0 && field(q, f::status) == st_sleeping) {
      field(q, f::done_flag) = 0;
      field(q, f::status) = st_alive;
      note_record(q);
    }
  }

  int32_t older = field(p, f::older_sibling);
  int32_t younger = field(p, f::younger_sibling);
  if (older) field(older, f::younger_sibling) = younger;
  if (younger) field(younger, f::older_sibling) = older;

  int32_t child = field(p, f::youngest_child);
  if (child) {
    int32_t eldest = child;
    int32_t limit = record_capacity();
    for (int32_t c = child; c; c = field(c, f::older_sibling)) {
      if (--limit < 0) fault_process_links();
      field(c, f::parent) = id_init;
      field(c, f::caller) = 0;
      eldest = c;
    }
    int32_t r = field(id_init, f::youngest_child);
    if (r) {
      field(eldest, f::older_sibling) = r;
      field(r, f::younger_sibling) = eldest;
    }
    field(id_init, f::youngest_child) = child;
  }

  while (mem[id_end + f::status] == st_free && id_end > id_start) id_end -= iloc_len;
}

void guarda_pila(int32_t owner, int32_t lo, int32_t hi) {
  release_block(owner);
  int64_t k = record_slot(owner);
  if (k < 0) return;  // no record to own it: the caller keeps no block
  if (k >= int64_t(blocks.size())) blocks.resize(size_t(k) + 1);
  StackBlock& b = blocks[size_t(k)];
  b.held = true;
  b.lo = lo;
  b.hi = hi;
  b.words.assign(pila + lo, pila + (hi >= lo ? hi + 1 : lo));
  field(owner, f::saved_stack) = static_cast<int32_t>(k + 1);
}

void carga_pila(int32_t owner) {
  StackBlock* b = block_of(owner);
  if (!b) {
    sp = 0;
    return;
  }
  std::copy(b->words.begin(), b->words.end(), pila + b->lo);
  sp = b->hi;
  release_block(owner);
}

void actualiza_pila(int32_t owner, int32_t v) {
  StackBlock* b = block_of(owner);
  if (b && !b->words.empty()) b->words.back() = v;
}

void signal_tree(int32_t first, int32_t status) {
  // Depth-first over the subtree without recursion, so that a deep tree
  // cannot exhaust the native stack and a damaged one cannot loop.
  std::vector<int32_t> pending{first};
  int32_t limit = record_capacity();
  while (!pending.empty()) {
    int32_t node = pending.back();
    pending.pop_back();
    for (; node; node = field(node, f::older_sibling)) {
      if (--limit < 0) fault_process_links();
      field(node, f::status) = status;
      note_record(node);
      int32_t child = field(node, f::youngest_child);
      if (child) pending.push_back(child);
    }
  }
}

int32_t bi_signal(int32_t* a) {
  int32_t t = a[0], s = a[1];
  if ((t & 1) && t >= id_init && t <= id_end && mem[t] == t) {
    if (mem[t + f::status] == st_free) return 0;
    apply_signal(t, s);
    return t;
  }
  for (int64_t i = next_of_type(t, id_start); i <= id_end; i = next_of_type(t, i + iloc_len))
    if (mem[i + f::status] != st_free) apply_signal(int32_t(i), s);
  return 0;
}

int32_t bi_get_id(int32_t* a) {
  int32_t t = a[0];
  int32_t c = id;
  int32_t minus_t = static_cast<int32_t>(0u - static_cast<uint32_t>(t));
  int32_t& pos = field(c, f::scan_position);
  int32_t& type = field(c, f::scan_type);
  int64_t start;
  if (pos == 0 || type != minus_t) {
    type = minus_t;
    start = id_init;
  } else if (pos > id_end) {
    return 0;
  } else {
    start = pos;
  }
  int64_t i = next_of_type(t, start);
  for (; i <= id_end; i = next_of_type(t, i + iloc_len)) {
    int32_t r = static_cast<int32_t>(i);
    if (r == c) continue;
    int32_t st = field(r, f::status);
    if (st == st_alive || st == st_frozen) {
      pos = r + iloc_len;
      return r;
    }
  }
  pos = static_cast<int32_t>(i);
  return 0;
}

int32_t bi_let_me_alone(int32_t*) {
  for (int32_t i = id_start; i <= id_end; i += iloc_len)
    if (i != id && mem[i + f::status] != st_free) mem[i + f::status] = st_killed;
  // Killed processes are run by nobody: nothing to note.
  return 0;
}

int32_t bi_exit(int32_t* a) {
  std::string message = string_arg(a[0]);
  message += '\n';
  end_run(end_exit, a[1], message);
}

int32_t bi_system(int32_t* a) {
  std::printf("system call not implemented yet\n");
  return a[0];
}

void processes_reset() { std::vector<StackBlock>().swap(blocks); }

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {0, "signal", 2, bi_signal},
    {9, "get_id", 1, bi_get_id},
    {47, "system", 1, bi_system},
    {66, "let_me_alone", 0, bi_let_me_alone},
    {67, "exit", 2, bi_exit},
};
}  // namespace

const BuiltinRows process_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
