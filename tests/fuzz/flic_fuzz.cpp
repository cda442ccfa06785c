// Fuzzes FLI/FLC animations: the bytes are a file the player opens and plays
// to its end (placed by the first two bytes), and a frame's chunks decoded
// into a small target with guard bytes around it that must stay untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "sound/fli.h"
#include "sound/flic_decode.h"
#include "video/video.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::fresh_runtime();
  qor::alloc_frame_buffers(320, 200);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int32_t x = int8_t(data[0]) * 3, y = int8_t(data[1]) * 2;
  std::vector<uint8_t> file(data + 2, data + size);
  try {
    if (qor::StartFLI("fuzz.fli", file, x, y) >= 0)
      for (int k = 0; k < 300 && qor::Nextframe() != 0; k++) {
      }
    qor::fli_reset();
  } catch (const qor::fuzz::RunEnded&) {
    std::abort();  // a damaged file never ends the program
  }

  constexpr int kW = 24, kH = 12, kGuard = 16, kPitch = kW + 2 * kGuard;
  std::vector<uint8_t> mem(size_t(kPitch) * (kH + 2 * kGuard), 0xA5);
  qor::FlicCanvas c;
  c.target = qor::whole_target(mem.data() + kGuard * kPitch + kGuard, kW, kH);
  c.target.pitch = kPitch;
  c.x = x % 20, c.y = y % 10;
  c.width = 30, c.height = 16;
  for (int i = 0; i < kH; i++) std::memset(c.target.row(i), 0, kW);
  qor::flic_decode_frame(data + 2, size - 2, size - 2 + data[0] % 4, data[1] % 8, c);
  for (int row = 0; row < kH + 2 * kGuard; row++)
    for (int col = 0; col < kPitch; col++) {
      bool inside = row >= kGuard && row < kGuard + kH && col >= kGuard && col < kGuard + kW;
      if (!inside && mem[size_t(row * kPitch + col)] != 0xA5) std::abort();
    }
  return 0;
}
