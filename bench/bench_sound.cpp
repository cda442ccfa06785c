// The frequency effect's share of one core: 64 channels, each replaced by the
// effect on every pass of a 44.1 kHz stereo device with 4096-frame buffers.
// And decoding an FLC frame at 320x200 and 640x480 against a memcpy of the
// same number of bytes, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/flic_decode.h"
#include "sound/sound.h"

namespace {

constexpr int kFrames = 4096, kValues = 2 * kFrames;
constexpr double kPassSeconds = kFrames / 44100.0;

void BM_FreqEffect64(benchmark::State& state) {
  // One second of stereo sound per channel; frequencies spread over 100..1000.
  std::vector<int16_t> sound(2 * 44100);
  for (size_t i = 0; i < sound.size(); i++) sound[i] = int16_t((i * 37) & 0x7FFF);
  std::vector<qor::ChannelRecord> channels(64);
  for (int c = 0; c < 64; c++) channels[size_t(c)].frecuencia = 100 + c * 14;
  std::vector<int16_t> buf(kValues);
  std::clock_t start = std::clock();
  for (auto _ : state) {
    for (auto& ch : channels) {
      qor::freq_pass(ch, sound.data(), int32_t(sound.size()), true, buf.data(), kValues);
      benchmark::DoNotOptimize(buf.data());
    }
  }
  // Processor time of the effect per second of sound, in percent of one core.
  double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["core_percent"] = 100.0 * cpu / (double(state.iterations()) * kPassSeconds);
}
BENCHMARK(BM_FreqEffect64);

// A first frame as animation tools write it: a byte run over the whole picture
// with runs and literal stretches mixed.
std::vector<uint8_t> byte_run_frame(int w, int h) {
  std::vector<uint8_t> data;
  uint32_t seed = 7;
  for (int y = 0; y < h; y++) {
    std::vector<uint8_t> line;
    int packets = 0;
    for (int x = 0; x < w;) {
      seed = seed * 1664525u + 1013904223u;
      int n = std::min(w - x, 1 + int(seed >> 28) * 8);
      if ((seed >> 8) & 1) {
        line.insert(line.end(), {uint8_t(n), uint8_t(seed >> 16)});
      } else {
        line.push_back(uint8_t(-n));
        for (int k = 0; k < n; k++) line.push_back(uint8_t(seed >> (k & 15)));
      }
      x += n;
      packets++;
    }
    data.push_back(uint8_t(packets));
    data.insert(data.end(), line.begin(), line.end());
  }
  std::vector<uint8_t> chunk(6);
  uint32_t size = uint32_t(data.size() + 6);
  for (int i = 0; i < 4; i++) chunk[size_t(i)] = uint8_t(size >> (8 * i));
  chunk[4] = 15;
  chunk.insert(chunk.end(), data.begin(), data.end());
  return chunk;
}

void BM_FlcFrame(benchmark::State& state) {
  int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint8_t> frame = byte_run_frame(w, h);
  std::vector<uint8_t> screen(size_t(w) * size_t(h));
  qor::FlicCanvas c;
  c.target = qor::whole_target(screen.data(), w, h);
  c.width = w, c.height = h;
  std::clock_t start = std::clock();
  for (auto _ : state) {
    qor::flic_decode_frame(frame.data(), frame.size(), frame.size(), 1, c);
    benchmark::DoNotOptimize(screen.data());
  }
  double decode = double(std::clock() - start);
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h);
  // The same number of frames copied whole by memcpy: the physical limit.
  std::vector<uint8_t> copy(screen.size());
  start = std::clock();
  for (int64_t k = 0; k < int64_t(state.iterations()); k++) {
    std::memcpy(copy.data(), screen.data(), screen.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  double memcpy_time = double(std::clock() - start);
  state.counters["times_memcpy"] = memcpy_time > 0 ? decode / memcpy_time : 0;
}
BENCHMARK(BM_FlcFrame)->Args({320, 200})->Args({640, 480});

}  // namespace

BENCHMARK_MAIN();
