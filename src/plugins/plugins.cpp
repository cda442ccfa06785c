// Plug-in loading, the export pool and the external function table.
//
// A plug-in that closes takes with it what it exported and the functions it
// announced: pool entries pointing into it (or made while its entry points
// ran) are removed and its ExternDirs slots emptied, so that nothing calls
// or reads into a closed library.
#include "plugins/plugins.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/platform.h"

namespace qor {

ExternFn ExternDirs[kExternCount] = {};
int32_t nExt = 0;
PluginHandle pe[kMaxPlugins] = {};
int32_t nDLL = 0;

namespace {

constexpr const char* kNoError = "No error";
constexpr const char* kNoEntry = "Couldn't find QOR entrypoint";
constexpr const char* kNoLibrary = "Couldn't find QOR qorlibrary";
// The longest name taken from the game, as the path is built.
constexpr size_t kMaxNameChars = 255;

struct PoolEntry {
  PoolEntry* next;
  const char* name;
  void* value;
  PluginHandle owner;  // the plug-in it came from; nullptr for the runtime's
};

struct PluginState {
  PoolEntry* pool = nullptr;
  int32_t entries = 0;
  // The plug-in whose entry points run now: what it exports is its own.
  PluginHandle loading = nullptr;
};
PluginState ps;

PoolEntry* find_entry(const char* name) {
  if (!name) return nullptr;
  for (PoolEntry* e = ps.pool; e; e = e->next)
    if (e->name && std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

bool holds(PluginHandle h, const void* address) { return platform::shared_object_holds(h, address); }

PluginHandle owner_of(const char* name, const void* value) {
  if (ps.loading) return ps.loading;
  for (int32_t i = 0; i < nDLL; i++)
    if (holds(pe[i], name) || holds(pe[i], value)) return pe[i];
  return nullptr;
}

template <typename Fn>
Fn as_function(void* p) {
  Fn f;
  static_assert(sizeof f == sizeof p);
  std::memcpy(&f, &p, sizeof f);
  return f;
}

void* as_pointer(ExternFn f) {
  void* p;
  std::memcpy(&p, &f, sizeof p);
  return p;
}

// An entry point under its three names.
void* find_entry_point(PluginHandle h, const char* base) {
  const std::string names[] = {base, std::string("_") + base, std::string("W?") + base};
  for (const std::string& n : names)
    if (void* p = platform::shared_object_symbol(h, n.c_str())) return p;
  return nullptr;
}

// Forgets everything that points into `h`, then closes it.
void close_plugin(PluginHandle h) {
  for (PoolEntry** link = &ps.pool; *link;) {
    PoolEntry* e = *link;
    if (e->owner == h || holds(h, e->name) || holds(h, e->value)) {
      *link = e->next;
      delete e;
      ps.entries--;
    } else {
      link = &e->next;
    }
  }
  for (ExternFn& f : ExternDirs)
    if (f && holds(h, as_pointer(f))) f = nullptr;
  platform::close_shared_object(h);
}

}  // namespace

const char* dll_error = kNoError;
qor_announce_fn COM_export = CNT_export;

int QOR_export(const char* name, void* value) {
  if (!name || find_entry(name)) return 0;
  if (ps.entries >= kMaxPoolEntries) {
    std::fprintf(stderr, "The export pool is full (%d entries): \"%.64s\" was not added\n",
                 kMaxPoolEntries, name);
    return 0;
  }
  ps.pool = new PoolEntry{ps.pool, name, value, owner_of(name, value)};
  ps.entries++;
  return 1;
}

void* QOR_import(const char* name) {
  if (dll_error) return nullptr;
  PoolEntry* e = find_entry(name);
  return e ? e->value : nullptr;
}

void QOR_RemoveExport(const char* name) {
  PoolEntry* e = find_entry(name);
  if (!e) return;
  PoolEntry* head = ps.pool;
  e->name = head->name;
  e->value = head->value;
  e->owner = head->owner;
  ps.pool = head->next;
  delete head;
  ps.entries--;
}

PluginHandle QOR_LoadDll(char* name) {
  for (char* c = name; *c; c++)
    if (*c == '\\') *c = '/';
  dll_error = nullptr;
  std::string path = "./" + std::string(name, strnlen(name, kMaxNameChars));
  std::printf("Loading dll [%s]\n", path.c_str());

  PluginHandle h = platform::open_shared_object(path.c_str());
  if (!h) {
    std::printf("Not found\n");
    std::fprintf(stderr, "%s\n", platform::shared_object_error());
    return nullptr;
  }
  void* main_entry = find_entry_point(h, QOR_ENTRY_MAIN);
  if (!main_entry) {
    platform::close_shared_object(h);
    std::printf("%s\n", kNoEntry);
    dll_error = kNoEntry;
    return nullptr;
  }
  PluginHandle outer = ps.loading;
  ps.loading = h;
  as_function<qor_main_entry_fn>(main_entry)(QOR_import, QOR_export);
  void* library_entry = find_entry_point(h, QOR_ENTRY_LIBRARY);
  if (!library_entry) {
    ps.loading = outer;
    close_plugin(h);
    std::printf("%s\n", kNoLibrary);
    dll_error = kNoLibrary;
    return nullptr;
  }
  as_function<qor_library_entry_fn>(library_entry)(COM_export);
  ps.loading = outer;
  return h;
}

void QOR_UnLoadDll(PluginHandle handle) {
  if (!handle) return;
  if (void* end_entry = find_entry_point(handle, QOR_ENTRY_END)) {
    PluginHandle outer = ps.loading;
    ps.loading = handle;
    as_function<qor_end_entry_fn>(end_entry)(QOR_import, QOR_RemoveExport);
    ps.loading = outer;
  }
  close_plugin(handle);
}

void LookForAutoLoadDlls() {
  nDLL = 0;
  std::vector<std::string> names;
  FindRecord found;
  for (int32_t r = _dos_findfirst("*.so", 0, found); r == 0; r = _dos_findnext(found))
    names.push_back(found.name);
  paths_reset();
  for (std::string& name : names) {
    if (nDLL >= kMaxPlugins) {
      std::fprintf(stderr, "%s was not loaded: %d plug-ins are loaded already\n", name.c_str(),
                   kMaxPlugins);
      continue;
    }
    std::vector<char> writable(name.begin(), name.end());
    writable.push_back(0);
    PluginHandle h = QOR_LoadDll(writable.data());
    if (!h) continue;
    PoolEntry* autoload = find_entry(QOR_AUTOLOAD);
    if (autoload && autoload->value)
      pe[nDLL++] = h;
    else
      close_plugin(h);
  }
}

void CNT_export(const char*, void*, int) {}

void CMP_export(const char* name, void* function, int params) {
  if (!name) name = "";
  if (nExt >= kExternCount) {
    std::fprintf(stderr, "%s was not added: the %d external functions are all taken\n", name,
                 kExternCount);
    return;
  }
  // The whole address: a 64-bit one does not fit the classic 32-bit field.
  std::printf("%s[%d] %" PRIxPTR " %d \n", name, nExt, reinterpret_cast<uintptr_t>(function), params);
  ExternDirs[nExt++] = as_function<ExternFn>(function);
}

void load_plugin(char* name) {
  if (nDLL >= kMaxPlugins) {
    std::fprintf(stderr, "%.255s was not loaded: %d plug-ins are loaded already\n", name,
                 kMaxPlugins);
    return;
  }
  if (PluginHandle h = QOR_LoadDll(name)) pe[nDLL++] = h;
}

void unload_plugins() {
  while (nDLL > 0) {
    PluginHandle h = pe[--nDLL];
    pe[nDLL] = nullptr;
    QOR_UnLoadDll(h);
  }
}

int32_t pool_size() { return ps.entries; }

void plugins_reset() {
  // Closed without their end entries: a reset is no shut-down.
  while (nDLL > 0) close_plugin(pe[--nDLL]);
  while (ps.pool) {
    PoolEntry* e = ps.pool;
    ps.pool = e->next;
    delete e;
  }
  ps = PluginState{};
  std::memset(ExternDirs, 0, sizeof ExternDirs);
  std::memset(pe, 0, sizeof pe);
  nExt = 0;
  dll_error = kNoError;
  COM_export = CNT_export;
}

}  // namespace qor
