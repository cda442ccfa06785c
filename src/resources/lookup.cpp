// Resource lookup: pack file, file-system candidates, zip archive.
//
// Hostile input: pack directories and zip headers are believed only as far
// as the file behind them goes. A pack entry is read only when its data lies
// inside the pack file and its sizes are possible for zlib; an archive entry
// may not claim more than zlib could expand from the whole archive, and
// neither may exceed pack::kMaxEntrySize.
//
// Memory: every resource is read once, into the buffer the loader keeps,
// after its size was checked and allocated; running out of memory there is
// a result (Fetch::no_memory, read_packfile -2), never the end of the run.
#include "resources/lookup.h"

#include <sys/stat.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/paths.h"
#include "resources/fingerprint.h"
#include "resources/pack_format.h"
#include "core/allocation.h"
#include "core/data_area.h"
#include "core/image_format.h"
#include "platform/platform.h"

namespace qor {

char full[145];
char packfile[128];
int32_t npackfiles = 0;
int32_t pack_searches = 0;
std::vector<PackEntry> packdir;
std::vector<uint8_t> packptr;
SharedBytes zipptr;
std::string exebin;
int64_t datastartpos = 0;

namespace {

constexpr size_t kFullMax = sizeof full - 1;
// No resource can be larger than the data area; a longer file (or a device
// that never ends) counts as memory exhausted instead of taking it all.
constexpr int64_t kMaxResourceBytes = int64_t(1) << 30;
// The archive step's result for an entry found but too large to hold.
constexpr int64_t kNoMemory = -1;
constexpr const char* kNoRoom = "more than the memory left";
constexpr const char* kTooLarge = "larger than a resource may be (1 GiB)";

unzFile zip = nullptr;

void to_slashes(char* s) {
  for (; *s; s++)
    if (*s == '\\') *s = '/';
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// An extension names a folder only when it is an ordinary name: "." and ".."
// (the extensions of "x.." and "x...") or a separator would lead elsewhere.
bool usable_as_folder(const std::string& e) {
  return !e.empty() && e != "." && e != ".." && e.find_first_of("/\\") == std::string::npos;
}

// The last component (N), the extension without its dot (E), and the folder
// the file system candidates take from E ("" when E cannot be one).
struct Parts {
  std::string n, e, folder;
};
Parts parts_of(const char* path) {
  SplitPath sp = _splitpath(path);
  std::string e = sp.ext.empty() ? std::string() : sp.ext.substr(1);
  std::string folder = usable_as_folder(e) ? e : std::string();
  return {sp.name + sp.ext, std::move(e), std::move(folder)};
}

// Puts a candidate into `full`; false when it does not fit there (such a
// candidate is not tried at all).
bool set_full(const std::string& path) {
  if (path.size() > kFullMax) return false;
  std::memcpy(full, path.c_str(), path.size() + 1);
  return true;
}

// fopen for reading, refusing directories (the platform would open them).
std::FILE* open_regular(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int find_entry(const std::string& bare) {
  if (bare.empty()) return -1;  // never a deleted entry
  for (int32_t i = 0; i < npackfiles; i++)
    if (pack::entry_name(packdir[static_cast<size_t>(i)]) == bare) return i;
  return -1;
}

int64_t file_size(std::FILE* f) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) return -1;
  return st.st_size;
}

// ---- The archive window ----------------------------------------------------
// The zip reader sees positions 0 .. end - base of the file, so an archive
// appended to the runtime is read as if it stood alone.

struct ZipSource {
  int64_t base = 0;
  int64_t trailer = 0;
  int64_t size = 0;  // of the window, filled when opened
};

struct Window {
  std::FILE* f;
  int64_t base, size, pos;
};

voidpf ZCALLBACK window_open(voidpf opaque, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  auto* src = static_cast<ZipSource*>(opaque);
  std::FILE* f = std::fopen(static_cast<const char*>(filename), "rb");
  if (!f) return nullptr;
  int64_t len = file_size(f);
  int64_t size = len - src->trailer - src->base;
  if (len < 0 || src->base < 0 || size < 0) {
    std::fclose(f);
    return nullptr;
  }
  src->size = size;
  return new Window{f, src->base, size, 0};
}

uLong ZCALLBACK window_read(voidpf, voidpf stream, void* buf, uLong size) {
  auto* w = static_cast<Window*>(stream);
  int64_t left = std::max<int64_t>(0, w->size - w->pos);
  size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(size)));
  if (want == 0) return 0;
  if (fseeko(w->f, w->base + w->pos, SEEK_SET) != 0) return 0;
  size_t got = std::fread(buf, 1, want, w->f);
  w->pos += static_cast<int64_t>(got);
  return static_cast<uLong>(got);
}

