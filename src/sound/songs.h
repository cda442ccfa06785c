// Songs: the 128 song slots and the one music stream of the mixer.
//
// Glossary:
//   cancion   the song table: the copy of the file, the loop flag, the
//             mixer's music decoded from the copy
//   LoadSong  trial decode, then a slot; the slot number or -1
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/builtin_registry.h"

namespace qor {

constexpr int kSongs = 128;

struct SongSlot {
  // The file's bytes; the mixer reads them while the song plays. Empty: free.
  std::unique_ptr<std::vector<uint8_t>> data;
  int32_t loop = 0;
  int music = -1;
};

extern SongSlot cancion[kSongs];

int32_t LoadSong(const uint8_t* data, size_t size, int32_t loop);

void songs_reset();

extern const BuiltinRows song_builtins;

}  // namespace qor
