// The run loop and the scheduler.
#include "runtime/frame.h"

#include <climits>

#include "input/keyboard.h"
#include "runtime/data_area.h"
#include "runtime/interpreter.h"
#include "runtime/processes.h"
#include "runtime/startup.h"

namespace qor {

int32_t old_dump_type = 0, old_restore_type = 0;
int32_t max_saltos = 0;
double ireloj = 100.0 / 24;
int64_t frame_limit = 0;

namespace {
int64_t frames_run = 0;

bool quit_requested() {
  if (kbdFLAGS[1] && kbdFLAGS[29]) return true;  // Ctrl+Esc
  return alt_x != 0;
}
}  // namespace

void frame_start() {
  mem[w::ascii] = 0;
  mem[w::scan_code] = 0;

  // Killed processes go now; id_end may shrink as they do.
  for (int32_t i = id_start; i <= id_end; i += iloc_len)
    if (mem[i + f::status] == st_killed) elimina_proceso(i);

  for (int32_t i = id_start; i <= id_end; i += iloc_len) mem[i + f::done_flag] = 0;
}

// Records id_start..id_end always lie inside the process area (id_end never
// passes imem_max - iloc_len), so the scheduler reads them unchecked.
void schedule() {
  for (;;) {
    int32_t chosen = 0;
    int32_t best = INT32_MIN;
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
      if (mem[i + f::status] == st_alive && mem[i + f::done_flag] == 0 &&
          mem[i + f::priority] > best) {
        chosen = i;
        best = mem[i + f::priority];
      }
    }
    if (!chosen) return;
    if (mem[chosen + f::frame_percent] >= 100) {
      mem[chosen + f::frame_percent] -= 100;
      mem[chosen + f::done_flag] = 1;
      continue;
    }
    id = ide = chosen;
    ip = mem[chosen + f::saved_ip];
    carga_pila(chosen);
    nucleo_exec();
    id = chosen;
  }
}

void frame_end() {}

void interprete() {
  inicializacion();
  while (procesos > 0 && !quit_requested()) {
    frame_start();
    old_dump_type = mem[w::dump_type];
    old_restore_type = mem[w::restore_type];
    schedule();
    frame_end();
    if (frame_limit > 0 && ++frames_run >= frame_limit) break;
  }
}

void frame_reset() {
  old_dump_type = old_restore_type = 0;
  frame_limit = 0;
  max_saltos = 0;
  ireloj = 100.0 / 24;
  frames_run = 0;
}

}  // namespace qor