uLong ZCALLBACK window_write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK window_tell(voidpf, voidpf stream) {
  return static_cast<ZPOS64_T>(static_cast<Window*>(stream)->pos);
}

long ZCALLBACK window_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* w = static_cast<Window*>(stream);
  int64_t from = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                 : origin == ZLIB_FILEFUNC_SEEK_CUR ? w->pos
                 : origin == ZLIB_FILEFUNC_SEEK_END ? w->size
                                                    : -1;
  if (from < 0 || offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  int64_t to = from + static_cast<int64_t>(offset);
  if (to < from || to > w->size) return -1;
  w->pos = to;
  return 0;
}

int ZCALLBACK window_close(voidpf, voidpf stream) {
  auto* w = static_cast<Window*>(stream);
  int rc = std::fclose(w->f);
  delete w;
  return rc;
}

int ZCALLBACK window_error(voidpf, voidpf stream) {
  return std::ferror(static_cast<Window*>(stream)->f);
}

void close_zip() {
  if (zip) unzClose(zip);
  zip = nullptr;
}

// A read-only stream over `bytes`, which it shares rather than copies.
std::FILE* open_bytes(const SharedBytes& bytes) { return platform::open_memory_stream(bytes); }

void trace_zipptr() {
  std::printf("zipptr %x, len: %d\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(zipptr->data())),
              static_cast<int>(zipptr->size()));
}

// Reads one archive entry into zipptr: its length, 0 when the archive or the
// entry is missing or damaged, kNoMemory when it is too large to hold.
int64_t read_archive_entry(const char* entry) {
  std::printf("qorz open file: [%s]\n", entry);
  close_zip();
  ZipSource src;
  std::string path = "data.qor";
  if (datastartpos != 0) {
    path = exebin;
    src.base = datastartpos;
    src.trailer = image::kTrailerBytes;  // the archive ends where the trailer begins
  }
  zlib_filefunc64_def io{window_open, window_read, window_write, window_tell,
                         window_seek, window_close, window_error, &src};
  zip = unzOpen2_64(path.c_str(), &io);
  std::printf("loaded zip: %x %s %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(zip)),
              exebin.c_str(), static_cast<int>(datastartpos));
  std::printf("Looking for %s\n", entry);
  if (!zip) return 0;

  // 2: compare names without regard to ASCII case.
  if (unzGoToFirstFile(zip) != UNZ_OK || unzLocateFile(zip, entry, 2) != UNZ_OK ||
      unzOpenCurrentFile(zip) != UNZ_OK) {
    close_zip();
    return 0;
  }
  std::printf("FOUND IT!");
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    unzCloseCurrentFile(zip);
    close_zip();
    return 0;
  }
  // The declared size is checked, then allocated once, before any inflating:
  // a small archive that claims a huge entry costs nothing.
  const int64_t cap = std::min<int64_t>(pack::kMaxEntrySize, src.size * pack::kMaxRatio);
  SharedBytes bytes;
  const char* why = nullptr;
  if (info.uncompressed_size > static_cast<ZPOS64_T>(cap))
    why = "more than its archive could hold or a resource may be";
  else if (!within_memory([&] {
             bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(info.uncompressed_size));
           }))
    why = kNoRoom;
  if (why) {
    std::fprintf(stderr, "Archive entry %s declares %llu bytes, %s\n", entry,
                 static_cast<unsigned long long>(info.uncompressed_size), why);
    unzCloseCurrentFile(zip);
    close_zip();
    return kNoMemory;
  }
  // Inflating stops when the declared size is filled, so a stream that goes
  // on past it is cut there.
  int got = bytes->empty() ? 0 : unzReadCurrentFile(zip, bytes->data(), static_cast<unsigned>(bytes->size()));
  unzCloseCurrentFile(zip);
  close_zip();
  if (got < 0) return 0;
  bytes->resize(static_cast<size_t>(got));  // shorter than declared: never grows
  zipptr = std::move(bytes);
  std::printf("Read %d of %d byte\n", got, static_cast<int>(info.uncompressed_size));
  return got;
}

}  // namespace

