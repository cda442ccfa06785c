// The palette, fades and nearest-colour search.
//
// Glossary:
//   paleta        the game's palette, 256 x (r, g, b), components 0..63
//   dac           the displayed palette: paleta with the fade levels applied
//   dac4          paleta x 4 (a table of the transparency builder)
//   now_dacout_*  current fade level per channel (0 normal, 64 black, -64 white)
//   dacout_*      fade target per channel; dacout_speed the step per frame
//   activar_paleta pending uploads asked for by set_color and roll_palette
//   palcrc        checksum of paleta, made by nueva_paleta
//   last_c1       colour of the system font's ink
//   find_col      result of the last nearest-colour search
//   hacer_fade    makes nueva_paleta start a fade-in
//   system_dac    the default palette
//   nueva_paleta  installs paleta (transparency table, font colours, one fade step)
//   set_paleta    one fade step, recomputing dac
//   set_dac       uploads dac for presentation
#pragma once

#include <cstdint>
#include "core/builtin_registry.h"

namespace qor {

extern uint8_t paleta[768], dac[768], dac4[768];
extern const uint8_t system_dac[768];
extern int32_t now_dacout_r, now_dacout_g, now_dacout_b;
extern int32_t dacout_r, dacout_g, dacout_b, dacout_speed;
extern int32_t activar_paleta, palcrc, hacer_fade;
extern uint8_t last_c1, find_col;

void nueva_paleta();
void set_paleta();
void set_dac();
uint8_t find_color(int32_t r, int32_t g, int32_t b);
// Sets one presented colour (components 0..255) without touching paleta or
// dac: animations change what is shown, not the game's palette. The next
// change of dac presents dac again.
void set_presented_colour(int index, uint8_t r, uint8_t g, uint8_t b);
// Fade-in as fade_on starts it (targets 0, speed 8, the fading word).
void start_fade_on();

int32_t bi_fade(int32_t* a);
int32_t bi_fade_on(int32_t* a);
int32_t bi_fade_off(int32_t* a);
int32_t bi_roll_palette(int32_t* a);
int32_t bi_convert_palette(int32_t* a);
int32_t bi_set_color(int32_t* a);
int32_t bi_find_color(int32_t* a);

void palette_reset();

// Plug-in hooks (null: not set): before a new palette is installed, and
// after every computation of the displayed palette.
extern void (*process_palette)();
extern void (*process_active_palette)();

extern const BuiltinRows palette_builtins;

}  // namespace qor
