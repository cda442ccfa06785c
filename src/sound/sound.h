// Sound effects and channels: the 128 sound slots, the 64 channel records
// and the effect that plays a channel at its own speed.
//
// Glossary:
//   sonido      the sound table: in use, the mixer's sound, the loop flag
//   channels    the channel table, one record per mixer channel
//   freqEffect  replaces a channel's audio on every mixer pass with the
//               sound read at frequency/256 of its speed; decides ends and loops
//   pcm2wav     turns a sound file into a WAVE image (raw 8-bit PCM is wrapped)
//   InitSound   opens the audio device once, at start-up
//   initted     the device has been asked for
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/builtin_registry.h"

namespace qor {

constexpr int kSounds = 128;
constexpr int kChannels = 64;

struct SoundSlot {
  uint8_t in_use = 0;
  int chunk = -1;    // the platform's handle
  uint8_t loop = 0;  // low 8 bits of what the game gave; 1 repeats
};

// Shared with the audio thread: every field is read there while the game
// may write it.
struct ChannelRecord {
  std::atomic<int32_t> frecuencia{256};  // 256 = the sound's own speed
  std::atomic<int32_t> volumen{0};       // 0..511, the game's value
  std::atomic<int32_t> canal{0};
  std::atomic<int32_t> sonido{-1};
  std::atomic<int32_t> pos{0};           // in 16-bit values
  // Set at start, read by the effect.
  std::atomic<const int16_t*> samples{nullptr};
  std::atomic<int32_t> count{0};         // 16-bit values of the sound
  std::atomic<bool> loop{false};
  // The effect reached the end of a sound that does not loop: the channel is
  // silent from then on, and the game's thread halts it.
  std::atomic<bool> ended{false};
};

extern SoundSlot sonido[kSounds];
extern ChannelRecord channels[kChannels];
extern bool initted;

// Size of the WAVE header put in front of raw PCM.
constexpr size_t kWavHeader = 44;
// The sound file as a WAVE image in `out`. 0: raw PCM wrapped; 1: already a
// WAVE file, copied, with any chunk that claims more than the file holds cut
// to the end of the file.
int pcm2wav(const uint8_t* in, size_t size, std::vector<uint8_t>& out);

// One mixer pass of the effect over `values` 16-bit values of `buf`, reading
// `data` (`end` values). True when a sound without its loop flag ended.
bool freq_pass(ChannelRecord& ch, const int16_t* data, int32_t end, bool loop, int16_t* buf,
               int values);

// Reads the file a sound, song or animation loader is given (pack file
// first). False after reporting why, with the loader's result in *result: a
// missing file is the loader's own error `missing` with `missing_result`.
bool fetch_sound_file(char* name, std::vector<uint8_t>& bytes, int missing, int32_t missing_result,
                      int32_t* result);

void InitSound();
// Loads a sound from the bytes of its file; the slot or -1.
int32_t LoadSound(const uint8_t* data, size_t size, int32_t loop);

void sound_reset();

extern const BuiltinRows sound_builtins;

}  // namespace qor
