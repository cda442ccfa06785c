// Sound effects and channels through the platform's mixer.
#include "sound/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/allocation.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "core/options.h"
#include "platform/platform.h"
#include "resources/lookup.h"

namespace qor {

SoundSlot sonido[kSounds];
ChannelRecord channels[kChannels];
bool initted = false;

namespace {

// Words 5, 6 and 7 of the set-up block: master, effects and CD volume, 0..15.
constexpr int32_t kMasterVolume = w::setup + 5;
constexpr int32_t kEffectsVolume = w::setup + 6;
constexpr int32_t kCdVolume = w::setup + 7;

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool is_wav(const uint8_t* in, size_t size) {
  return size >= 12 && std::memcmp(in, "RIFF", 4) == 0 && std::memcmp(in + 8, "WAVE", 4) == 0;
}

// A chunk whose length claims more than the file holds is cut to what is
// there: the mixer's reader would otherwise ask for memory to match the claim.
void fit_chunks_to_file(std::vector<uint8_t>& wav) {
  size_t at = 12;
  while (wav.size() - at >= 8) {
    uint32_t len = uint32_t(wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16) | uint32_t(wav[at + 7]) << 24;
    size_t room = wav.size() - at - 8;
    if (len > room) {
      len = uint32_t(room);
      put32(wav.data() + at + 4, len);
    }
    at += 8 + size_t(len) + (len & 1);
    if (at > wav.size()) break;
  }
}

bool valid_channel(int32_t c) { return c >= 0 && c < kChannels; }

// A sound that ended inside the effect is halted here, on the game's thread:
// halting a channel from its own effect does not always stick.
void reap_ended() {
  for (int c = 0; c < kChannels; c++)
    if (channels[c].ended.load()) {
      platform::stop_channel(c);
      channels[c].ended.store(false);
    }
}

void effect(int chan, int16_t* buf, int values, void*) {
  if (!valid_channel(chan)) return;
  ChannelRecord& ch = channels[chan];
  if (ch.ended.load()) {
    std::fill(buf, buf + std::max(values, 0), int16_t(0));
    return;
  }
  if (freq_pass(ch, ch.samples.load(), ch.count.load(), ch.loop.load(), buf, values))
    ch.ended.store(true);
}

int32_t clamp_volume(int32_t v) { return std::clamp(v, 0, 511); }
int32_t clamp_frequency(int32_t f) { return std::max(f, 8); }

}  // namespace

int pcm2wav(const uint8_t* in, size_t size, std::vector<uint8_t>& out) {
  if (is_wav(in, size)) {
    out.assign(in, in + size);
    fit_chunks_to_file(out);
    return 1;
  }
  out.assign(kWavHeader + size, 0);
  uint8_t* h = out.data();
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, uint32_t(size + 36));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 1);
  put32(h + 24, 11025);
  put32(h + 28, 11025);
  put16(h + 32, 1);
  put16(h + 34, 8);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, uint32_t(size));
  if (size) std::memcpy(h + kWavHeader, in, size);
  return 0;
}

bool freq_pass(ChannelRecord& ch, const int16_t* data, int32_t end, bool loop, int16_t* buf,
               int values) {
  if (values <= 0) return false;
  int32_t f = ch.frecuencia.load();
  float step;
  if (f > 1024) {
    ch.frecuencia.store(1024);
    step = 4.0f;
  } else if (f < 0) {
    ch.frecuencia.store(0);
    step = 0.0f;
  } else {
    step = float(f) / 256.0f;
  }
  int32_t pos = std::max(ch.pos.load(), 0);
  if (!data) end = 0;
  float v = 0.0f;
  int written = 0;
  while (written < values - 1 && float(pos) + v < float(end)) {
    int64_t at = int64_t(pos) + int64_t(v);
    // Single precision may round a far position past the end.
    if (at >= end) break;
    buf[written++] = data[at];
    v += step;
  }
  pos += int32_t(v);
  bool ended = false;
  if (pos >= end) {
    if (loop)
      pos = 0;
    else
      ended = true;
  }
  ch.pos.store(pos);
  std::fill(buf + written, buf + values, int16_t(0));
  return ended;
}

