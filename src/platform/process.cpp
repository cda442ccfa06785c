// Leaving the process and finding its own file: plain POSIX, shared by every
// back end.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace qor::platform {

void exit_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  shutdown();
  std::_Exit(status);
}

std::string own_executable_path(const char* argv0) {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) return std::string(buf, size_t(n));
  if (!argv0) return {};
  char* real = realpath(argv0, nullptr);
  if (!real) return argv0;
  std::string out = real;
  std::free(real);
  return out;
}

}  // namespace qor::platform
