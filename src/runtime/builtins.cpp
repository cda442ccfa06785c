// The table of 166 built-ins and the dispatcher. Each built-in lives in the
// file of the subsystem that owns it; this file only points at them.
#include "runtime/builtins.h"

#include <array>
#include <string>

#include "input/joystick.h"
#include "library/map_edit.h"
#include "library/maths.h"
#include "resources/fonts.h"
#include "resources/graphics.h"
#include "resources/image_writers.h"
#include "resources/palette_files.h"
#include "runtime/builtin_names.h"
#include "runtime/data_area.h"
#include "runtime/errors.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "runtime/mem_checked.h"
#include "runtime/processes.h"
#include "video/video.h"
#include "video/palette.h"

namespace qor {

namespace {

constexpr std::array<BuiltinFn, kBuiltinCount> make_table() {
  std::array<BuiltinFn, kBuiltinCount> t{};
  t[0] = bi_signal;
  t[1] = bi_key;
  t[9] = bi_get_id;
  t[36] = bi_set_mode;
  t[14] = bi_fade;
  t[22] = bi_define_region;
  t[28] = bi_put_pixel;
  t[29] = bi_get_pixel;
  t[33] = bi_clear_screen;
  t[7] = bi_graphic_info;
  t[23] = bi_xput;
  t[24] = bi_put;
  t[25] = bi_put_screen;
  t[26] = bi_map_xput;
  t[27] = bi_map_put;
  t[30] = bi_map_put_pixel;
  t[31] = bi_map_get_pixel;
  t[32] = bi_get_point;
  t[63] = bi_map_block_copy;
  t[69] = bi_get_real_point;
  t[111] = bi_screen_copy;
  t[42] = bi_set_fps;
  t[47] = bi_system;
  t[57] = bi_abs;
  t[58] = bi_fade_on;
  t[59] = bi_fade_off;
  t[66] = bi_let_me_alone;
  t[67] = bi_exit;
  t[68] = bi_roll_palette;
  t[72] = bi_convert_palette;
  t[78] = bi_set_color;
  t[83] = bi_char;
  t[139] = bi_ignore_error;
  t[163] = bi_find_color;
  t[2] = bi_load_pal;
  t[3] = bi_load_fpg;
  t[20] = bi_unload_fpg;
  t[73] = bi_load_map;
  t[75] = bi_unload_map;
  t[87] = bi_new_map;
  t[140] = bi_save_pcx;
  t[151] = bi_save_map;
  t[164] = bi_load_screen;
  t[165] = bi_force_pal;
  t[10] = bi_get_distx;
  t[11] = bi_get_disty;
  t[12] = bi_get_angle;
  t[13] = bi_get_dist;
  t[21] = bi_rand;
  t[49] = bi_fget_dist;
  t[50] = bi_fget_angle;
  t[56] = bi_advance;
  t[60] = bi_rand_seed;
  t[61] = bi_sqrt;
  t[62] = bi_pow;
  t[65] = bi_near_angle;
  t[82] = bi_x_advance;
  t[141] = bi_sin;
  t[142] = bi_cos;
  t[143] = bi_tan;
  t[144] = bi_asin;
  t[145] = bi_acos;
  t[146] = bi_atan;
  t[147] = bi_atan2;
  t[70] = bi_get_joy_button;
  t[71] = bi_get_joy_position;
  t[15] = bi_load_fnt;
  t[16] = bi_write;
  t[17] = bi_write_int;
  t[18] = bi_delete_text;
  t[19] = bi_move_text;
  t[76] = bi_unload_fnt;
  t[152] = bi_write_in_map;
  return t;
}
constexpr std::array<BuiltinFn, kBuiltinCount> kTable = make_table();

[[noreturn]] [[gnu::cold]] void missing(int number) {
  std::string what = "the built-in ";
  what += fname[number];
  what += " (" + std::to_string(number) + ")";
  not_available(what.c_str());
}

}  // namespace

BuiltinFn builtin_implementation(int number) {
  return number >= 0 && number < kBuiltinCount ? kTable[size_t(number)] : nullptr;
}

void function() {
  int32_t number = mem[ip] & 0xFF;  // the instruction's second word, checked at fetch
  ip++;
  v_function = number;
  if (number >= kBuiltinCount) return;
  int n = kBuiltinArgs[number];
  if (n < 0) return;  // a name without an implementation: the stack stays as it is
  BuiltinFn fn = kTable[size_t(number)];
  if (!fn) missing(number);
  int32_t base = sp - n + 1;
  if (base < 0) fault_stack(false);
  if (base >= kPilaWords) fault_stack(true);
  int32_t result = fn(pila + base);
  sp = base;
  pila[sp] = result;
}

int32_t bi_abs(int32_t* a) {
  int32_t v = a[0];
  return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

int32_t bi_char(int32_t* a) {
  int32_t v = a[0];
  return v >= 256 ? byte_at(v, 0) : v;
}

}  // namespace qor
