// Where the runtime meets its plug-ins: the services it puts into the export
// pool at start-up, the hooks it takes out of it at the first frame, and the
// closing of the plug-ins at the end of the run.
#pragma once

namespace qor {

// Puts the runtime's 27 services into the export pool, in their order.
void export_services();
// Sets every hook of the runtime from the pool (absent ones to null).
void find_hooks();
// Sets every hook back to null.
void drop_hooks();
// Shut-down step: no hook is called once the plug-ins start to close, then
// they are unloaded, the most recently loaded first.
void close_plugins();

}  // namespace qor
