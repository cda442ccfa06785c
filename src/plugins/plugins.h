// Plug-ins: loading shared objects, the export pool through which runtime and
// plug-ins exchange services, and the external functions that compiled code
// calls by number (instruction call_external).
//
// Glossary:
//   pool              the export pool: (name, value) pairs, newest first
//   QOR_export        adds a pair (the first export of a name wins)
//   QOR_import        looks a name up (nothing while dll_error is set)
//   QOR_RemoveExport  removes a pair
//   QOR_LoadDll       opens one plug-in and runs its main and library entries
//   QOR_UnLoadDll     runs a plug-in's end entry and closes it
//   LookForAutoLoadDlls  start-up: keeps the "*.so" files that ask for "Autoload"
//   pe, nDLL          plug-ins kept loaded, in load order
//   ExternDirs, nExt  external function table and the next free slot
//   dll_error         message of the last failed load; none after a good one
//   COM_export        announcement routine handed to library entries
//   CNT_export        the silent one used during auto-load
//   CMP_export        the one used afterwards: traces and fills ExternDirs
#pragma once

#include <cstdint>

#include "qorlune/plugin.h"

namespace qor {

namespace platform {
struct SharedObject;
}
using PluginHandle = platform::SharedObject*;

constexpr int32_t kExternCount = 1024;
constexpr int32_t kMaxPlugins = 128;
// A bound on the pool, so that a plug-in exporting in a loop cannot take all
// memory; far above what the runtime and any plug-in export.
constexpr int32_t kMaxPoolEntries = 4096;

using ExternFn = qor_external_fn;
extern ExternFn ExternDirs[kExternCount];
extern int32_t nExt;
extern PluginHandle pe[kMaxPlugins];
extern int32_t nDLL;
extern const char* dll_error;
extern qor_announce_fn COM_export;

int QOR_export(const char* name, void* value);
void* QOR_import(const char* name);
void QOR_RemoveExport(const char* name);
// `name` is changed in place: backslashes become slashes.
PluginHandle QOR_LoadDll(char* name);
void QOR_UnLoadDll(PluginHandle handle);
void LookForAutoLoadDlls();
void CNT_export(const char* name, void* function, int params);
void CMP_export(const char* name, void* function, int params);

// Instruction load_plugin: loads the plug-in named by `name` and keeps it
// loaded when it loads.
void load_plugin(char* name);
// Unloads every loaded plug-in, the most recently loaded first.
void unload_plugins();
// Entries of the pool, for tests and the trace.
int32_t pool_size();

void plugins_reset();

}  // namespace qor
