// The audio device and the mixer through SDL2_mixer. Sounds and songs are
// kept in small tables indexed by the handles the sound subsystem holds.
//
// The mixer is loaded when audio is first opened, not when the runtime
// starts: with its decoders it pulls in dozens of shared libraries, which a
// run without sound (headless, muted) never needs.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace qor::platform {

namespace {

// The mixer's functions this file uses, each found by name in the library.
#define QOR_MIXER_FUNCTIONS(F)                                                              \
  F(AllocateChannels) F(CloseAudio) F(FreeChunk) F(FreeMusic) F(GetMusicPosition)           \
  F(HaltChannel) F(HaltMusic) F(Init) F(LoadMUS_RW) F(LoadWAV_RW) F(MasterVolume)           \
  F(OpenAudio) F(PlayChannel) F(PlayMusic) F(Playing) F(PlayingMusic) F(Quit)               \
  F(RegisterEffect) F(SetMusicPosition) F(SetPanning) F(SetSoundFonts) F(UnregisterEffect)  \
  F(Volume) F(VolumeMusic)

struct Mixer {
  void* library = nullptr;
#define QOR_MIXER_POINTER(name) decltype(&::Mix_##name) name = nullptr;
  QOR_MIXER_FUNCTIONS(QOR_MIXER_POINTER)
#undef QOR_MIXER_POINTER
};
Mixer mix;

// Loads the mixer once; false (with SDL's reason) when it or one of its
// functions is missing.
bool load_mixer() {
  if (mix.library) return true;
  void* lib = SDL_LoadObject(QORLUNE_MIXER_LIBRARY);
  if (!lib) return false;
  Mixer m;
  m.library = lib;
  bool all = true;
#define QOR_MIXER_LOAD(name)                                                             \
  m.name = reinterpret_cast<decltype(&::Mix_##name)>(SDL_LoadFunction(lib, "Mix_" #name)); \
  all = all && m.name;
  QOR_MIXER_FUNCTIONS(QOR_MIXER_LOAD)
#undef QOR_MIXER_LOAD
  if (!all) {
    SDL_UnloadObject(lib);
    return false;
  }
  mix = m;
  return true;
}

struct EffectSlot {
  ChannelEffect fn = nullptr;
  void* user = nullptr;
};

struct Audio {
  bool subsystem = false;  // SDL's audio subsystem is up
  bool open = false;       // the mixer is open
  bool fonts_set = false;
  const char* error = "audio is not open";
  std::vector<Mix_Chunk*> sounds;
  std::vector<Mix_Music*> songs;
  std::vector<EffectSlot> effects;
};
Audio au;

// The trampoline SDL2_mixer calls on the audio thread.
void run_effect(int chan, void* stream, int len, void*) {
  if (chan < 0 || size_t(chan) >= au.effects.size()) return;
  const EffectSlot& e = au.effects[size_t(chan)];
  if (e.fn) e.fn(chan, static_cast<int16_t*>(stream), len / 2, e.user);
}

void effect_done(int chan, void*) {
  if (chan >= 0 && size_t(chan) < au.effects.size()) au.effects[size_t(chan)] = {};
}

Mix_Chunk* chunk_of(int sound) {
  return sound >= 0 && size_t(sound) < au.sounds.size() ? au.sounds[size_t(sound)] : nullptr;
}
Mix_Music* music_of(int music) {
  return music >= 0 && size_t(music) < au.songs.size() ? au.songs[size_t(music)] : nullptr;
}

template <typename T>
int store(std::vector<T*>& table, T* item) {
  for (size_t i = 0; i < table.size(); i++)
    if (!table[i]) {
      table[i] = item;
      return int(i);
    }
  table.push_back(item);
  return int(table.size() - 1);
}

// MIDI needs a General-MIDI sound font; without one named by the player,
// the first of Debian's that is installed.
void choose_sound_fonts() {
  if (au.fonts_set) return;
  au.fonts_set = true;
  if (std::getenv("SDL_SOUNDFONTS")) return;
  static const char* const kFonts[] = {"/usr/share/sounds/sf2/default-GM.sf2",
                                       "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                       "/usr/share/sounds/sf2/TimGM6mb.sf2"};
  for (const char* f : kFonts) {
    if (SDL_RWops* rw = SDL_RWFromFile(f, "rb")) {
      SDL_RWclose(rw);
      mix.SetSoundFonts(f);
      return;
    }
  }
}

}  // namespace

bool open_audio(const AudioSettings& s) {
  if (au.open) return true;
  if (!au.subsystem) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      au.error = SDL_GetError();
      return false;
    }
    au.subsystem = true;
  }
  if (!load_mixer()) {
    au.error = SDL_GetError();
    return false;
  }
  if (mix.OpenAudio(s.frequency, AUDIO_S16LSB, s.channels, s.buffer_frames) != 0) {
    au.error = SDL_GetError();
    return false;
  }
  au.open = true;
  int n = mix.AllocateChannels(s.mixing_channels);
  au.effects.assign(size_t(n > 0 ? n : 0), EffectSlot{});
  return true;
}

