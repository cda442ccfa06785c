// Portable games: the shared libraries a self-contained game needs that a
// plain Debian or Ubuntu desktop lacks, found with ldd and copied into a
// folder "lib" beside the game, where the runtime (linked with the search
// path $ORIGIN/lib) finds them first.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "qorkit.h"

extern char** environ;

namespace qorkit {

namespace fs = std::filesystem;

namespace {

#ifndef QORLUNE_MIXER_LIBRARY
#define QORLUNE_MIXER_LIBRARY "libSDL2_mixer-2.0.so.0"
#endif
const char* const kOpenedByName[] = {QORLUNE_MIXER_LIBRARY};

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The libraries every desktop installation has: the C and C++ runtimes,
// and what the desktop session itself runs on (X11, Wayland, OpenGL and
// the graphics drivers, ALSA, PulseAudio and PipeWire, D-Bus, GLib, systemd
// and the compression libraries under them). Ours would not match the
// machine's drivers or services; everything else is shipped. Names are
// sonames up to ".so"; a '*' ends a prefix.
const char* const kDesktopLibraries[] = {
    // C library, dynamic loader, C++ and compiler run-time
    "ld-linux*", "linux-vdso", "linux-gate", "libc", "libm", "libdl", "libpthread", "librt",
    "libresolv", "libutil", "libanl", "libnsl", "libmvec", "libcrypt", "libstdc++", "libgcc_s",
    "libgomp", "libatomic",
    // display: X11, Wayland, OpenGL, Vulkan and the graphics drivers
    "libX11", "libX11-xcb", "libXau", "libXdmcp", "libXext", "libXcursor", "libXfixes", "libXi",
    "libXinerama", "libXrandr", "libXrender", "libXss", "libXxf86vm", "libxcb", "libxcb-*",
    "libxkbcommon", "libxkbcommon-x11", "libwayland-*", "libdecor-0", "libdrm", "libgbm", "libGL",
    "libGLX", "libGLdispatch", "libEGL", "libOpenGL", "libGLESv2", "libvulkan",
    // sound servers and devices
    "libasound", "libpulse", "libpulse-simple", "libpulsecommon-*", "libpipewire-*", "libasyncns",
    // the session and the libraries under it
    "libdbus-1", "libsystemd", "libudev", "libcap", "libglib-2.0", "libgobject-2.0",
    "libgmodule-2.0", "libgio-2.0", "libgthread-2.0", "libffi", "libpcre2-8", "libselinux",
    "libmount", "libblkid", "libuuid", "libexpat", "libz", "liblzma", "libzstd", "liblz4", "libbz2",
    "libgcrypt", "libgpg-error", "libbsd", "libmd", "libtinfo",
};

// Runs `argv` (looked up in PATH), its standard output into *out.
bool run_for_output(const std::vector<std::string>& argv, std::string* out, int* status,
                    std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) return fail(error, std::string("cannot run ") + argv[0] + ": " + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return fail(error, std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned));
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) out->append(buf, size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(fds[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return true;
}

uint64_t get_le(const Bytes& b, uint64_t at, int size) {
  uint64_t v = 0;
  for (int k = size - 1; k >= 0; k--) v = v << 8 | b[at + uint64_t(k)];
  return v;
}

}  // namespace

bool is_desktop_library(const std::string& soname) {
  const std::string name = soname.substr(0, soname.find(".so"));
  for (const char* entry : kDesktopLibraries) {
    const std::string e = entry;
    if (e.back() == '*' ? name.compare(0, e.size() - 1, e, 0, e.size() - 1) == 0 : name == e)
      return true;
  }
  return false;
}

bool parse_ldd(const std::string& text, std::vector<SharedLibrary>* out, std::string* error) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line.erase(0, first);
    const size_t arrow = line.find(" => ");
    if (arrow == std::string::npos) continue;  // the loader itself, the vDSO
    SharedLibrary lib;
    lib.soname = line.substr(0, arrow);
    std::string rest = line.substr(arrow + 4);
    if (rest.rfind("not found", 0) == 0)
      return fail(error, "the runtime needs " + lib.soname + ", which is not found on this machine");
    lib.path = rest.substr(0, rest.find(" ("));
    if (lib.path.empty() || lib.path[0] != '/') continue;
    out->push_back(lib);
  }
  return true;
}

bool libraries_to_ship(const std::string& runtime_path, std::vector<SharedLibrary>* out,
                       std::string* error) {
  std::string text;
  int status = 0;
  // A name starting with '-' must not read as an option.
  const std::string path = runtime_path[0] == '/' ? runtime_path : "./" + runtime_path;
  if (!run_for_output({"ldd", path}, &text, &status, error)) return false;
  if (status != 0) return fail(error, runtime_path + ": ldd cannot list its shared libraries");
  std::vector<SharedLibrary> all;
  if (!parse_ldd(text, &all, error)) return fail(error, runtime_path + ": " + *error);
  // What the runtime opens by name when it first needs it, which ldd cannot
  // see: looked for beside the libraries it links, with what it needs in turn.
  for (const char* name : kOpenedByName) {
    std::set<std::string> folders;
    for (const SharedLibrary& lib : all) folders.insert(fs::path(lib.path).parent_path().string());
    for (const std::string& folder : folders) {
      const std::string candidate = folder + "/" + name;
      std::error_code ec;
      if (!fs::is_regular_file(candidate, ec)) continue;
      std::string more;
      if (!run_for_output({"ldd", candidate}, &more, &status, error)) return false;
      if (status != 0) return fail(error, candidate + ": ldd cannot list its shared libraries");
      if (!parse_ldd(more, &all, error)) return fail(error, candidate + ": " + *error);
      all.push_back({name, candidate});
      break;
    }
  }
  out->clear();
  std::set<std::string> seen;
  for (const SharedLibrary& lib : all)
    if (!is_desktop_library(lib.soname) && seen.insert(lib.soname).second) out->push_back(lib);
  return true;
}

