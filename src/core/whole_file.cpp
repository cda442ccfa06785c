// Bounded reading of named files.
#include "core/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qor {

namespace {

// The system's wording for an error number, the form read_whole_file returns to follow "FILE: ".
std::string errno_text(int err) { return std::strerror(err); }

// Empty when the file's type may be read. A directory gets the system's EISDIR wording, and a
// device, socket or other non-regular, non-pipe file gets the fixed message.
std::string kind_problem(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return errno_text(EISDIR);
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return "Not a regular file or a pipe";
  return "";
}

std::string too_large(size_t limit) { return "File too large (more than " + byte_count_text(limit) + ")"; }

// Serves both overloads through the buffer's clear, reserve, size, insert and shrink_to_fit. A
// pipe has no size to check beforehand, so the limit is also enforced while reading.
template <typename Buffer>
std::string read_into(const std::string& path, size_t limit, Buffer* out) {
  out->clear();
  // Looked at before opening: opening a device can already do something.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno_text(errno);
  std::string why = kind_problem(st);
  if (!why.empty()) return why;
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) return too_large(limit);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_text(errno);
  // The name may have been replaced in between.
  if (::fstat(fd, &st) != 0) {
    why = errno_text(errno);
  } else {
    why = kind_problem(st);
  }
  // Space is reserved only for a regular file that passed the checks; a pipe reports no useful
  // size.
  if (S_ISREG(st.st_mode) && why.empty()) out->reserve(size_t(st.st_size));
  char chunk[65536];
  while (why.empty()) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = errno_text(errno);
    } else if (got == 0) {
      break;
    } else if (size_t(got) > limit - out->size()) {
      why = too_large(limit);
    } else {
      out->insert(out->end(), chunk, chunk + got);
    }
  }
  ::close(fd);
  // On any failure the partial data is dropped and its memory released, so *out is empty as
  // promised.
  if (!why.empty()) {
    out->clear();
    out->shrink_to_fit();
  }
  return why;
}

}  // namespace

std::string read_whole_file(const std::string& path, size_t limit, std::string* out) {
  return read_into(path, limit, out);
}

std::string read_whole_file(const std::string& path, size_t limit, std::vector<uint8_t>* out) {
  return read_into(path, limit, out);
}

std::string byte_count_text(size_t bytes) {
  // Whole MiB first, then whole KiB, else plain bytes: 16<<20 gives "16 MiB", 2048 gives "2 KiB",
  // 1536 gives "1536 bytes" and 1 gives "1 byte".
  if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace qor