bool read_bundled_text(const std::string& path, int64_t base, const char* entry, size_t limit,
                       std::string* out) {
  out->clear();
  ZipSource src;
  src.base = base;
  src.trailer = image::kTrailerBytes;
  zlib_filefunc64_def io{window_open, window_read, window_write, window_tell,
                         window_seek, window_close, window_error, &src};
  unzFile z = unzOpen2_64(path.c_str(), &io);
  if (!z) return false;
  bool ok = false;
  unz_file_info64 info{};
  if (unzLocateFile(z, entry, 2) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= limit) {
      out->resize(static_cast<size_t>(info.uncompressed_size));
      int got = out->empty() ? 0 : unzReadCurrentFile(z, out->data(), static_cast<unsigned>(out->size()));
      ok = got == static_cast<int>(out->size());
    }
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  if (!ok) out->clear();
  return ok;
}

namespace {

// The archive step of a lookup: the bare name, then E/N in lower case. The
// entry's length (bytes in zipptr), 0, or kNoMemory.
int64_t archive_step(char* name) {
  to_slashes(name);
  const Parts pt = parts_of(name);
  int64_t n = read_archive_entry(pt.n.c_str());
  if (n == 0) n = read_archive_entry(lower(pt.e.empty() ? pt.n : pt.e + "/" + pt.n).c_str());
  return n;
}

// Where a name was found: a disk file open for reading, or the archive entry
// now in zipptr (archived > 0); otherwise nothing, archived telling a miss (0)
// from an entry too large to hold (kNoMemory).
struct Found {
  std::FILE* file = nullptr;
  int64_t archived = 0;
};

void trace_failure() {
  std::printf("failed to load %s\n", full);
  full[0] = 0;
}

// The trace shows the name as the game gave it (`shown`, or the name itself
// when it is not yet rewritten).
Found find_resource(char* name, const char* shown = nullptr) {
  if (!name || !*name) return {};
  std::printf("trying to load [%s]\n", shown ? shown : name);
  error_file = shown ? shown : name;
  to_slashes(name);
  full[0] = 0;
  const std::string p = name;
  const Parts pt = parts_of(name);
  const std::string& e = pt.folder;
  const std::string c2 = e.empty() ? p : (p[0] == '/' ? e + p : e + "/" + p);
  const std::string c7 = e.empty() ? pt.n : e + "/" + pt.n;
  const std::string candidates[] = {p, c2, upper(c2), pt.n, upper(pt.n), lower(pt.n), c7, lower(c7)};
  for (const std::string& c : candidates) {
    if (!set_full(c)) continue;
    if (std::FILE* f = open_regular(full)) return {f, 0};
  }
  Found r{nullptr, archive_step(name)};
  if (r.archived <= 0) trace_failure();
  return r;
}

// The file in `full` read whole into `bytes`: one allocation of the size the
// file has, then whatever a device or a growing file gives beyond it, up to
// the resource limit.
Fetch read_whole(std::FILE* f, std::vector<uint8_t>& bytes) {
  const int64_t size = file_size(f);
  const char* why = nullptr;
  if (size > kMaxResourceBytes)
    why = kTooLarge;
  else if (!try_resize(bytes, static_cast<size_t>(std::max<int64_t>(size, 0))))
    why = kNoRoom;
  else
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  uint8_t chunk[65536];
  for (size_t got; !why && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    if (int64_t(bytes.size() + got) > kMaxResourceBytes)
      why = kTooLarge;
    else if (!within_memory([&] { bytes.insert(bytes.end(), chunk, chunk + got); }))
      why = kNoRoom;
  }
  if (!why) return Fetch::ok;
  std::fprintf(stderr, "File %s: %s\n", full, why);
  return Fetch::no_memory;
}

}  // namespace

