/*
 * Generates random process programs as source text for the test assembler, then runs them and
 * records a trace used to compare the runtime's ordered scheduling with the plain rescan. Gen
 * builds the source line by line and draws every choice through pick, so the same Choose sequence
 * always yields the same program. run_order_program assembles the source and switches the runtime
 * to its own order or to the plain rescan. It routes picks and painted layers through this file's
 * observers into the trace that tracing points to, and trace_difference reports where two such
 * traces part.
 */
#include "order_programs.h"

#include <stdexcept>

#include "core/data_area.h"
#include "core/options.h"
#include "core/termination.h"
#include "plain_order.h"
#include "qorasm.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "runtime/loader.h"
#include "runtime/run_queue.h"
#include "runtime/runtime.h"
#include "video/layers.h"

namespace qortest {

namespace {

// Field word offsets the programs write (the record layout).
constexpr int kStatus = 4, kPriority = 24, kZ = 28;
constexpr int kTypes = 3;      // process types a, b, c (types 2, 3, 4; main is 1)
// create compares the global made against this at run time, so however many creates are generated,
// at most 60 call_process calls run.
constexpr int kMaxMade = 60;   // processes a program may create in all

// Accumulates the generated source in out; choose is held by reference, so the Choose given to
// order_program must outlive the Gen.
struct Gen {
  const Choose& choose;
  std::string out;
  int labels = 0;

  // The modulo keeps the result below bound even when choose returns more; every call here passes
  // a positive bound, since a zero bound would divide by zero.
  uint32_t pick(uint32_t bound) { return choose(bound) % bound; }
  // The counter runs across the whole program, so labels stay distinct between processes: @l0, @l1
  // and so on.
  std::string label() { return "@l" + std::to_string(labels++); }
  void line(const std::string& s) { out += "    " + s + "\n"; }

  // Pushes a run-time random number below m (the game's own generator, so
  // that a different order makes a different run).
  void random(int m) {
    // Steps seed to seed * 1103515245 + 12345; store leaves the stored value on the stack, so the
    // next lines keep bits 16..30 of it (0..32767) and reduce them mod m, giving 0..m-1.
    line("push seed");
    line("push_global seed");
    line("push 1103515245");
    line("mul");
    line("push 12345");
    line("add");
    line("store");
    line("push 16");
    line("shift_right");
    line("push 32767");
    line("and");
    line("push " + std::to_string(m));
    line("mod");
  }

  void value_for(int field) {
    if (field == kStatus) {
      random(4);
      line("push 1");
      line("add");  // 1..4: killed, alive, sleeping, frozen
    } else {
      // Z gets random(7) - 3, in -3..3, and priority gets random(5) - 2, in -2..2; for example, a
      // z draw of 0 gives -3.
      random(field == kZ ? 7 : 5);
      line("push " + std::to_string(field == kZ ? 3 : 2));
      line("sub");
    }
  }

  // Writes a new value into `field` of the record whose id is on top of
  // the stack... pushed by `push_record`, by one of the store forms.
  void write_field(const std::string& push_record, int field) {
    // Nine forms: whole-word stores that keep or drop the value, a constant store, add_assign,
    // increments, and byte and half-word accesses whose offsets 4 * field and 2 * field are the
    // word offset scaled to bytes and half-words.
    switch (pick(9)) {
      case 0:
        line(push_record);
        line("add_const " + std::to_string(field));
        value_for(field);
        line("store_pop");
        break;
      case 1:
        line(push_record);
        line("add_const " + std::to_string(field));
        value_for(field);
        line("store");
        line("pop");
        break;
      case 2:
        line(push_record);
        line("add_const " + std::to_string(field));
        // Status constants are 2..4, so this form never stores the killed value 1; other fields
        // get -2..2.
        line("store_const " + std::to_string(field == kStatus ? 2 + int(pick(3)) : int(pick(5)) - 2));
        break;
      case 3:
        line(push_record);
        line("add_const " + std::to_string(field));
        // Adds -1, 0 or 1 to the field.
        line("push " + std::to_string(int(pick(3)) - 1));
        line("add_assign");
        line("pop");
        break;
      case 4:
        line(push_record);
        line("add_const " + std::to_string(field));
        line(pick(2) ? "pre_inc" : "post_dec");
        line("pop");
        break;
      case 5:
        line(push_record);
        line("push " + std::to_string(4 * field));
        value_for(field);
        line("byte_store");
        line("pop");
        break;
      case 6:
        line(push_record);
        line("push " + std::to_string(2 * field));
        value_for(field);
        line("half_store");
        line("pop");
        break;
      case 7:
        line(push_record);
        line("push " + std::to_string(4 * field));
        line("push 1");
        line("byte_add_assign");
        line("pop");
        break;
      default:
        line(push_record);
        // 2 * field + 1 is the word's other half-word, so this form touches a different half than
        // the half_store form does.
        line("push " + std::to_string(2 * field + 1));
        line("push 255");
        line("half_or_assign");
        line("pop");
        break;
    }
  }

