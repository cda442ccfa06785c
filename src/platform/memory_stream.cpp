// Standard streams over bytes in memory, for readers that only take a FILE*.
// glibc's cookie streams: the stream keeps its share of the bytes alive.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace qor::platform {

namespace {

struct MemStream {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  size_t pos = 0;
};

ssize_t mem_read(void* cookie, char* buf, size_t size) {
  auto* m = static_cast<MemStream*>(cookie);
  // Every seek keeps pos at most the buffer size, so this subtraction cannot wrap; at the end n is
  // 0, which stdio reads as end of file.
  size_t n = std::min(size, m->bytes->size() - m->pos);
  std::memcpy(buf, m->bytes->data() + m->pos, n);
  m->pos += n;
  return static_cast<ssize_t>(n);
}

// An unknown whence, or a target outside 0..size, is refused with -1 and leaves pos unchanged.
// With size 10 and pos 4, SEEK_CUR with -6 aims at -2 and is refused.
int mem_seek(void* cookie, off64_t* offset, int whence) {
  auto* m = static_cast<MemStream*>(cookie);
  int64_t from = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                 : whence == SEEK_END ? static_cast<int64_t>(m->bytes->size())
                                      : -1;
  if (from < 0) return -1;
  int64_t to = from + *offset;
  if (to < 0 || to > static_cast<int64_t>(m->bytes->size())) return -1;
  m->pos = static_cast<size_t>(to);
  *offset = to;
  return 0;
}

int mem_close(void* cookie) {
  // Deleting the cookie drops this stream's share of the bytes.
  delete static_cast<MemStream*>(cookie);
  return 0;
}

}  // namespace

std::FILE* open_memory_stream(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  if (!bytes) return nullptr;
  auto* m = new (std::nothrow) MemStream{std::move(bytes), 0};
  if (!m) return nullptr;
  // With no write function, the stream cannot change the shared bytes.
  cookie_io_functions_t io{mem_read, nullptr, mem_seek, mem_close};
  std::FILE* f = fopencookie(m, "rb", io);
  // When no stream was made, nothing else owns the cookie.
  if (!f) delete m;
  return f;
}

}  // namespace qor::platform
