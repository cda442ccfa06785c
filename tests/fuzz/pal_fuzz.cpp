// Fuzzes palette files: the bytes are a file that load_pal and force_pal
// read, whatever kind it claims to be.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "resources/palette_files.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "video/palette.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::enter_scratch_dir("pal_fuzz");
  // One runtime for all inputs. No transparency tables: their rebuild on
  // every installed palette would cost far more than reading the file.
  using namespace qor;
  fuzz::fresh_runtime();
  if (!arena_create(2000 + kExtraWords)) std::abort();
  imem_max = 2000;
  std::memcpy(paleta, system_dac, 768);
  nueva_paleta();
  ignore_errors = 1;  // every error path runs on to its fallback
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  // Back to the default palette, as if just installed, nothing adopted.
  palette_files_reset();
  std::memcpy(paleta, system_dac, 768);
  palcrc = palette_crc(paleta);

  std::FILE* f = std::fopen("input.pal", "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  constexpr int32_t kName = 1000;
  std::memcpy(memb + 4 * kName, "input.pal", 10);

  try {
    int32_t a[1] = {kName};
    int32_t loaded = bi_load_pal(a);
    a[0] = kName;
    int32_t forced = bi_force_pal(a);
    if (loaded != forced || adaptar_paleta != forced) std::abort();
    a[0] = kName;
    if (forced && bi_load_pal(a) != 0) std::abort();  // refused while forcing
    a[0] = 0;
    bi_force_pal(a);
  } catch (const fuzz::RunEnded&) {
  }
  return 0;
}