  int some_field() {
    const int fields[] = {kStatus, kPriority, kZ};
    return fields[pick(3)];
  }

  // Leaves in `tgt` a process found by get_id or collision (or 0).
  void find_target() {
    line("push tgt");
    line("push " + std::to_string(2 + pick(kTypes)));
    // Two draws in three scan with get_id and one with collision, for a type from 2 to 4.
    line(pick(3) ? "call_builtin get_id" : "call_builtin collision");
    line("store_pop");
  }

  void create() {
    // The made < kMaxMade test happens at run time; once the limit is reached, the jump skips both
    // the increment and the call.
    std::string skip = label();
    line("push_global made");
    line("push " + std::to_string(kMaxMade));
    line("lt");
    line("jump_false " + skip);
    line("push made");
    line("push_global made");
    line("push 1");
    line("add");
    line("store_pop");
    // Arguments follow the process header (priority, z, graphic): priority -2..2, z -3..3, then
    // the map that main stored in g; the call's result is popped.
    random(5);  // priority
    line("push 2");
    line("sub");
    random(7);  // z
    line("push 3");
    line("sub");
    line("push_global g");
    line("call_process p" + std::string(1, char('a' + pick(kTypes))));
    line("pop");
    out += skip + ":\n";
  }

  void action() {
    switch (pick(8)) {
      case 0:
      case 1:
        // When the first draw is status, it is replaced by priority; otherwise a second,
        // independent draw picks the field, which can still be status (two chances in nine).
        write_field("push_id", some_field() == kStatus ? kPriority : some_field());
        break;
      case 2:
      case 3: {
        find_target();
        std::string skip = label();
        line("push_global tgt");
        line("jump_false " + skip);  // odd ids only: 0 stays
        write_field("push_global tgt", some_field());
        out += skip + ":\n";
        break;
      }
      case 4: {
        find_target();
        std::string skip = label();
        line("push_global tgt");
        line("jump_false " + skip);
        line("push_global tgt");
        // The signal value is 100..103 on one draw in eight, and 0..3 otherwise.
        line("push " + std::to_string(pick(8) == 0 ? 100 + pick(4) : pick(4)));
        line("call_builtin_drop signal");
        out += skip + ":\n";
        break;
      }
      case 5:
        // Signals by type number (2..4) rather than by id, with a value of 1..3.
        line("push " + std::to_string(2 + pick(kTypes)));
        line("push " + std::to_string(1 + pick(3)));
        line("call_builtin_drop signal");
        break;
      case 6:
        create();
        break;
      default: {
        // Now and then the process ends.
        std::string skip = label();
        // random(12) == 0 ends the process on about one pass in twelve.
        random(12);
        line("push 0");
        line("eq");
        line("jump_false " + skip);
        line("end_process");
        out += skip + ":\n";
        break;
      }
    }
  }

  void yield() {
    // Each fraction, 50 or 200, comes up on one draw in four; the other half of the draws use a
    // whole frame.
    switch (pick(4)) {
      case 0: line("push 50"); line("frame_fraction"); break;
      case 1: line("push 200"); line("frame_fraction"); break;
      default: line("frame"); break;
    }
  }

