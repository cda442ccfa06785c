// Write to a temporary beside the target, then rename it over the target.
#include "resources/safe_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor {

namespace {

// The temporary carries a piece of the target's name, so that one left by a
// killed run says whose it was; the piece is short enough for any folder.
constexpr size_t kNamePiece = 40;

WriteResult failed(WriteStatus status, int error) {
  return {status, error ? error : EIO};
}

// A symbolic link is written through, as opening the link itself would.
std::string resolved_target(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  std::free(real);
  return out;
}

// Permissions the new file gets: the old file's, or what creating it would give.
mode_t new_file_mode(const struct stat* old) {
  if (old) return old->st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string WriteResult::reason() const { return error ? std::strerror(error) : "no error"; }

void note_write_failure(const std::string& path, const WriteResult& result) {
  switch (result.status) {
    case WriteStatus::ok:
      return;
    case WriteStatus::not_created:
      std::fprintf(stderr, "Cannot create %s (%s)\n", path.c_str(), result.reason().c_str());
      return;
    case WriteStatus::not_written:
      std::fprintf(stderr, "Cannot write %s (%s); a file already there keeps its old content\n",
                   path.c_str(), result.reason().c_str());
      return;
    case WriteStatus::abandoned:
      std::fprintf(stderr, "%s was not written; a file already there keeps its old content\n",
                   path.c_str());
      return;
  }
}

WriteResult write_file_safely(const std::string& asked, const FileWriter& write) {
  const std::string path = resolved_target(asked);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return failed(WriteStatus::not_created, EISDIR);

  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return failed(WriteStatus::not_created, EISDIR);
  // A file the game could not open for writing stays as it is.
  if (exists && access(path.c_str(), W_OK) != 0) return failed(WriteStatus::not_created, errno);

  std::string templ = folder + "." + base.substr(0, kNamePiece) + ".XXXXXX";
  std::vector<char> temp(templ.begin(), templ.end());
  temp.push_back(0);
  const int fd = mkstemp(temp.data());
  if (fd < 0) return failed(WriteStatus::not_created, errno);
  fchmod(fd, new_file_mode(exists ? &st : nullptr));
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    close(fd);
    unlink(temp.data());
    return failed(WriteStatus::not_created, err);
  }

  errno = 0;
  const bool wrote = write(f);
  int err = errno;
  WriteStatus status = WriteStatus::ok;
  if (std::ferror(f)) {
    status = WriteStatus::not_written;
  } else if (!wrote) {
    status = WriteStatus::abandoned;
    err = 0;
  } else if (std::fflush(f) != 0) {
    status = WriteStatus::not_written;
    err = errno;
  }
  // Closed whatever happened; a close that fails means bytes were lost.
  if (std::fclose(f) != 0 && status == WriteStatus::ok) {
    status = WriteStatus::not_written;
    err = errno;
  }
  if (status == WriteStatus::ok && std::rename(temp.data(), path.c_str()) != 0) {
    status = WriteStatus::not_written;
    err = errno;
  }
  if (status == WriteStatus::ok) return {};
  unlink(temp.data());
  if (status == WriteStatus::abandoned) return {status, 0};
  return failed(status, err);
}

}  // namespace qor