void close_audio() {
  if (au.open) {
    mix.HaltChannel(-1);
    mix.HaltMusic();
    for (Mix_Chunk*& c : au.sounds)
      if (c) mix.FreeChunk(c), c = nullptr;
    for (Mix_Music*& m : au.songs)
      if (m) mix.FreeMusic(m), m = nullptr;
    mix.CloseAudio();
    mix.Quit();
  }
  if (au.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  au = Audio{};
}

bool audio_open() { return au.open; }
const char* audio_error() { return au.error; }

unsigned init_decoders(unsigned wanted) {
  static const struct {
    unsigned ours;
    int flag;
  } kFlags[] = {{decoder_flac, MIX_INIT_FLAC},
                {decoder_mod, MIX_INIT_MOD},
                {decoder_mp3, MIX_INIT_MP3},
                {decoder_ogg, MIX_INIT_OGG},
                {decoder_midi, MIX_INIT_MID}};
  if (!mix.library) return 0;
  if (wanted & decoder_midi) choose_sound_fonts();
  unsigned got = 0;
  for (const auto& f : kFlags)
    if ((wanted & f.ours) && (mix.Init(f.flag) & f.flag) == f.flag) got |= f.ours;
  return got;
}

int load_sound(const uint8_t* data, size_t size) {
  if (!au.open) {
    au.error = "Audio device hasn't been opened";
    return -1;
  }
  if (size > size_t(INT32_MAX)) return -1;
  SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
  if (!rw) return -1;
  Mix_Chunk* c = mix.LoadWAV_RW(rw, 1);
  if (!c) {
    au.error = SDL_GetError();
    return -1;
  }
  return store(au.sounds, c);
}

void free_sound(int sound) {
  Mix_Chunk* c = chunk_of(sound);
  if (!c) return;
  mix.FreeChunk(c);  // halts the channels that play it
  au.sounds[size_t(sound)] = nullptr;
}

const int16_t* sound_samples(int sound, size_t* count) {
  Mix_Chunk* c = chunk_of(sound);
  *count = c ? c->alen / 2 : 0;
  return c ? reinterpret_cast<const int16_t*>(c->abuf) : nullptr;
}

int play_channel(int channel, int sound, int loops, ChannelEffect effect, void* user) {
  Mix_Chunk* c = chunk_of(sound);
  if (!c) return -1;
  if (!effect) return mix.PlayChannel(channel, c, loops);
  // The effect goes on first, while the channel is idle (a channel that is
  // idle has no effects and the audio thread does not touch it), so that no
  // pass mixes the sound without it. Starting an idle channel keeps it.
  if (channel < 0 || size_t(channel) >= au.effects.size() || mix.Playing(channel)) return -1;
  au.effects[size_t(channel)] = {effect, user};
  if (!mix.RegisterEffect(channel, run_effect, effect_done, nullptr)) {
    au.effects[size_t(channel)] = {};
    return -1;
  }
  int used = mix.PlayChannel(channel, c, loops);
  if (used < 0) mix.UnregisterEffect(channel, run_effect);
  return used;
}

void stop_channel(int channel) {
  if (au.open) mix.HaltChannel(channel);
}

int channel_playing(int channel) { return au.open ? mix.Playing(channel) : 0; }

void set_channel_volume(int channel, int volume) {
  if (au.open) mix.Volume(channel, volume);
}

void set_channel_panning(int channel, int left, int right) {
  if (au.open) mix.SetPanning(channel, Uint8(left), Uint8(right));
}

void set_master_volume(int volume) {
  if (au.open) mix.MasterVolume(volume);
}

int load_music(const uint8_t* data, size_t size) {
  if (!au.open || size > size_t(INT32_MAX)) return -1;
  SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
  if (!rw) return -1;
  Mix_Music* m = mix.LoadMUS_RW(rw, 1);  // reads from `data` while it plays
  if (!m) return -1;
  return store(au.songs, m);
}

void free_music(int music) {
  Mix_Music* m = music_of(music);
  if (!m) return;
  mix.FreeMusic(m);
  au.songs[size_t(music)] = nullptr;
}

bool play_music(int music, int loops) {
  Mix_Music* m = music_of(music);
  return m && mix.PlayMusic(m, loops) == 0;
}

void stop_music() {
  if (au.open) mix.HaltMusic();
}

bool music_playing() { return au.open && mix.PlayingMusic(); }

void set_music_volume(int volume) {
  if (au.open) mix.VolumeMusic(volume);
}

double music_position() {
  if (!au.open || !mix.PlayingMusic()) return -1;
  return mix.GetMusicPosition(nullptr);
}

bool set_music_position(double seconds) {
  return au.open && mix.PlayingMusic() && mix.SetMusicPosition(seconds) == 0;
}

}  // namespace qor::platform
