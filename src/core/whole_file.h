// Reading the whole of a file that a person named on a command line (a
// recorded-input file, a tool's input). Only a regular file or a pipe is
// read, and never more than a given number of bytes, so that a directory, a
// device such as /dev/zero or a source that never ends is refused with a
// reason instead of being read until memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

// The most the tools read of one input: far more than any runtime, program
// image, picture or pack file they handle.
inline constexpr size_t kMaxToolInputBytes = size_t(256) << 20;

// Reads `path` into *out. Returns "" on success, else why the file cannot be
// used, worded as the system words it, to follow "FILE: " ("No such file or
// directory", "Is a directory", "File too large (more than 16 MiB)", ...);
// *out is then empty.
std::string read_whole_file(const std::string& path, size_t limit, std::string* out);
std::string read_whole_file(const std::string& path, size_t limit, std::vector<uint8_t>* out);

// "16 MiB", "1 KiB" or "100 bytes": a limit as people read it.
std::string byte_count_text(size_t bytes);

}  // namespace qor
