// Plug-in tables. Loading plug-ins is not available yet, so the tables stay empty.
#include "plugins/plugins.h"

#include <cstring>

namespace qor {

ExternFn ExternDirs[kExternCount] = {};
int32_t nExt = 0;

void unload_plugins() {}

void plugins_reset() {
  std::memset(ExternDirs, 0, sizeof ExternDirs);
  nExt = 0;
}

}  // namespace qor
