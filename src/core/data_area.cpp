// The data area: storage, views and the process-area globals.
#include "core/data_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qor {

int32_t* mem = nullptr;
uint8_t* memb = nullptr;
uint16_t* memw = nullptr;
uint32_t mem_words = 0;

int32_t imem_max = 0;
int32_t nullstring[4] = {};
int32_t nstring = 0;
int32_t filenames = 0;

int32_t iloc = 0, iloc_pub_len = 0, iloc_len = 0;
int32_t imem = 0, id_init = 0, id_start = 0, id_end = 0;
int32_t id = 0;
int32_t procesos = 0;
int32_t inicio_privadas = 0;

const char* const kRecordFieldNames[kRecordFieldCount] = {
#define QOR_FIELD_NAME(offset, name) #name,
    QOR_RECORD_FIELDS(QOR_FIELD_NAME)
#undef QOR_FIELD_NAME
};

namespace {
// One address range is reserved for the whole run, so `mem` never moves and
// blocks handed out later can follow it inside the same checked range.
constexpr size_t kArenaReserveBytes = size_t(1) << 30;
// What a game's blocks get after its data area when the large range cannot be
// had (a process limited to less address space than it).
constexpr size_t kBlockRoomBytes = size_t(64) << 20;
void* arena_base = nullptr;
size_t arena_bytes = 0;

void* reserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
}  // namespace

bool arena_create(uint32_t words) {
  arena_release();
  const size_t need = size_t(words) * 4;
  if (need > kArenaReserveBytes) return false;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t smallest = std::min(kArenaReserveBytes, (need + kBlockRoomBytes + page - 1) / page * page);
  for (size_t bytes : {kArenaReserveBytes, smallest}) {
    if (void* p = reserve(bytes)) {
      arena_base = p;
      arena_bytes = bytes;
      break;
    }
  }
  if (!arena_base) return false;
  mem = static_cast<int32_t*>(arena_base);
  memb = reinterpret_cast<uint8_t*>(mem);
  memw = reinterpret_cast<uint16_t*>(mem);
  mem_words = words;
  return true;
}

size_t arena_reserved_bytes() { return arena_bytes; }

void arena_release() {
  if (arena_base) munmap(arena_base, arena_bytes);
  arena_base = nullptr;
  arena_bytes = 0;
  mem = nullptr;
  memb = nullptr;
  memw = nullptr;
  mem_words = 0;
}

void data_area_reset() {
  arena_release();
  imem_max = 0;
  std::memset(nullstring, 0, sizeof nullstring);
  nstring = 0;
  filenames = 0;
  iloc = iloc_pub_len = iloc_len = 0;
  imem = id_init = id_start = id_end = 0;
  procesos = 0;
  inicio_privadas = 0;
}

}  // namespace qor
