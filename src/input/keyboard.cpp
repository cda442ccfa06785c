// Keyboard state: held keys, the shift state, the typed character and the
// Alt+X quit request.
#include "input/keyboard.h"

#include <cstdio>
#include <cstring>

#include "core/data_area.h"
#include "core/errors.h"

namespace qor {

uint8_t kbdFLAGS[128] = {};
int32_t alt_x = 0;

namespace {

int32_t valid_code(int32_t code) { return code < 0 || code > 127 ? 0 : code; }

// The bit a key adds to the shift state by itself when it goes down.
int32_t own_shift_bit(int32_t code) {
  switch (code) {
    case 82: return 128;  // Insert
    case 54: return 1;    // right Shift
    case 42: return 2;    // left Shift
    case 29: return 4;    // Ctrl
    case 56: return 8;    // Alt
    default: return 0;
  }
}

}  // namespace

void check_alt_x() {
  if (mem && (mem[w::shift_state] & 8) && mem[w::scan_code] == 45) alt_x = 1;
}

void key_down(int32_t code, int32_t shift_bits, uint32_t ch) {
  code = valid_code(code);
  if (mem) {
    // Bits collect over key-downs until the next key-up.
    mem[w::shift_state] |= own_shift_bit(code) | shift_bits;
    mem[w::scan_code] = code;
    // A character beyond ASCII leaves the key's hardware code byte, which
    // here is its PC scan code.
    mem[w::ascii] = ch <= 127 ? int32_t(ch) : code;
  }
  kbdFLAGS[code] = 1;
}

void key_up(int32_t code, int32_t shift_bits) {
  code = valid_code(code);
  // A modifier still held survives: the event's modifier set still has it.
  if (mem) mem[w::shift_state] = shift_bits;
  kbdFLAGS[code] = 0;
}

void text_typed(uint32_t ch) {
  if (mem && ch != 0 && ch <= 127) mem[w::ascii] = int32_t(ch);
}

// The key table is fixed at build time and text input starts with the
// window; what is left is the trace line and a clean table of held keys.
void kbdInit() {
  std::printf("SDL KEY INIT\n");
  std::memset(kbdFLAGS, 0, sizeof kbdFLAGS);
}

void inject_key(int32_t scan_code, bool down) {
  int32_t held = 0;
  for (int32_t modifier : {29, 56, 42, 54})
    if (kbdFLAGS[modifier] && scan_code != modifier) held |= own_shift_bit(modifier);
  if (down)
    key_down(scan_code, held, 0);
  else
    key_up(scan_code, held);
  check_alt_x();
}

// Key repeat and text input are left as they were found; there is nothing
// else of the player's keyboard to give back.
void kbdReset() {}

void keyboard_reset() {
  std::memset(kbdFLAGS, 0, sizeof kbdFLAGS);
  alt_x = 0;
}

int32_t bi_key(int32_t* a) {
  int32_t k = a[0];
  if (k >= 1 && k <= 127) return kbdFLAGS[k];
  e(101);
  return k;
}

namespace {
constexpr BuiltinRow kBuiltinRows[] = {
    {1, "key", 1, bi_key},
};
}  // namespace

const BuiltinRows keyboard_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
