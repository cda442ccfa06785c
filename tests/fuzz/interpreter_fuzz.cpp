// Fuzzes the interpreter and the scheduler: the input becomes the code of a
// program image (with a few header words taken from its first bytes), which
// runs for a bounded number of instructions and frames.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "core/data_area.h"
#include "runtime/frame.h"
#include "core/image_format.h"
#include "runtime/interpreter.h"
#include "runtime/loader.h"
#include "core/options.h"

namespace {

constexpr uint32_t kCode = qor::w::first_global;
constexpr uint32_t kMaxCodeWords = 4096;

std::vector<uint8_t> make_image(const uint8_t* data, size_t size) {
  uint8_t b0 = size > 0 ? data[0] : 0, b1 = size > 1 ? data[1] : 0, b2 = size > 2 ? data[2] : 0;
  size_t skip = size < 4 ? size : 4;
  data += skip;
  size -= skip;
  uint32_t code_words = uint32_t(std::min<size_t>((size + 3) / 4, kMaxCodeWords));
  int32_t pub = 39 + (b0 % 8), priv = b1 % 16;
  uint32_t tmpl = kCode + code_words;
  uint32_t data_end = tmpl + uint32_t(pub);

  // Data area from word 9 up to data_end.
  std::vector<int32_t> words(data_end - qor::image::kFirstInflatedWord, 0);
  std::memcpy(words.data() + (kCode - 9), data, std::min<size_t>(size, size_t(code_words) * 4));
  words[tmpl - 9 + qor::f::status] = qor::st_alive;
  words[tmpl - 9 + qor::f::size] = 100;

  uLongf zlen = compressBound(uLong(words.size() * 4));
  std::vector<uint8_t> image(qor::image::kStub6A + qor::image::kHeaderBytes + zlen, 0);
  image[qor::image::kFormatOffset] = qor::image::kFormat6A;
  uint8_t* h = image.data() + qor::image::kStub6A;
  const int32_t header[10] = {0, int32_t(kCode), int32_t(tmpl), int32_t(b2 % 16), 0,
                              priv, pub, 0, int32_t(data_end), int32_t(words.size() * 4)};
  for (int i = 0; i < 10; i++) qor::image::put_u32le(h + 4 * i, uint32_t(header[i]));
  compress2(h + qor::image::kHeaderBytes, &zlen, reinterpret_cast<const Bytef*>(words.data()),
            uLong(words.size() * 4), 1);
  image.resize(qor::image::kStub6A + qor::image::kHeaderBytes + zlen);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = make_image(data, size);
  qor::fuzz::fresh_runtime();
  // No window, no start-up picture, and a clock that never waits.
  qor::host_options.headless = qor::host_options.no_splash = qor::host_options.fixed_clock = true;
  static const char* const args[] = {"arg"};
  try {
    if (qor::load_program(image.data(), image.size(), 1, args) != qor::LoadResult::ok) return 0;
    static const qor::Dispatch kLoops[] = {qor::Dispatch::decoded, qor::Dispatch::computed_goto,
                                           qor::Dispatch::switch_loop};
    qor::set_dispatch(kLoops[size > 3 ? data[3] % 3 : 0]);
    qor::frame_limit = 8;
    qor::instruction_budget = 20000;
    qor::interprete();
  } catch (const qor::fuzz::RunEnded&) {
  }
  return 0;
}
