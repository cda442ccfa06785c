// Fuzzes the zip archive: the input is read as data.qor, and again as the
// archive appended to a self-contained game (after a prefix, before a
// trailer); a few names are looked up and their streams read to the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "resources/lookup.h"
#include "runtime/loader.h"

namespace {

void write(const char* path, const uint8_t* prefix, size_t np, const uint8_t* data, size_t size,
           size_t trailer) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) std::abort();
  std::fwrite(prefix, 1, np, f);
  std::fwrite(data, 1, size, f);
  static const uint8_t tail[10] = {0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'Z'};
  std::fwrite(tail, 1, trailer, f);
  std::fclose(f);
}

void look_up() {
  const char* const names[] = {"hero.fpg", "gfx\\Level1.map", "readme"};
  for (const char* n : names) {
    std::string name = n;
    std::FILE* f = qor::memz_open_file(name.data());
    if (!f) continue;
    char buf[4096];
    while (std::fread(buf, 1, sizeof buf, f) > 0) {
    }
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::enter_scratch_dir("zip_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::lookup_reset();
  static const uint8_t prefix[37] = {'P', 'K', 3, 4};
  write("data.qor", prefix, 0, data, size, 0);
  qor::datastartpos = 0;
  look_up();
  write("game", prefix, sizeof prefix, data, size, 10);
  qor::exebin = "game";
  qor::datastartpos = sizeof prefix;
  look_up();
  qor::datastartpos = 0;
  qor::exebin.clear();
  return 0;
}
