// The FLI/FLC animation player: one animation at a time, decoded frame by
// frame into the background at the place the game gives, clipped to it.
//
// Glossary:
//   flc        the player's state: the file's bytes, its header, where the
//              next frame's header is, the frame counter
//   Nextframe  frame_fli's work: the next frame read and decoded
//   StartFLI   start_fli's work once the file is found
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/builtin_registry.h"
#include "sound/flic_decode.h"

namespace qor {

struct FlicPlayer {
  bool open = false;
  bool ended = false;    // a damaged frame ended playback
  std::string name;
  std::vector<uint8_t> bytes;
  FlicHeader header;
  size_t next = 0;       // offset of the next frame's header
  uint16_t frame = 0;    // frames shown since the start
  int32_t x = 0, y = 0;
};
extern FlicPlayer flc;

// The frames of the animation now open, -1 when its header is wrong.
int32_t StartFLI(const char* name, std::vector<uint8_t> bytes, int32_t x, int32_t y);
int32_t Nextframe();

void fli_reset();

extern const BuiltinRows fli_builtins;

}  // namespace qor