void InitSound() {
  if (initted) return;
  initted = true;
  // Without a window or with sound turned off the runtime is a machine
  // without an audio device, and says nothing about it.
  if (host_options.headless || host_options.mute) return;
  platform::AudioSettings settings;
  if (!platform::open_audio(settings)) {
    std::fprintf(stderr, "Unable to initialize audio: %s\n", platform::audio_error());
    return;
  }
  unsigned got = platform::init_decoders(platform::kAllDecoders);
  static const struct {
    unsigned bit;
    const char* name;
  } kNames[] = {{platform::decoder_flac, "FLAC"},
                {platform::decoder_mod, "MOD"},
                {platform::decoder_mp3, "MP3"},
                {platform::decoder_ogg, "OGG"},
                {platform::decoder_midi, "FLUIDSYNTH"}};
  if (got != platform::kAllDecoders) {
    std::printf("Mix_Init error: %s\n", platform::audio_error());
    std::string missing;
    for (const auto& n : kNames)
      if (!(got & n.bit)) missing += std::string(" ") + n.name;
    std::fprintf(stderr, "Sound decoders missing:%s\n", missing.c_str());
  }
  if (!got) std::printf("None");
  for (const auto& n : kNames)
    if (got & n.bit) std::printf("%s ", n.name);
  std::printf("\n");
}

bool fetch_sound_file(char* name, std::vector<uint8_t>& bytes, int missing, int32_t missing_result,
                      int32_t* result) {
  Fetch f = fetch_resource(name, bytes);
  *result = f == Fetch::not_found ? missing_result : 0;
  switch (f) {
    case Fetch::ok: return true;
    case Fetch::not_found: e(missing); break;
    case Fetch::no_memory: e(100); break;
    case Fetch::empty_entry: e(200); break;
  }
  return false;
}

int32_t LoadSound(const uint8_t* data, size_t size, int32_t loop) {
  int slot = -1;
  for (int i = 0; i < kSounds; i++)
    if (!sonido[i].in_use) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  std::vector<uint8_t> image;
  if (!within_memory([&] {
        pcm2wav(data, size, image);
        // Zeros after the image, for WAVE files whose data chunk claims a
        // little more than the file holds.
        image.resize(image.size() + 255, 0);
      })) {
    std::printf("\n\nError: Memoria insuficiente.");
    std::printf("failed: err %d\n", 4);
    return -1;
  }
  int chunk = platform::load_sound(image.data(), image.size());
  if (chunk < 0) {
    std::printf("Mix_LoadWAV: %s\n", platform::audio_error());
    return -1;
  }
  sonido[slot].in_use = 1;
  sonido[slot].chunk = chunk;
  sonido[slot].loop = uint8_t(loop);
  return slot;
}

