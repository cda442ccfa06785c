// Songs through the platform's music stream.
#include "sound/songs.h"

#include <cmath>
#include <cstdio>

#include "core/allocation.h"
#include "core/mem_checked.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace qor {

SongSlot cancion[kSongs];

namespace {

// A slot is in use exactly when it holds a copy of the file. Numbers out of range count as free,
// so the built-ins ignore them and return the number unchanged.
bool in_use(int32_t n) { return n >= 0 && n < kSongs && cancion[n].data; }

}  // namespace

// Decodes the caller's bytes once only as a test, and frees that trial at once. The music that is
// kept is decoded from a copy the slot owns, because the mixer reads the bytes while the song
// plays. Returns -1 for a bad file, no free slot or a failed copy, and no slot is changed in any
// of these cases.
int32_t LoadSong(const uint8_t* data, size_t size, int32_t loop) {
  int trial = platform::load_music(data, size);
  if (trial < 0) return -1;
  platform::free_music(trial);
  int slot = -1;
  for (int i = 0; i < kSongs; i++)
    if (!cancion[i].data) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  std::unique_ptr<std::vector<uint8_t>> copy;
  if (!within_memory([&] { copy = std::make_unique<std::vector<uint8_t>>(data, data + size); }))
    return -1;
  int music = platform::load_music(copy->data(), copy->size());
  // On this failure copy is freed on return and the slot stays free.
  if (music < 0) return -1;
  cancion[slot].data = std::move(copy);
  cancion[slot].loop = loop;
  cancion[slot].music = music;
  return slot;
}

namespace {

int32_t bi_load_song(int32_t* a) {
  std::vector<uint8_t> bytes;
  int32_t failed;
  if (!fetch_sound_file(string_arg(a[0]), bytes, 167, -1, &failed)) return failed;
  return LoadSong(bytes.data(), bytes.size(), a[1]);
}

int32_t bi_unload_song(int32_t* a) {
  int32_t n = a[0];
  if (in_use(n)) {
    platform::free_music(cancion[n].music);  // stops it first when it plays
    cancion[n] = SongSlot{};
  }
  return n;
}

int32_t bi_song(int32_t* a) {
  int32_t n = a[0];
  if (in_use(n)) {
    platform::stop_music();
    // Passes -1 as the repeat count for a song loaded with a nonzero loop flag, and 0 otherwise.
    platform::play_music(cancion[n].music, cancion[n].loop ? -1 : 0);
    std::printf("Playing song %d\n", n);
  }
  return n;
}

int32_t bi_stop_song(int32_t*) {
  platform::stop_music();
  return 0;
}

// Positions are hundredths of a second, as far as the song's decoder can
// tell them; 0 when it cannot.
int32_t bi_set_song_pos(int32_t* a) {
  // Hundredths become seconds, so 250 becomes 2.5. A negative position is ignored but still
  // returned as given.
  if (a[0] >= 0) platform::set_music_position(a[0] / 100.0);
  return a[0];
}

int32_t bi_get_song_pos(int32_t*) {
  double s = platform::music_position();
  // !(s >= 0) also catches NaN. The bound of 2e7 seconds keeps s * 100 at 2e9 or below, inside
  // int32.
  if (!(s >= 0) || s > 2e7) return 0;
  return int32_t(std::floor(s * 100.0));
}

int32_t bi_get_song_line(int32_t*) { return 0; }

int32_t bi_is_playing_song(int32_t*) { return platform::music_playing() ? 1 : 0; }

constexpr BuiltinRow kBuiltinRows[] = {
    {113, "load_song", 2, bi_load_song},     {114, "unload_song", 1, bi_unload_song},
    {115, "song", 1, bi_song},               {116, "stop_song", 0, bi_stop_song},
    {117, "set_song_pos", 1, bi_set_song_pos}, {118, "get_song_pos", 0, bi_get_song_pos},
    {119, "get_song_line", 0, bi_get_song_line}, {121, "is_playing_song", 0, bi_is_playing_song},
};

}  // namespace

// Stops the stream before freeing the music of each loaded slot, then empties every slot so that
// in_use finds them all free.
void songs_reset() {
  platform::stop_music();
  for (SongSlot& s : cancion) {
    if (s.data) platform::free_music(s.music);
    s = SongSlot{};
  }
}

const BuiltinRows song_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
