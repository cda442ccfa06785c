// Fuzzes the pack file: the input is the only file of a scratch directory,
// found (or not) at start-up and then asked for a few names, one of them
// deleted on the way.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "core/paths.h"
#include "resources/lookup.h"
#include "core/data_area.h"

namespace {

// Header words of the program that the seed pack was made for.
void set_header() {
  for (int i = 0; i < 9; i++) qor::mem[i] = static_cast<int32_t>(0x01010101u * static_cast<uint32_t>(i));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::enter_scratch_dir("pack_fuzz");
  if (!qor::arena_create(1 << 12)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::lookup_reset();
  qor::paths_reset();
  set_header();
  std::FILE* f = std::fopen("game.dat", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  qor::busca_packfile();
  const char* const names[] = {"hero.fpg", "gfx\\LEVEL.MAP", "x.pal", ""};
  for (int round = 0; round < 2; round++) {
    for (const char* n : names) {
      std::string name = n;
      int32_t r = qor::read_packfile(name.data());
      if (r > 0 && static_cast<size_t>(r) != qor::packptr.size()) std::abort();
    }
    qor::packfile_del("HERO.FPG");
  }
  return 0;
}
