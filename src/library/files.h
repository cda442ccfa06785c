// Files and directories as a game reaches them: numbered handles, directory
// listings into the data area, file details, and directory changes.
//
// Glossary:
//   tabfiles      the 32 open-file slots; slot k is handle 2k + 1
//   dirinfo       word 0 the count, words 1.. the names' word indexes
//   filenames     1025 slots of 16 bytes that hold the listed names
//   fileinfo      the details of one file (path parts, size, date, type)
//   unit_size     bytes per unit of every transfer (word 1596)
#pragma once

#include <cstdint>
#include <string>

#include "core/builtin_registry.h"

namespace qor {

inline constexpr int kMaxOpenFiles = 32;

// The unit of transfers: `unit_size`, first set to 1 when it holds 0 or less.
int32_t transfer_unit();

// A name as the game writes it, as the file system takes it: backslashes
// become slashes, and a leading drive ("C:" or "C:\\") is dropped, so that
// a drive's root is the game's folder and never the host's.
std::string host_path(const char* name);

void files_reset();

extern const BuiltinRows file_builtins;

}  // namespace qor
