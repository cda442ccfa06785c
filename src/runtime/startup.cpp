// Start-up and the fade-out of a normal end.
#include "runtime/startup.h"

#include <cstring>
#include <ctime>

#include "library/maths.h"
#include "plugins/plugins.h"
#include "resources/graphics.h"
#include "resources/lookup.h"
#include "resources/palette_files.h"
#include "resources/system_font.h"
#include "core/record_watch.h"
#include "core/clock.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/frame.h"
#include "runtime/plugin_links.h"
#include "core/mem_checked.h"
#include "core/options.h"
#include "core/termination.h"
#include "video/mode7.h"
#include "video/palette.h"
#include "video/transparency.h"
#include "video/video.h"
#include "sound/sound.h"

namespace qor {

int32_t vvga_an = 0, vvga_al = 0;

namespace {

constexpr int32_t kVideoModeWords = 96;

// Root and main process: public words from the template, then their identity.
void make_first_record(int32_t rec) {
  check_words(iloc, iloc_pub_len);
  check_words(rec, iloc_len);
  std::memmove(mem + rec, mem + iloc, size_t(iloc_pub_len) * 4);
  mem[rec + f::id] = rec;
  mem[rec + f::scan_position] = rec;
  mem[rec + f::status] = st_alive;
}

void layout_process_area() {
  iloc = mem[w::template_address];
  iloc_pub_len = inicio_privadas = mem[w::public_length];
  iloc_len = mem[w::private_length] + mem[w::public_length];
  if (iloc_len & 1) iloc_len++;
  imem = mem[w::data_end];
  if ((imem & 1) == 0) imem++;
}

void create_first_records() {
  id_init = imem;
  id_start = id_end = imem = id_init + iloc_len;
  procesos = 1;
  check_words(int64_t(iloc) + f::box_x1, 1);
  mem[iloc + f::box_x1] = -1;
  make_first_record(id_init);
  make_first_record(id_start);
  mem[id_start + f::saved_ip] = mem[w::start_ip];
  mem[id_init + f::youngest_child] = id_start;
  mem[id_start + f::parent] = id_init;
  watch_start();
}

void start_black() {
  dacout_r = dacout_g = dacout_b = 0;
  dacout_speed = 8;
  now_dacout_r = now_dacout_g = now_dacout_b = 64;
  std::memset(paleta, 0, sizeof paleta);
  std::memset(dac, 0, sizeof dac);
  set_dac();
}

void default_blocks() {
  int32_t* m = mem + w::mouse;
  m[mouse_word::z] = -512;
  m[mouse_word::size] = 100;
  m[mouse_word::started] = 2;
  m[mouse_word::x] = vga_an / 2;
  m[mouse_word::y] = vga_al / 2;
  for (int32_t i = 0; i < kPlanes; i++) {
    int32_t* s = mem + scroll_block(i);
    s[scroll_word::depth] = 512;
    s[scroll_word::back_ratio] = 200;
    s[scroll_word::inner_region] = -1;
    s[scroll_word::outer_region] = -1;
    int32_t* p = mem + m7_block(i);
    p[m7_word::depth] = 256;
    p[m7_word::eye_height] = 32;
    p[m7_word::eye_distance] = 64;
    p[m7_word::focal_width] = 256;
    mem[w::m8 + 4 * i] = 256;
  }
}

void start_timing() {
  ireloj = freloj = 100.0 / 24;
  reloj = 0;
  use_fixed_clock(host_options.fixed_clock);
  // The first frame is due one frame interval after start-up. On the real
  // clock that interval is taken as spent by start-up itself, so the first
  // frame starts at once and sees the clock the fixed clock shows it (the
  // due time, whole hundredths).
  if (!host_options.fixed_clock) start_clock_at(static_cast<uint32_t>(freloj));
  ultimo_reloj = 0;
  dfps = 24;
  max_saltos = 0;
  volcados_saltados = saltar_volcado = 0;
  nomitidos = 0;
}

}  // namespace

void inicializacion() {
  layout_process_area();

  alloc_frame_buffers(vga_an, vga_al);
  if (!alloc_transparency_tables()) exer(1);

  create_first_records();

  for (Region& r : region) r = {0, vga_an, 0, vga_al};
  init_graphics_table();
  std::memset(mem + w::video_modes, 0, kVideoModeWords * 4);

  if (!build_system_font()) exer(1);
  // The calendar time; on the fixed clock a constant, so that headless runs
  // repeat to the pixel.
  init_rnd(host_options.fixed_clock ? 0 : static_cast<int32_t>(std::time(nullptr)));

  detectar_vesa();
  vvga_an = vga_an;
  vvga_al = vga_al;
  svmode();

  remember_mouse_position();
  start_black();
  paleta_cargada = 0;

  std::memset(mem + w::dirinfo, 0, (w::fileinfo - w::dirinfo) * 4);
  default_blocks();
  start_timing();

  std::memcpy(paleta, system_dac, sizeof paleta);
  nueva_paleta();
  adaptar_paleta = 0;

  packfile[0] = 0;
  npackfiles = 0;
  busca_packfile();
  init_volcado();

  init_sin_cos();

  export_services();
  ss_time = 3000;
  ss_time_counter = 0;
  ss_status = 1;
  activar_paleta = 0;
  // Auto-loaded plug-ins announce into the silent routine: only plug-ins
  // the game loads provide external functions.
  LookForAutoLoadDlls();
  COM_export = CMP_export;

  InitSound();

  // Steps run last registered first: the fade, then the plug-ins, then the
  // loader's video and keyboard restores. The fade's palette steps call the
  // palette hook, so the plug-ins close only after it.
  at_shutdown(close_plugins, end_normal | end_exit);
  at_shutdown(fade_to_black, end_normal);
}

void fade_to_black() {
  dacout_r = dacout_g = dacout_b = 64;
  dacout_speed = 4;
  // From white (-64) to black takes 32 steps of 4; the bound only guards
  // against a level that cannot reach its target.
  for (int i = 0; i < 256; i++) {
    if (now_dacout_r == 64 && now_dacout_g == 64 && now_dacout_b == 64) return;
    set_paleta();
    set_dac();
  }
}

void startup_reset() { vvga_an = vvga_al = 0; }

}  // namespace qor