bool library_search_path(const Bytes& elf, std::string* rpath, bool* runpath, bool* dynamic,
                         std::string* error) {
  *dynamic = false;
  *runpath = false;
  rpath->clear();
  if (elf.size() < 64 || elf[4] != 2 || elf[5] != 1)
    return fail(error, "only 64-bit little-endian runtimes can be made portable");
  const uint64_t phoff = get_le(elf, 0x20, 8), phentsize = get_le(elf, 0x36, 2), phnum = get_le(elf, 0x38, 2);
  if (phentsize < 56 || phoff > elf.size() || phnum * phentsize > elf.size() - phoff)
    return fail(error, "damaged program headers");
  struct Load {
    uint64_t offset, vaddr, filesz;
  };
  std::vector<Load> loads;
  uint64_t dyn_off = 0, dyn_size = 0;
  for (uint64_t i = 0; i < phnum; i++) {
    const uint64_t h = phoff + i * phentsize;
    const uint64_t type = get_le(elf, h, 4), offset = get_le(elf, h + 8, 8),
                   vaddr = get_le(elf, h + 16, 8), filesz = get_le(elf, h + 32, 8);
    if (offset > elf.size() || filesz > elf.size() - offset) return fail(error, "damaged program headers");
    if (type == 1) loads.push_back({offset, vaddr, filesz});
    if (type == 2) dyn_off = offset, dyn_size = filesz, *dynamic = true;
  }
  if (!*dynamic) return true;  // linked statically: it needs no library
  uint64_t strtab = 0, rpath_at = UINT64_MAX;
  bool have_strtab = false;
  for (uint64_t d = dyn_off; d + 16 <= dyn_off + dyn_size; d += 16) {
    const uint64_t tag = get_le(elf, d, 8), val = get_le(elf, d + 8, 8);
    if (tag == 0) break;
    if (tag == 5) strtab = val, have_strtab = true;  // DT_STRTAB
    if (tag == 15) rpath_at = val;                     // DT_RPATH
    if (tag == 29) *runpath = true;                    // DT_RUNPATH
  }
  if (rpath_at == UINT64_MAX) return true;
  if (!have_strtab) return fail(error, "damaged dynamic section");
  for (const Load& l : loads) {
    if (strtab < l.vaddr || strtab - l.vaddr >= l.filesz) continue;
    uint64_t at = l.offset + (strtab - l.vaddr);
    if (rpath_at >= elf.size() - at) break;
    at += rpath_at;
    while (at < elf.size() && elf[at]) rpath->push_back(char(elf[at++]));
    return true;
  }
  return fail(error, "damaged dynamic section");
}

bool check_portable_runtime(const std::string& path, const Bytes& runtime, std::string* error) {
  std::string rpath, why;
  bool runpath = false, dynamic = false;
  if (!library_search_path(runtime, &rpath, &runpath, &dynamic, &why)) return fail(error, path + ": " + why);
  if (!dynamic) return true;
  const std::string wanted = "$ORIGIN/lib";
  bool found = false;
  for (size_t at = 0; at <= rpath.size();) {
    size_t colon = rpath.find(':', at);
    if (colon == std::string::npos) colon = rpath.size();
    found = found || rpath.compare(at, colon - at, wanted) == 0;
    at = colon + 1;
  }
  if (!found || runpath)
    return fail(error, path + ": this runtime does not look for its libraries in a folder lib beside "
                              "itself (an RPATH of $ORIGIN/lib), so a portable game could not use them; "
                              "give the qorlune that this project's build makes");
  return true;
}

bool make_parent_folders(const std::string& path, std::string* error) {
  const fs::path dir = fs::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(dir, ec);
  return !ec || fail(error, dir.string() + ": " + ec.message());
}

bool ship_libraries(const std::vector<SharedLibrary>& libs, const std::string& game_path,
                    std::vector<std::string>* written, std::string* error) {
  // Every library is read before the first is written.
  std::vector<Bytes> contents(libs.size());
  for (size_t k = 0; k < libs.size(); k++)
    if (!read_file(libs[k].path, &contents[k], error)) return false;
  fs::path dir = fs::path(game_path).parent_path() / "lib";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(error, dir.string() + ": " + ec.message());
  for (size_t k = 0; k < libs.size(); k++) {
    const std::string target = (dir / libs[k].soname).string();
    if (!write_file(target, contents[k], error)) return false;
    if (written) written->push_back(target);
  }
  return true;
}

}  // namespace qorkit