// ---- Pack file ---------------------------------------------------------------

void busca_packfile() {
  if (!mem) return;
  uint32_t fp = program_fingerprint(mem);
  FindRecord r;
  for (int32_t rc = _dos_findfirst("*.*", 0, r); rc == 0; rc = _dos_findnext(r)) {
    if (r.name.size() >= sizeof packfile) continue;
    std::FILE* f = std::fopen(r.name.c_str(), "rb");
    if (!f) continue;
    uint8_t head[kPackHeaderBytes];
    pack::Header h;
    bool ours = std::fread(head, 1, sizeof head, f) == sizeof head && pack::decode_header(head, h) &&
                h.count >= 1 &&
                std::find(h.fingerprints.begin(), h.fingerprints.end(), fp) != h.fingerprints.end();
    if (!ours) {
      std::fclose(f);
      continue;
    }
    // A count that the file cannot hold is a short read: no pack file, and
    // nothing is allocated for it.
    int64_t room = (file_size(f) - kPackHeaderBytes) / pack::kEntryBytes;
    // So is a directory too large for the memory left.
    std::vector<uint8_t> raw;
    if (h.count <= room && try_resize(raw, static_cast<size_t>(h.count) * pack::kEntryBytes)) {
      if (std::fread(raw.data(), 1, raw.size(), f) == raw.size() &&
          try_resize(packdir, static_cast<size_t>(h.count))) {
        for (size_t i = 0; i < packdir.size(); i++)
          packdir[i] = pack::decode_entry(raw.data() + i * pack::kEntryBytes);
        std::memcpy(packfile, r.name.c_str(), r.name.size() + 1);
        npackfiles = h.count;
      }
    }
    std::fclose(f);
    break;
  }
}

int32_t read_packfile(char* name) {
  error_file = name;
  to_slashes(name);
  std::strncpy(full, name, kFullMax);
  full[kFullMax] = 0;
  if (npackfiles <= 0) return -1;
  pack_searches++;
  int i = find_entry(upper(parts_of(name).n));
  if (i < 0) return -1;
  const PackEntry& e = packdir[static_cast<size_t>(i)];
  std::FILE* f = std::fopen(packfile, "rb");
  if (!f) return -1;
  std::string why = pack::entry_problem(e, file_size(f));
  std::vector<uint8_t> packed, out;
  if (why.empty() && !try_resize(packed, static_cast<size_t>(e.packed))) why = kNoRoom;
  if (why.empty() && (fseeko(f, e.offset, SEEK_SET) != 0 ||
                      std::fread(packed.data(), 1, packed.size(), f) != packed.size()))
    why = "cannot be read";
  std::fclose(f);
  if (why.empty() && !pack::inflate_exact(packed.data(), packed.size(), e.size, out))
    why = "damaged, or more than the memory left";
  if (!why.empty()) {
    std::fprintf(stderr, "Pack entry %s of %s: %s\n", pack::entry_name(e).c_str(), packfile, why.c_str());
    return -2;
  }
  packptr = std::move(out);
  return e.size;
}

void packfile_del(const char* name) {
  // A backslash separates directories here too (on a copy: the game's string
  // is rewritten by the caller), so that "dir\\name.ext" drops the same entry
  // that "dir/name.ext" does and a saved file is not shadowed by the pack.
  std::string copy = name;
  for (char& c : copy)
    if (c == '\\') c = '/';
  int i = find_entry(upper(parts_of(copy.c_str()).n));
  if (i < 0) return;
  std::FILE* f = std::fopen(packfile, "rb+");
  if (!f) return;
  packdir[static_cast<size_t>(i)].name[0] = 0;
  std::vector<uint8_t> raw(packdir.size() * pack::kEntryBytes);
  for (size_t k = 0; k < packdir.size(); k++)
    pack::encode_entry(packdir[k], raw.data() + k * pack::kEntryBytes);
  if (fseeko(f, kPackHeaderBytes, SEEK_SET) == 0) std::fwrite(raw.data(), 1, raw.size(), f);
  std::fclose(f);
}