namespace {

int32_t bi_load_pcm(int32_t* a) {
  std::vector<uint8_t> bytes;
  int32_t failed;
  if (!fetch_sound_file(string_arg(a[0]), bytes, 128, -1, &failed)) return failed;
  return LoadSound(bytes.data(), bytes.size(), a[1]);
}

int32_t bi_unload_pcm(int32_t* a) {
  int32_t n = a[0];
  if (n >= 0 && n < kSounds && sonido[n].in_use) {
    // Channels playing it stop before its samples go.
    for (int c = 0; c < kChannels; c++)
      if (channels[c].sonido.load() == n && platform::channel_playing(c)) platform::stop_channel(c);
    platform::free_sound(sonido[n].chunk);
    sonido[n] = SoundSlot{};
  }
  return n;
}

int32_t bi_sound(int32_t* a) {
  int32_t n = a[0], vol = clamp_volume(a[1]), freq = clamp_frequency(a[2]);
  if (n < 0 || n >= kSounds || !sonido[n].in_use) return -1;
  reap_ended();
  size_t count = 0;
  const int16_t* samples = platform::sound_samples(sonido[n].chunk, &count);
  if (!samples) return -1;
  for (int c = 0; c < kChannels; c++) {
    if (platform::channel_playing(c)) continue;
    // The record is complete before the channel starts and the effect reads it.
    ChannelRecord& ch = channels[c];
    ch.frecuencia.store(freq);
    ch.volumen.store(vol);
    ch.pos.store(0);
    ch.canal.store(c);
    ch.sonido.store(n);
    ch.samples.store(samples);
    ch.count.store(int32_t(std::min<size_t>(count, INT32_MAX)));
    ch.loop.store(sonido[n].loop == 1);
    ch.ended.store(false);
    platform::set_channel_volume(c, vol / 2);
    platform::set_channel_panning(c, 255, 255);
    if (platform::play_channel(c, sonido[n].chunk, -1, effect, nullptr) != c) return -1;
    return c;
  }
  return -1;
}

int32_t bi_stop_sound(int32_t* a) {
  int32_t c = a[0];
  reap_ended();
  // Any other negative number is no channel at all.
  if (c == -1 || valid_channel(c)) platform::stop_channel(c);
  return 0;
}

int32_t bi_change_sound(int32_t* a) {
  int32_t c = a[0], vol = clamp_volume(a[1]), freq = clamp_frequency(a[2]);
  if (valid_channel(c)) {
    channels[c].frecuencia.store(freq);
    channels[c].volumen.store(vol);
    platform::set_channel_volume(c, vol / 2);
  }
  return c;
}

int32_t bi_is_playing_sound(int32_t* a) {
  int32_t c = a[0];
  reap_ended();
  if (c != -1 && !valid_channel(c)) return 0;
  return platform::channel_playing(c);
}

// Volume as change_sound sets it; panning 0 is all left, 255 all right, and
// the middle keeps both sides at full level.
int32_t bi_change_channel(int32_t* a) {
  int32_t c = a[0], vol = clamp_volume(a[1]), pan = std::clamp(a[2], 0, 255);
  if (valid_channel(c) && platform::channel_playing(c)) {
    channels[c].volumen.store(vol);
    platform::set_channel_volume(c, vol / 2);
    platform::set_channel_panning(c, std::min(255, 2 * (255 - pan)), std::min(255, 2 * pan));
  }
  return c;
}

int32_t bi_reset_sound(int32_t*) { return 0; }

// The set-up block's master and effects volumes scale every channel, and the
// master volume the songs.
int32_t bi_set_volume(int32_t*) {
  for (int32_t w : {kMasterVolume, kEffectsVolume, kCdVolume}) mem[w] = std::clamp(mem[w], 0, 15);
  platform::set_master_volume(128 * mem[kMasterVolume] * mem[kEffectsVolume] / 225);
  platform::set_music_volume(128 * mem[kMasterVolume] / 15);
  return 0;
}

constexpr BuiltinRow kBuiltinRows[] = {
    {37, "load_pcm/wav", 2, bi_load_pcm},
    {38, "unload_pcm/wav", 1, bi_unload_pcm},
    {39, "sound", 3, bi_sound},
    {40, "stop_sound", 1, bi_stop_sound},
    {41, "change_sound", 3, bi_change_sound},
    {74, "reset_sound", 0, bi_reset_sound},
    {77, "set_volume", 0, bi_set_volume},
    {120, "is_playing_sound", 1, bi_is_playing_sound},
    {155, "change_channel", 3, bi_change_channel},
};

}  // namespace

void sound_reset() {
  platform::stop_channel(-1);
  for (SoundSlot& s : sonido) {
    if (s.in_use) platform::free_sound(s.chunk);
    s = SoundSlot{};
  }
  for (ChannelRecord& ch : channels) {
    ch.frecuencia.store(256);
    ch.volumen.store(0);
    ch.canal.store(0);
    ch.sonido.store(-1);
    ch.pos.store(0);
    ch.samples.store(nullptr);
    ch.count.store(0);
    ch.loop.store(false);
    ch.ended.store(false);
  }
  initted = false;
}

const BuiltinRows sound_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
