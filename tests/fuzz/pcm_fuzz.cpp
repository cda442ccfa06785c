// Fuzzes sound files: the bytes are a file load_pcm reads (raw PCM wrapped
// into a WAVE image, or a WAVE file the mixer decodes), with the mixer open on
// SDL's dummy audio driver; the decoded sound is then run through the
// frequency effect at a frequency the input chooses.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::fresh_runtime();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  qor::platform::init();
  qor::platform::AudioSettings s;
  s.buffer_frames = 512;
  if (!qor::platform::open_audio(s)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  std::vector<uint8_t> image;
  int kind = pcm2wav(data, size, image);
  if (image.size() != (kind == 1 ? size : size + kWavHeader)) std::abort();
  int32_t slot = LoadSound(data, size, size ? data[0] : 0);
  if (slot < 0) return 0;
  size_t count = 0;
  const int16_t* samples = platform::sound_samples(sonido[slot].chunk, &count);
  ChannelRecord ch;
  ch.frecuencia = size > 1 ? int32_t(data[1]) * 8 - 100 : 256;
  std::vector<int16_t> buf(1024);
  bool loop = size > 2 && data[2] == 1;
  for (int pass = 0; pass < 64; pass++)
    if (freq_pass(ch, samples, int32_t(count), loop, buf.data(), int(buf.size()))) break;
  platform::free_sound(sonido[slot].chunk);
  sonido[slot] = SoundSlot{};
  return 0;
}