  void body() {
    std::string loop = label();
    out += loop + ":\n";
    // Runs 1..4 actions, each followed by a yield on one draw in three; the closing yield makes
    // every loop pass give up the frame at least once, so no process can loop forever inside a
    // frame.
    int n = 1 + int(pick(4));
    for (int k = 0; k < n; k++) {
      action();
      if (pick(3) == 0) yield();
    }
    yield();
    line("jump " + loop);
  }
};

struct Stopped {
  int status;
};
// The exit hook must not return: it throws Stopped, which run_order_program catches to record the
// exit status and regain control.
[[noreturn]] void stop_run(int status) { throw Stopped{status}; }

// The observers are plain functions with no context, so they reach the current trace through this
// pointer, which is set only while run_order_program runs.
OrderTrace* tracing = nullptr;
void on_pick(int32_t p) {
  // A process is recorded as 1000000 plus its slot number, so id_start + 2 * iloc_len gives
  // 1000002.
  tracing->events.push_back(1000000 + (p - qor::id_start) / qor::iloc_len);
}
void on_layer(qor::Layer kind, int32_t which) {
  int64_t w = kind == qor::Layer::process ? (which - qor::id_start) / qor::iloc_len : which;
  // A layer is recorded as 2000000 + kind * 100000 + which, with process ids turned into slot
  // numbers as in on_pick; for example, plane 3 of a kind numbered 1 gives 2100003.
  tracing->events.push_back(2000000 + int64_t(kind) * 100000 + w);
}

// Frames end at frame_start of the next one, and at the end of the run.
int64_t area_checksum() {
  // Folds every word of the data area, 0..imem_max inclusive, with an xor and then a multiply; the
  // mask keeps the low 47 bits, so the result stays non-negative.
  uint64_t h = 1469598103934665603ull;
  for (int32_t i = 0; i <= qor::imem_max; i++) h = (h ^ uint32_t(qor::mem[i])) * 1099511628211ull;
  return int64_t(h & 0x7FFFFFFFFFFFull);
}

}  // namespace

std::string order_program(const Choose& choose) {
  Gen g{choose, "", 0};
  // The seed comes from choose as well, so one Choose sequence fixes both the program and its
  // run-time random numbers.
  g.out = ".global seed = " + std::to_string(g.pick(1u << 30)) + ", tgt, g, made\n";
  g.out += "process main\n";
  g.line("push g");
  // main first stores a new map in g, which every created process receives as its graphic.
  for (int v : {4, 4, 2, 2, 9}) g.line("push " + std::to_string(v));
  g.line("call_builtin new_map");
  g.line("store_pop");
  // Makes 3..12 creates at the start, each still subject to the made limit at run time.
  int first = 3 + int(g.pick(10));
  for (int k = 0; k < first; k++) g.create();
  g.body();
  g.out += "end\n";
  for (int t = 0; t < kTypes; t++) {
    g.out += std::string("process p") + char('a' + t) + " (priority, z, graphic)\n";
    // Each type places itself at x and y in 0..39 before entering its loop.
    g.line("push_local_address x");
    g.random(40);
    g.line("store_pop");
    g.line("push_local_address y");
    g.random(40);
    g.line("store_pop");
    g.body();
    g.out += "end\n";
  }
  return g.out;
}

OrderTrace run_order_program(const std::string& source, int64_t frames, bool plain) {
  OrderTrace trace;
  qorasm::Result r = qorasm::assemble(source, "order");
  // An assembly error returns at once, with ran false and the message in error.
  if (!r.ok) {
    trace.error = r.error;
    return trace;
  }
  qor::runtime_reset();
  qor::host_options.headless = qor::host_options.no_splash = qor::host_options.fixed_clock = true;
  qor::set_exit_hook(stop_run);
  use_plain_order(plain);
  // tracing must be set before the observers are installed, because both callbacks dereference it.
  tracing = &trace;
  qor::observe_picks(on_pick);
  qor::observe_layers(on_layer);
  try {
    // A load failure leaves ran false and the event list empty.
    if (qor::load_program(r.image.data(), r.image.size(), 0, nullptr) == qor::LoadResult::ok) {
      trace.ran = true;
      qor::frame_limit = frames;
      qor::interprete();
      trace.events.push_back(area_checksum());
      qor::end_run(qor::end_normal, 26);
    }
  } catch (const Stopped& s) {
    // status stays -1 unless the exit hook was reached.
    trace.status = s.status;
  }
  // Observers, tracing and the plain order are undone after every run, so later runs start with
  // the runtime's own order and no tracing.
  qor::observe_picks(nullptr);
  qor::observe_layers(nullptr);
  use_plain_order(false);
  tracing = nullptr;
  return trace;
}

std::string trace_difference(const OrderTrace& fast, const OrderTrace& plain) {
  // Different endings are reported before any events are compared.
  if (fast.ran != plain.ran || fast.status != plain.status)
    return "the runs ended differently: " + std::to_string(fast.status) + " and " +
           std::to_string(plain.status);
  // Comparing the common prefix first names the first differing event even when one trace is
  // longer; for example, {1, 5} against {1, 6, 7} reports event 1.
  size_t n = std::min(fast.events.size(), plain.events.size());
  for (size_t k = 0; k < n; k++)
    if (fast.events[k] != plain.events[k])
      return "event " + std::to_string(k) + ": " + std::to_string(fast.events[k]) + " against " +
             std::to_string(plain.events[k]);
  if (fast.events.size() != plain.events.size())
    return "one run has " + std::to_string(fast.events.size()) + " events, the other " +
           std::to_string(plain.events.size());
  return "";
}

}  // namespace qortest
