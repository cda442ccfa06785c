// Plug-in external functions: compiled code calls them by number
// (instruction call_external). The table is filled as plug-ins announce them.
//
// Glossary: ExternDirs  the external function table
#pragma once

#include <cstdint>

namespace qor {

constexpr int32_t kExternCount = 1024;
using ExternFn = void (*)();
extern ExternFn ExternDirs[kExternCount];
extern int32_t nExt;

// Unloads every loaded plug-in, the most recently loaded first.
void unload_plugins();
void plugins_reset();

}  // namespace qor
