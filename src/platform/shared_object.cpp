// Shared objects (plug-ins) through the system's dynamic loader. Shared by
// every back end: loading a plug-in needs no display.
#include <dlfcn.h>
#include <link.h>

#include "platform/platform.h"

namespace qor::platform {

namespace {
// The loader's handle is what we hand out; the struct is never defined.
void* raw(SharedObject* object) { return static_cast<void*>(object); }
}  // namespace

SharedObject* open_shared_object(const char* path) {
  // Lazy binding and local symbols: a plug-in reaches the runtime through the
  // export pool only, and its names never clash with another plug-in's.
  return static_cast<SharedObject*>(dlopen(path, RTLD_LAZY | RTLD_LOCAL));
}

void* shared_object_symbol(SharedObject* object, const char* name) {
  if (!object) return nullptr;
  dlerror();
  return dlsym(raw(object), name);
}

void close_shared_object(SharedObject* object) {
  if (object) dlclose(raw(object));
}

const char* shared_object_error() {
  const char* why = dlerror();
  return why ? why : "unknown reason";
}

bool shared_object_holds(SharedObject* object, const void* address) {
  if (!object || !address) return false;
  struct link_map* mine = nullptr;
  if (dlinfo(raw(object), RTLD_DI_LINKMAP, &mine) != 0 || !mine) return false;
  Dl_info info;
  struct link_map* owner = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0) return false;
  return owner == mine;
}

}  // namespace qor::platform
