// The run loop, the frame cycle and the scheduler.
#include "runtime/frame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "input/joystick.h"
#include "input/event_pump.h"
#include "input/keyboard.h"
#include "video/host_features.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "core/clock.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "input/input_script.h"
#include "runtime/interpreter.h"
#include "core/options.h"
#include "core/record_watch.h"
#include "runtime/plugin_links.h"
#include "runtime/processes.h"
#include "runtime/run_queue.h"
#include "runtime/startup.h"
#include "core/termination.h"
#include "video/palette.h"
#include "video/layers.h"
#include "video/video.h"

namespace qor {

uint32_t ultimo_reloj = 0;
double ireloj = 100.0 / 24;
double freloj = 100.0 / 24;
int32_t max_saltos = 0, volcados_saltados = 0, saltar_volcado = 0;
float ffps = 24;
int32_t dfps = 24;

int32_t ss_status = 1, ss_time = 3000, ss_time_counter = 0, ss_exit = 0;
int32_t last_key_check = 0, last_mou_check = 0, last_joy_check = 0;

int32_t old_dump_type = 0, old_restore_type = 0;
void (*background_to_buffer)() = nullptr;
void (*pre_process_buffer)() = nullptr;
void (*post_process_buffer)() = nullptr;
void (*buffer_to_video)() = nullptr;
void (*post_process)() = nullptr;
void (*ss_init)() = nullptr;
void (*ss_frame)() = nullptr;
void (*ss_end)() = nullptr;
int64_t frame_limit = 0;
int64_t frame_number = 0;

namespace {

// How long a quit request waits for the running frame to end.
constexpr uint32_t kQuitGraceMs = 1000;

// A quit request seen while a frame ran long; cleared when a frame ends.
struct LongFrame {
  bool quit_seen = false;
  uint32_t since_ms = 0;
};
LongFrame long_frame;

struct Composition {
  bool first_end = true;
  // The mouse position as the last poll left it, to tell whether the game
  // moved the pointer during the frame.
  int32_t polled_mouse_x = 0, polled_mouse_y = 0;
};
Composition comp;

bool quit_requested() {
  if (kbdFLAGS[1] && kbdFLAGS[29]) return true;  // Esc and Ctrl
  return alt_x != 0;
}

// The run is between frames: whatever came before was not a stuck frame.
void frame_boundary() {
  platform::frame_reached();
  long_frame = LongFrame{};
}

void poll_mouse() {
  readmouse();
  remember_mouse_position();
}

// Sums are taken modulo 2^32: only whether they change matters.
int32_t wrapping_sum(std::initializer_list<int32_t> words) {
  uint32_t s = 0;
  for (int32_t v : words) s += static_cast<uint32_t>(v);
  return static_cast<int32_t>(s);
}

int32_t key_activity() {
  int32_t held = 0;
  for (uint8_t k : kbdFLAGS) held += k != 0;
  return held;
}

int32_t mouse_activity() {
  const int32_t* m = mem + w::mouse;
  return wrapping_sum({m[mouse_word::x], m[mouse_word::y], m[mouse_word::left], m[mouse_word::right],
                       m[mouse_word::middle]});
}

int32_t joy_activity() {
  const int32_t* j = mem + w::joy;
  using namespace joy_word;
  return wrapping_sum({j[button1], j[button2], j[left], j[right], j[up], j[down]});
}

void note_activity(int32_t now, int32_t* last) {
  if (now == *last) return;
  *last = now;
  ss_time_counter = static_cast<int32_t>(get_reloj() + static_cast<uint32_t>(ss_time));
}

// One pass of the screen saver. The player's time goes on while it shows:
// each pass is paced like a frame and counts as one for recorded input and
// the frame limit, and input is polled, so that a key, the pointer or a
// request to quit can end it (ss_exit).
void saver_pass() {
  frame_boundary();
  frame_number++;
  if (fixed_clock()) {
    advance_fixed_clock(ireloj);
  } else {
    uint32_t now = get_reloj();
    if (now > freloj + ireloj) freloj = now;
    wait_until(static_cast<uint32_t>(freloj));
  }
  freloj += ireloj;
  replay_input(frame_number);
  tecla();
  if (quit_requested() || (frame_limit > 0 && frame_number >= frame_limit)) ss_exit = 1;
}

void screen_saver() {
  if (ss_status == 0 || !ss_frame) return;
  if (static_cast<int32_t>(get_reloj()) <= ss_time_counter) return;
  if (ss_init) ss_init();
  ss_exit = 0;
  while (ss_exit == 0) {
    saver_pass();
    if (key_activity() != last_key_check) ss_exit = 1;
    poll_mouse();
    if (mouse_activity() != last_mou_check) ss_exit = 1;
    if (mem[w::joystick_present] != 0) {
      read_joy();
      if (joy_activity() != last_joy_check) ss_exit = 3;
    }
    ss_frame();
    if (buffer_to_video)
      buffer_to_video();
    else
      volcado(copia);
  }
  if (ss_end) ss_end();
  note_unknown_writes();
  std::memcpy(copia, copia2, size_t(vga_an) * size_t(vga_al));
  volcado_parcial(0, 0, vga_an, vga_al);
  ss_time_counter = static_cast<int32_t>(get_reloj() + static_cast<uint32_t>(ss_time));
}

void step_palette() {
  if (dacout_r != now_dacout_r || dacout_g != now_dacout_g || dacout_b != now_dacout_b) {
    set_paleta();
    set_dac();
    mem[w::fading] = 1;
  } else if (activar_paleta != 0) {
    set_paleta();
    set_dac();
    activar_paleta--;
    mem[w::fading] = 0;
  } else {
    mem[w::fading] = 0;
    if (mem[w::vsync] != 0) retrazo();
  }
}

}  // namespace

void frame_pacing() {
  uint32_t now = get_reloj();
  if (now > freloj + ireloj / 3) {
    if (volcados_saltados < max_saltos) {
      saltar_volcado = 1;
      volcados_saltados++;
      freloj += ireloj;
    } else {
      saltar_volcado = 0;
      volcados_saltados = 0;
      freloj = now + ireloj;
    }
    return;
  }
  wait_until(static_cast<uint32_t>(freloj));
  freloj += ireloj;
  saltar_volcado = 0;
  volcados_saltados = 0;
}

void frame_start() {
  frame_number++;
  if (fixed_clock()) advance_fixed_clock(ireloj);

  mem[w::ascii] = 0;
  mem[w::scan_code] = 0;
  replay_input(frame_number);
  tecla();

  screen_saver();

  // Killed processes go now; id_end may shrink as they do.
  for (int32_t i = id_start; i <= id_end; i += iloc_len)
    if (mem[i + f::status] == st_killed) elimina_proceso(i);

  for (int t = 0; t < 10; t++)
    mem[w::timer + t] =
        static_cast<int32_t>(static_cast<uint32_t>(mem[w::timer + t]) + (get_reloj() - ultimo_reloj));

  uint32_t now = get_reloj();
  if (now > ultimo_reloj) {
    ffps = (9.0f * ffps + 100.0f / static_cast<float>(now - ultimo_reloj)) / 10.0f;
    mem[w::fps] = static_cast<int32_t>(ffps);
  }
  ultimo_reloj = get_reloj();

  frame_pacing();

  for (int32_t i = id_start; i <= id_end; i += iloc_len) mem[i + f::done_flag] = 0;

  poll_mouse();
  bool joystick = mem[w::joystick_present] != 0;
  if (joystick) read_joy();

  note_activity(key_activity(), &last_key_check);
  note_activity(mouse_activity(), &last_mou_check);
  if (joystick) note_activity(joy_activity(), &last_joy_check);
}

// Records id_start..id_end always lie inside the process area (id_end never
// passes imem_max - iloc_len), so the scheduler reads them unchecked. The
// choice is the run queue's (run_queue.h).
void schedule() {
  run_queue_begin();
  for (;;) {
    int32_t chosen = pick_process();
    if (!chosen) return;
    notify_pick(chosen);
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
    // A plug-in's hook may write any record through the data area it was given.
    if (post_process) {
      post_process();
      note_unknown_writes();
    }
    // A process that yields with a percentage below 100 is chosen again and
    // again: the frame may never end here either.
    if (platform::attention.load(std::memory_order_relaxed)) [[unlikely]]
      attend_long_frame();
  }
}

void present_frame(const uint8_t* buffer) {
  if (serve_hot_keys(buffer, kbdFLAGS)) alt_x = 1;
  volcado(buffer);
}

void frame_end() {
  if (comp.first_end) {
    comp.first_end = false;
    find_hooks();
    ss_time_counter = static_cast<int32_t>(get_reloj() + static_cast<uint32_t>(ss_time));
  }
  int32_t mx = mem[w::mouse + mouse_word::x], my = mem[w::mouse + mouse_word::y];
  if (mx != comp.polled_mouse_x || my != comp.polled_mouse_y) set_mouse(mx, my);
  if (saltar_volcado == 1) return;

  if (static_cast<uint32_t>(mem[w::restore_type]) <= 1 && !scroll0_covers_screen()) {
    if (background_to_buffer)
      background_to_buffer();
    else if (old_restore_type != 0)
      std::memcpy(copia, copia2, size_t(vga_an) * size_t(vga_al));
    else
      restore(copia, copia2);
  }

  if (pre_process_buffer) pre_process_buffer();
  paint_layers(poll_mouse);
  if (post_process_buffer) post_process_buffer();
  if (background_to_buffer || pre_process_buffer || post_process_buffer || buffer_to_video)
    note_unknown_writes();

  step_palette();

  if (buffer_to_video) {
    buffer_to_video();
    // The plug-in presented the frame; the places drawn in it are still
    // the ones to restore at the next frame, or moving sprites would smear.
    init_volcado();
    if (mem[w::dump_type] == 0 || mem[w::restore_type] == 0) register_painted_areas();
    return;
  }

  // The places drawn in this frame: presented now, restored next frame.
  if (old_dump_type == 0) register_painted_areas();
  present_frame(copia);
  if (mem[w::dump_type] == 0 || mem[w::restore_type] == 0) register_painted_areas();
}

int32_t bi_set_fps(int32_t* a) {
  int32_t fps = a[0], skips = a[1];
  max_saltos = skips < 0 ? 0 : skips > 10 ? 10 : skips;
  if (fps < 4) {
    fps = 4;
    ireloj = 25;
  } else if (fps > 100) {
    fps = 100;
    ireloj = 1;
  } else {
    ireloj = 100.0 / fps;
  }
  dfps = fps;
  return fps;
}

void remember_mouse_position() {
  comp.polled_mouse_x = mem[w::mouse + mouse_word::x];
  comp.polled_mouse_y = mem[w::mouse + mouse_word::y];
}

void attend_long_frame() {
  platform::attention.store(false, std::memory_order_relaxed);
  uint32_t now = platform::ticks_ms();
  if (!long_frame.quit_seen) {
    // A built-in may have polled input during the frame: its quit counts too.
    if (quit_requested() || platform::quit_pending()) long_frame = {true, now};
    return;
  }
  if (now - long_frame.since_ms < kQuitGraceMs) return;
  std::fprintf(stderr,
               "Stopped while running the instruction at %d of process %d: the frame did not end "
               "within a second of the request to quit\n",
               fault_ip, id);
  // The steps that are safe after an error are safe here: the game is
  // halfway through a frame.
  end_run(end_error, 26);
}

void interprete() {
  if (!host_options.input.empty()) load_input_script(host_options.input);
  inicializacion();
  while (procesos > 0 && !quit_requested()) {
    frame_boundary();
    // The start-up picture stays alone on screen for its time, or until a
    // key press or a click, which stays in the queue for the game.
    while (splash_on_display() && !quit_requested()) {
      platform::Waiting waiting = platform::input_waiting();
      if (waiting == platform::Waiting::quit) {
        tecla();
      } else if (waiting == platform::Waiting::press) {
        end_splash();
        break;
      }
      nap_ms(5);
      frame_boundary();
    }
    if (quit_requested()) break;
    frame_start();
    old_dump_type = mem[w::dump_type];
    old_restore_type = mem[w::restore_type];
    schedule();
    frame_end();
    if (frame_limit > 0 && frame_number >= frame_limit) break;
  }
}

void frame_reset() {
  ultimo_reloj = 0;
  ireloj = freloj = 100.0 / 24;
  max_saltos = volcados_saltados = saltar_volcado = 0;
  ffps = 24;
  dfps = 24;
  ss_status = 1;
  ss_time = 3000;
  ss_time_counter = ss_exit = 0;
  last_key_check = last_mou_check = last_joy_check = 0;
  old_dump_type = old_restore_type = 0;
  frame_limit = 0;
  frame_number = 0;
  long_frame = LongFrame{};
  comp = Composition{};
  background_to_buffer = pre_process_buffer = post_process_buffer = buffer_to_video = nullptr;
  post_process = ss_init = ss_frame = ss_end = nullptr;
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {42, "set_fps", 2, bi_set_fps},
};
}  // namespace

const BuiltinRows frame_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
