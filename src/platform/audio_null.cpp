// No sound: a machine without an audio device. Nothing opens, nothing loads,
// nothing plays.
#include "platform/platform.h"

namespace qor::platform {

// Opening always fails, so audio_open stays false and the error text below is what a caller can
// report.
bool open_audio(const AudioSettings&) { return false; }
void close_audio() {}
bool audio_open() { return false; }
const char* audio_error() { return "this program has no sound"; }
unsigned init_decoders(unsigned) { return 0; }
int load_sound(const uint8_t*, size_t) { return -1; }
void free_sound(int) {}
// count must point somewhere: it is written, to zero, even though no sound exists.
const int16_t* sound_samples(int, size_t* count) {
  *count = 0;
  return nullptr;
}
int play_channel(int, int, int, ChannelEffect, void*) { return -1; }
void stop_channel(int) {}
int channel_playing(int) { return 0; }
void set_channel_volume(int, int) {}
void set_channel_panning(int, int, int) {}
void set_master_volume(int) {}
int load_music(const uint8_t*, size_t) { return -1; }
void free_music(int) {}
bool play_music(int, int) { return false; }
void stop_music() {}
bool music_playing() { return false; }
void set_music_volume(int) {}
// -1 is the same value the SDL back end gives when nothing is playing.
double music_position() { return -1; }
bool set_music_position(double) { return false; }

}  // namespace qor::platform
