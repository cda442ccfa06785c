// Error reporting.
#include "core/errors.h"

#include <cstdio>

#include "core/builtin_names.h"
#include "core/data_area.h"
#include "core/messages.h"
#include "core/termination.h"

namespace qor {

int32_t v_function = 0;
int32_t ignore_errors = 0;
int32_t omitidos[127] = {};
int32_t nomitidos = 0;
int32_t fault_ip = 0;
std::string error_file;

namespace {
// The name for the error line; an out-of-range number, such as 0 before any built-in has run,
// prints "?".
const char* builtin_name(int32_t n) {
  return n >= 0 && n < kBuiltinCount ? fname[n] : "?";
}

// For people: which process was running when the data area or the stack was
// overstepped, on standard error after the report.
void tell_process() {
  std::fflush(stdout);
  // Reads the record's process_type only when that word lies below imem_max, so a damaged id
  // cannot fault again while the fault is being reported.
  if (mem && id > 0 && int64_t(id) + f::process_type < imem_max)
    std::fprintf(stderr, "qorlune: in process %d of type %d\n", id, mem[id + f::process_type]);
}

const char* fatal_message(int n) {
  switch (n) {
    case 1: return "Out of memory!";
    case 2: return "Too many process!";
    case 3: return "Stack overflow!";
    default: return "Unknown error!";
  }
}
}  // namespace

// Returns to its caller, so the built-in carries on, when the mouse pointer is being drawn, when n
// is on the game's ignore list, or when every error is ignored; otherwise it prints the message
// and ends the run.
void e(int n) {
  if (v_function == -1) return;
  for (int i = 0; i < nomitidos; i++)
    if (omitidos[i] == n) return;
  if (ignore_errors) return;
  // Numbers outside 0..255, or with no text loaded, still get a line with a generic message.
  const char* msg = n >= 0 && n < 256 && text[n] ? text[n] : "(no message text for this error)";
  std::printf("Error %d (%s) %s\n\n", n, builtin_name(v_function), msg);
  if (!error_file.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "qorlune: the file was \"%s\"\n", error_file.c_str());
  }
  end_run(end_error, 26);
}

void exer(int n) {
  std::printf("Error: %s", fatal_message(n));
  end_run(end_error, 26);
}

void fault_data_access(int64_t address) {
  std::printf("Error: the instruction at %d accessed %lld, outside the data area\n", fault_ip,
              static_cast<long long>(address));
  tell_process();
  end_run(end_error, 26);
}

void fault_stack(bool overflow) {
  std::printf("Error: the instruction at %d %s the evaluation stack\n", fault_ip,
              overflow ? "overflowed" : "underflowed");
  tell_process();
  end_run(end_error, 26);
}

void fault_code_address(int64_t address) {
  std::printf("Error: execution reached %lld, outside the data area, after the instruction at %d\n",
              static_cast<long long>(address), fault_ip);
  tell_process();
  end_run(end_error, 26);
}

void fault_process_links() {
  std::printf("Error: the process links are damaged (found near the instruction at %d)\n", fault_ip);
  end_run(end_error, 26);
}

void not_available(const char* what) {
  std::printf("Error: %s is not available in this version of Qorlune (instruction at %d)\n", what,
              fault_ip);
  end_run(end_error, 26);
}

// An error already on the list is not added twice. Once all 127 places are taken, the new number
// is refused with error 168, which e itself may then ignore.
int32_t bi_ignore_error(int32_t* a) {
  int32_t n = a[0];
  for (int i = 0; i < nomitidos; i++)
    if (omitidos[i] == n) return 0;
  if (nomitidos < 127)
    omitidos[nomitidos++] = n;
  else
    e(168);
  return 0;
}

// Only the count is cleared: entries past nomitidos are never read.
void errors_reset() {
  v_function = 0;
  ignore_errors = 0;
  nomitidos = 0;
  fault_ip = 0;
  error_file.clear();
}

namespace {
// publish_rows checks this row's number, name and one argument against the list of built-ins at
// compile time.
constexpr BuiltinRow kBuiltinRows[] = {
    {139, "ignore_error", 1, bi_ignore_error},
};
}  // namespace

const BuiltinRows error_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
