// The table of 166 built-ins and the dispatcher. Each built-in lives in the
// file of the subsystem that owns it; this file only points at them.
#include "runtime/builtins.h"

#include <array>
#include <string>

#include "collision/collision.h"
#include "collision/path_find.h"
#include "input/joystick.h"
#include "library/map_edit.h"
#include "input/keyboard.h"
#include "library/maths.h"
#include "library/strings.h"
#include "library/sort.h"
#include "library/calculate.h"
#include "library/files.h"
#include "library/save_load.h"
#include "library/memory_blocks.h"
#include "library/packed_files.h"
#include "resources/fonts.h"
#include "resources/graphics.h"
#include "resources/image_writers.h"
#include "resources/palette_files.h"
#include "core/builtin_names.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/frame.h"
#include "runtime/interpreter.h"
#include "core/mem_checked.h"
#include "core/record_watch.h"
#include "runtime/processes.h"
#include "video/video.h"
#include "video/drawings.h"
#include "video/mode7.h"
#include "video/palette.h"
#include "video/scroll.h"
#include "video/texts.h"
#include "sound/cd.h"
#include "sound/fli.h"
#include "sound/songs.h"
#include "sound/sound.h"

namespace qor {

namespace {

// The built-ins that change no watched record word (record_watch.h), or only
// through code that notes its writes: the ones a game calls every frame in
// every process. After any other built-in the scheduler looks at every record
// again, since such a built-in writes where the game tells it.
constexpr int kWritesNoted[] = {
    0,   1,   6,   7,   8,   9,   10,  11,  12,  13,  16,  17,  18,  19,  21,  28,  29,
    31,  39,  40,  41,  42,  49,  50,  56,  57,  60,  61,  62,  65,  66,  120, 141, 142,
    143, 144, 145, 146, 147, 148, 149, 150,
};
constexpr std::array<bool, kBuiltinCount> notes_its_writes() {
  std::array<bool, kBuiltinCount> t{};
  for (int n : kWritesNoted) t[size_t(n)] = true;
  return t;
}
constexpr std::array<bool, kBuiltinCount> kNotesItsWrites = notes_its_writes();


// Every subsystem's rows; a new subsystem adds its rows here.
const BuiltinRows* const kSubsystems[] = {
    &process_builtins,  &error_builtins,      &frame_builtins,       &video_builtins,
    &palette_builtins,  &keyboard_builtins,   &joystick_builtins,    &maths_builtins,
    &map_edit_builtins, &string_builtins,     &graphics_builtins,    &palette_file_builtins,
    &image_writer_builtins, &font_builtins, &text_paint_builtins,
    &path_find_builtins, &collision_builtins,
    &sort_builtins,
    &calculate_builtins,
    &scroll_builtins,
    &mode7_builtins,
    &drawing_builtins,
    &file_builtins,
    &save_load_builtins,
    &memory_block_builtins,
    &packed_file_builtins,
    &sound_builtins, &song_builtins, &fli_builtins, &cd_builtins,
};

// The rows are constants, so they are in place before this table is built.
std::array<BuiltinFn, kBuiltinCount> assemble() {
  std::array<BuiltinFn, kBuiltinCount> t{};
  for (const BuiltinRows* rows : kSubsystems)
    for (size_t k = 0; k < rows->count; k++) t[size_t(rows->rows[k].number)] = rows->rows[k].fn;
  return t;
}
const std::array<BuiltinFn, kBuiltinCount> kTable = assemble();

[[noreturn]] [[gnu::cold]] void missing(int number) {
  std::string what = "the built-in ";
  what += fname[number];
  what += " (" + std::to_string(number) + ")";
  not_available(what.c_str());
}

}  // namespace

int builtin_claims(int number) {
  int n = 0;
  for (const BuiltinRows* rows : kSubsystems)
    for (size_t k = 0; k < rows->count; k++) n += rows->rows[k].number == number;
  return n;
}

BuiltinFn builtin_implementation(int number) {
  return number >= 0 && number < kBuiltinCount ? kTable[size_t(number)] : nullptr;
}

void function() {
  int32_t number = mem[ip] & 0xFF;  // the instruction's second word, checked at fetch
  ip++;
  v_function = number;
  if (!error_file.empty()) error_file.clear();
  if (number >= kBuiltinCount) return;
  int n = kBuiltinArgs[number];
  if (n < 0) return;  // a name without an implementation: the stack stays as it is
  BuiltinFn fn = kTable[size_t(number)];
  if (!fn) missing(number);
  int32_t base = sp - n + 1;
  if (base < 0) fault_stack(false);
  if (base >= kPilaWords) fault_stack(true);
  int32_t result = fn(pila + base);
  if (!kNotesItsWrites[size_t(number)]) note_unknown_writes();
  sp = base;
  pila[sp] = result;
}

}  // namespace qor
