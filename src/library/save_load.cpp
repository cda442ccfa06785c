// Saving and loading blocks of the data area.
//
// A save replaces the old file only once the new one is whole on disk (a
// temporary beside it, renamed over it), so a full disk or a killed run
// leaves the old save game as it was; the game then gets 0. The range of a
// save is measured in bytes: a unit larger than a word can no longer carry
// the write past the program part.
#include "library/save_load.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "library/files.h"
#include "resources/lookup.h"

namespace qor {

namespace {

int32_t bi_save(int32_t* a) {
  char* name = string_arg(a[0]);
  const int32_t b = a[1], n = a[2];
  const int64_t bytes = int64_t(transfer_unit()) * n;
  const int64_t words = (bytes + 3) / 4;
  if (n < 0 || b < 9 || int64_t(b) + n > imem_max || int64_t(b) + words > imem_max) {
    e(122);
    return 0;
  }
  const uint8_t* from = bytes ? &byte_at(b, 0) : nullptr;
  const WriteResult r = open_save_file(name, [&](std::FILE* f) {
    return bytes == 0 || std::fwrite(from, 1, size_t(bytes), f) == size_t(bytes);
  });
  return r.ok() ? a[0] : 0;
}

int32_t bi_load(int32_t* a) {
  char* name = string_arg(a[0]);
  const int32_t b = a[1];
  const int32_t unit = transfer_unit();
  if (!buffer_fits(b, 0)) {
    e(125);
    return 0;
  }
  std::printf("loading data from: %s\n", name);
  std::FILE* f = qor_open_file(name);
  if (!f) {
    std::printf("not found\n");
    return 0;
  }
  int64_t length = -1;
  if (fseeko(f, 0, SEEK_END) == 0) length = ftello(f);
  fseeko(f, 0, SEEK_SET);
  const int64_t whole_words = length < 0 ? 0 : length / 4;
  if (!buffer_fits(b, whole_words * 4)) {
    std::fclose(f);
    e(125);
    return 0;
  }
  const int64_t units = whole_words * 4 / unit;
  const size_t bytes = size_t(units * unit);
  const size_t got = bytes ? std::fread(&byte_at(b, 0), 1, bytes, f) : 0;
  std::fclose(f);
  if (got < bytes) {
    e(127);
    return 0;
  }
  return a[0];
}

constexpr BuiltinRow kBuiltinRows[] = {
    {34, "save", 3, bi_save},
    {35, "load", 2, bi_load},
};

}  // namespace

const BuiltinRows save_load_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