// ---- File system ---------------------------------------------------------------

std::FILE* qor_open_file(char* name, bool& no_memory, const char* as_given) {
  Found r = find_resource(name, as_given);
  no_memory = r.archived == kNoMemory;
  if (r.archived <= 0) return r.file;
  std::FILE* f = open_bytes(zipptr);
  if (f) {
    trace_zipptr();
  } else {
    no_memory = true;
    trace_failure();
  }
  return f;
}

std::FILE* qor_open_file(char* name) {
  bool no_memory = false;
  return qor_open_file(name, no_memory);
}

// ---- Archive -------------------------------------------------------------------

std::FILE* memz_open_file(char* name) {
  if (archive_step(name) <= 0) return nullptr;
  std::FILE* f = open_bytes(zipptr);
  if (f) trace_zipptr();
  return f;
}

int32_t qorz_open_file(const char* entry) {
  return static_cast<int32_t>(std::max<int64_t>(read_archive_entry(entry), 0));
}

// ---- Writing -------------------------------------------------------------------

WriteResult open_save_file(char* name, const FileWriter& write) {
  packfile_del(name);
  to_slashes(name);
  std::printf("Looking for save file: %s\n", name);
  const Parts pt = parts_of(name);
  if (pt.folder.empty() && !pt.e.empty())
    std::fprintf(stderr,
                 "The extension of %s cannot name a folder: it is saved as %s in the current "
                 "folder\n",
                 name, pt.n.c_str());
  std::vector<std::string> candidates;
  if (!pt.folder.empty()) candidates.push_back(pt.folder + "/" + pt.n);
  candidates.push_back(pt.n);
  WriteResult r{WriteStatus::not_created, ENAMETOOLONG};
  std::string tried;
  for (const std::string& c : candidates) {
    if (!set_full(c)) continue;
    tried = c;
    r = write_file_safely(c, write);
    // Only a file that could not be made at all is tried in the next place.
    if (r.status != WriteStatus::not_created) break;
  }
  if (r.ok()) return r;
  full[0] = 0;
  note_write_failure(tried.empty() ? pt.n : tried, r);
  return r;
}

// ---- What the loaders share -------------------------------------------------

Fetch fetch_from_pack(char* name, std::vector<uint8_t>& bytes) {
  int32_t r = read_packfile(name);
  if (r == -2) return Fetch::no_memory;
  if (r > 0) {
    bytes = std::move(packptr);
    packptr.clear();
    return Fetch::ok;
  }
  return r == -1 ? Fetch::not_found : Fetch::empty_entry;
}

Fetch fetch_from_disk(char* name, std::vector<uint8_t>& bytes, const char* as_given) {
  // As the pack step leaves them: the name's backslashes rewritten and no path
  // in `full`; the trace still shows the name as the game gave it.
  const std::string shown = as_given ? as_given : name;
  to_slashes(name);
  full[0] = 0;
  Found found = find_resource(name, shown.c_str());
  if (found.archived == kNoMemory) return Fetch::no_memory;
  if (found.archived > 0) {
    trace_zipptr();
    bytes = std::move(*zipptr);
    zipptr.reset();
    return Fetch::ok;
  }
  if (!found.file) return Fetch::not_found;
  Fetch result = read_whole(found.file, bytes);
  std::fclose(found.file);
  if (result != Fetch::ok) std::vector<uint8_t>().swap(bytes);
  return result;
}

Fetch fetch_resource(char* name, std::vector<uint8_t>& bytes) {
  const std::string as_given = name ? name : "";
  Fetch f = fetch_from_pack(name, bytes);
  return f == Fetch::not_found ? fetch_from_disk(name, bytes, as_given.c_str()) : f;
}

void rewrite_backslashes(char* name) {
  if (name) to_slashes(name);
}

void lookup_reset() {
  close_zip();
  full[0] = 0;
  packfile[0] = 0;
  npackfiles = 0;
  pack_searches = 0;
  packdir.clear();
  packptr.clear();
  zipptr.reset();
}

}  // namespace qor
