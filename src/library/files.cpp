// Files and directories: handles, transfers in units, listings and details.
//
// Where these built-ins go beyond the language's rules, each closing a fault:
// - a transfer's range is measured in whole bytes and must lie inside one
//   area (the program part or one block); a negative count is refused;
// - `fopen` refuses before opening when every slot is taken, so "w" never
//   empties a file it then cannot hand out, and an invalid mode opens nothing;
// - a listing keeps to its 1025 slots, and a name longer than a slot's 15
//   characters is left out (a cut name would name another file), told on
//   standard error.
#include "library/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "core/paths.h"
#include "resources/lookup.h"

namespace qor {

namespace {

// Each slot holds an open stream or null when free. bi_fopen hands out slot k as handle 2k + 1;
// slot_of, bi_fclose and files_reset read and clear these slots.
struct FilesState {
  std::FILE* tabfiles[kMaxOpenFiles] = {};
};
FilesState fst;

// A listing holds at most 1025 names. dirinfo then needs 1026 words (the count plus one word index
// per name), and filenames needs 1025 × 16 bytes, which is 4100 words.
constexpr int32_t kListSlots = 1025;
constexpr size_t kSlotBytes = 16;

// The slot of handle h, or -1 after error 170.
int slot_of(int32_t h) {
  // A handle is accepted only when it is odd, lies in 1..63 and its slot is open. For example, h =
  // 5 gives slot 2, while h = 4, h = 65 or a closed slot raises error 170.
  if (h >= 1 && h <= 2 * kMaxOpenFiles - 1 && (h & 1) && fst.tabfiles[(h - 1) / 2]) return (h - 1) / 2;
  e(170);
  return -1;
}

// Rounds up to whole units: 10 bytes with a unit of 4 give 3 units. The unit must be positive,
// which transfer_unit ensures.
int64_t units_of(int64_t bytes, int32_t unit) { return (bytes + unit - 1) / unit; }

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Copies `text` into the data area at word w as a string of at most `room`
// - 1 characters, the rest of the field zeroed.
void put_field(int32_t w, const std::string& text, size_t room) {
  // The check covers `room` rounded up to words (12 bytes is 3 words, 8 is 2). At most room - 1
  // characters are copied, so the field always ends in a zero byte.
  uint8_t* p = &byte_at(w, 0);
  check_words(w, int64_t((room + 3) / 4));
  std::memset(p, 0, room);
  std::memcpy(p, text.data(), std::min(text.size(), room - 1));
}

// A regular file opened in `mode`, or nullptr with errno set.
std::FILE* open_file(const std::string& path, const std::string& mode) {
  // An empty path is refused before fopen, so the caller's errno test still sees a definite value.
  if (path.empty()) return errno = ENOENT, nullptr;
  std::FILE* f = std::fopen(path.c_str(), mode.c_str());
  if (!f) return nullptr;
  struct stat st {};
  // POSIX fopen can open a directory for reading. Such a stream is closed and reported as EISDIR,
  // so a directory is never handed out as a file.
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return errno = EISDIR, nullptr;
  }
  return f;
}

int32_t bi_fopen(int32_t* a) {
  char* name = string_arg(a[0]);
  const char* mode = string_arg(a[1]);
  // The mode may contain only the characters r, w, a and +. Anything else raises error 166 before
  // any file is touched.
  if (std::strspn(mode, "rwa+") != std::strlen(mode)) {
    e(166);
    return 0;
  }
  // The free slot is found before any open, so a "w" mode never empties a file that then could not
  // get a handle.
  int slot = -1;
  for (int k = 0; k < kMaxOpenFiles && slot < 0; k++)
    if (!fst.tabfiles[k]) slot = k;
  if (slot < 0) {
    e(169);
    return 0;
  }
  packfile_del(name);
  const std::string p = host_path(name);
  const SplitPath sp = _splitpath(p.c_str());
  // e_ is the extension without its dot. For "maps/level.dat" the candidates, tried in order, are
  // "maps/level.dat", "dat/maps/level.dat", "level.dat" and "dat/level.dat". The first that opens
  // wins.
  const std::string e_ = sp.ext.empty() ? "" : sp.ext.substr(1);
  const std::string n = sp.name + sp.ext;
  const bool folder = !e_.empty() && e_ != "." && e_ != ".." && e_.find('/') == std::string::npos;
  std::vector<std::string> candidates = {p};
  // A path that starts with '/' is joined without a second slash: "/x.dat" becomes "dat/x.dat".
  if (folder) candidates.push_back(p[0] == '/' ? e_ + p : e_ + "/" + p);
  candidates.push_back(n);
  if (folder) candidates.push_back(e_ + "/" + n);
  // Binary mode keeps the bytes unchanged in transfers.
  const std::string m = std::string(mode) + "b";
  bool too_many = false;
  for (const std::string& c : candidates) {
    if (std::FILE* f = open_file(c, m)) {
      fst.tabfiles[slot] = f;
      return 2 * slot + 1;
    }
    // If any attempt failed for lack of descriptors, error 169 is raised as for full slots. Any
    // other failure returns 0 silently.
    too_many |= errno == EMFILE || errno == ENFILE;
  }
  if (too_many) e(169);
  return 0;
}

int32_t bi_fclose(int32_t* a) {
  const int32_t h = a[0];
  // Handle 0 closes every open file.
  if (h == 0) {
    for (std::FILE*& f : fst.tabfiles)
      if (f) std::fclose(f), f = nullptr;
    return 0;
  }
  // An even or out-of-range handle returns 0 with no error. Only a well-formed handle on a free
  // slot raises 170.
  if (h < 1 || h > 2 * kMaxOpenFiles - 1 || !(h & 1)) return 0;
  std::FILE*& f = fst.tabfiles[(h - 1) / 2];
  if (!f) {
    e(170);
    return 0;
  }
  // The slot is cleared even when fclose fails, because the stream is no longer usable after
  // fclose either way.
  const int rc = std::fclose(f);
  f = nullptr;
  return rc == 0 ? 1 : 0;
}

// fread and fwrite: `count` units between word a[0] and handle a[2].
int32_t transfer(int32_t* a, bool writing) {
  const int32_t b = a[0], count = a[1];
  // The product is formed in 64 bits, so two 32-bit factors cannot overflow. The range is checked
  // before the handle, so a bad range reports 122 or 125 even when the handle is also bad.
  const int32_t unit = transfer_unit();
  const int64_t bytes = int64_t(unit) * count;
  if (count < 0 || !buffer_fits(b, bytes)) {
    e(writing ? 122 : 125);
    return 0;
  }
  const int s = slot_of(a[2]);
  if (s < 0) return 0;
  // A zero count never takes the address of its buffer.
  uint8_t* p = bytes ? &byte_at(b, 0) : nullptr;
  if (writing) {
    if (bytes && std::fwrite(p, 1, size_t(bytes), fst.tabfiles[s]) != size_t(bytes)) {
      e(124);
      return 0;
    }
    return 1;
  }
  const size_t got = bytes ? std::fread(p, 1, size_t(bytes), fst.tabfiles[s]) : 0;
  // A read succeeds when the bytes got, rounded up to units, cover the count. With unit 4 and
  // count 3, getting 10 bytes gives 3 units and the last 2 bytes are zeroed; getting 8 bytes gives
  // 2 units and raises error 127.
  if (units_of(int64_t(got), unit) < count) {
    e(127);
    return 0;
  }
  // The missing bytes of a partial last unit read as zero.
  if (int64_t(got) < bytes) std::memset(p + got, 0, size_t(bytes) - got);
  return 1;
}

int32_t bi_fread(int32_t* a) { return transfer(a, false); }
int32_t bi_fwrite(int32_t* a) { return transfer(a, true); }

int32_t bi_fseek(int32_t* a) {
  const int s = slot_of(a[0]);
  if (s < 0) return 0;
  static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The offset is in units: unit 4 and a[1] = 3 seek 12 bytes. An origin outside 0..2 does
  // nothing, and the result is always 0.
  if (a[2] >= 0 && a[2] <= 2) fseeko(fst.tabfiles[s], off_t(int64_t(transfer_unit()) * a[1]), kOrigins[a[2]]);
  return 0;
}

int32_t bi_ftell(int32_t* a) {
  const int s = slot_of(a[0]);
  if (s < 0) return 0;
  // The position is rounded up to units; a failed ftello gives 0.
  const off_t pos = ftello(fst.tabfiles[s]);
  return pos < 0 ? 0 : int32_t(units_of(pos, transfer_unit()));
}

int32_t bi_filelength(int32_t* a) {
  const int s = slot_of(a[0]);
  if (s < 0) return 0;
  std::FILE* f = fst.tabfiles[s];
  // Flushing first makes buffered writes count in the size.
  std::fflush(f);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) return 0;
  return int32_t(units_of(st.st_size, transfer_unit()));
}

int32_t bi_nothing(int32_t*) { return 0; }

int32_t bi_get_dirinfo(int32_t* a) {
  const char* mask = string_arg(a[0]);
  check_words(w::dirinfo, kListSlots + 1);
  check_words(filenames, kListSlots * int64_t(kSlotBytes) / 4);
  // The whole block is zeroed, so the words past the count read 0.
  std::memset(&mem[w::dirinfo], 0, (kListSlots + 1) * 4);
  std::vector<std::string> names;
  FindRecord r;
  bool full_list = false;
  // a[1] is passed as the attribute mask of the search. A name of 16 or more characters is skipped
  // so that each kept name fits a slot with its terminating zero.
  for (int32_t rc = _dos_findfirst(mask, a[1], r); rc == 0; rc = _dos_findnext(r)) {
    if (r.name.size() >= kSlotBytes) {
      std::fprintf(stderr, "get_dirinfo: %s is longer than %zu characters and is not listed\n",
                   r.name.c_str(), kSlotBytes - 1);
      continue;
    }
    if (names.size() == size_t(kListSlots)) {
      full_list = true;
      break;
    }
    names.push_back(r.name);
  }
  if (full_list) std::fprintf(stderr, "get_dirinfo: only the first %d names are listed\n", kListSlots);
  // Sorting by byte order makes the listing independent of the order the file system returns.
  std::sort(names.begin(), names.end());
  uint8_t* slots = memb + size_t(filenames) * 4;
  for (size_t k = 0; k < names.size(); k++) {
    std::memset(slots + k * kSlotBytes, 0, kSlotBytes);
    std::memcpy(slots + k * kSlotBytes, names[k].c_str(), names[k].size());
    // Slot k begins k × 16 bytes, which is 4k words, after filenames.
    mem[w::dirinfo + 1 + int32_t(k)] = filenames + int32_t(k * kSlotBytes / 4);
  }
  mem[w::dirinfo] = int32_t(names.size());
  return int32_t(names.size());
}

int32_t bi_get_fileinfo(int32_t* a) {
  const char* name = string_arg(a[0]);
  FindRecord r;
  if (_dos_findfirst(name, 22, r) != 0) return 0;
  // The name is upper-cased before splitting, so every path field holds upper case.
  const std::string all = upper(name);
  const SplitPath sp = _splitpath(all.c_str());
  const int32_t fi = w::fileinfo;
  // The layout is: full path from word fi+1 (64 words), the drive at fi+65, the directory from
  // fi+67, the name from fi+132, the extension from fi+136, then the size and the date and time
  // words.
  put_field(fi + 1, all, 256);
  mem[fi + 65] = 0;  // paths carry no drive here
  put_field(fi + 67, sp.dir, 256);
  put_field(fi + 132, sp.name, 12);
  put_field(fi + 136, sp.ext, 8);
  // The size is in units, capped at INT32_MAX.
  mem[fi + 138] = int32_t(std::min<int64_t>(units_of(r.size, transfer_unit()), INT32_MAX));
  // The packed DOS date holds the day in bits 0-4, the month in bits 5-8 and the years since 1980
  // in bits 9-15.
  mem[fi + 139] = r.date & 31;
  mem[fi + 140] = (r.date >> 5) & 15;
  mem[fi + 141] = ((r.date >> 9) & 127) + 1980;
  // The packed time holds the hour in bits 11-15, the minute in bits 5-10 and half the seconds in
  // bits 0-4.
  mem[fi + 142] = (r.time >> 11) & 31;
  mem[fi + 143] = (r.time >> 5) & 63;
  mem[fi + 144] = (r.time & 31) * 2;
  mem[fi + 145] = r.attrib;
  return 1;
}

int32_t bi_chdir(int32_t* a) {
  const std::string d = host_path(string_arg(a[0]));
  // The result is 1 only when the path is non-empty and chdir succeeds.
  return !d.empty() && chdir(d.c_str()) == 0 ? 1 : 0;
}

int32_t bi_mkdir(int32_t* a) {
  char* d = string_arg(a[0]);
  size_t len = std::strlen(d);
  // One trailing slash is dropped, so "a\\b\\" becomes "a/b". Then every ancestor is made in turn
  // ("a", then "a/b"), and failures such as an existing directory are ignored.
  if (len && (d[len - 1] == '/' || d[len - 1] == '\\')) d[--len] = 0;
  const std::string p = host_path(d);
  for (size_t k = 1; k < p.size(); k++)
    if (p[k] == '/' && p[k - 1] != ':') ::mkdir(p.substr(0, k).c_str(), 0777);
  if (!p.empty()) ::mkdir(p.c_str(), 0777);
  return 0;
}

int32_t bi_remove(int32_t* a) {
  const std::string p = host_path(string_arg(a[0]));
  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  FindRecord r;
  std::vector<std::string> files, dirs;
  for (int32_t rc = _dos_findfirst(p.c_str(), 0, r); rc == 0; rc = _dos_findnext(r)) files.push_back(r.name);
  for (int32_t rc = _dos_findfirst(p.c_str(), 16, r); rc == 0; rc = _dos_findnext(r))
    if (r.attrib == 16 && r.name != "." && r.name != "..") dirs.push_back(r.name);
  for (const std::string& f : files) std::remove((dir + f).c_str());
  for (const std::string& d : dirs) rmdir((dir + d).c_str());
  return 0;
}

// Each row gives the built-in's number, its name, its argument count and its handler. flush,
// setdrive and memory_free do nothing and return 0.
constexpr BuiltinRow kBuiltinRows[] = {
    {122, "fopen", 2, bi_fopen},
    {123, "fclose", 1, bi_fclose},
    {124, "fread", 3, bi_fread},
    {125, "fwrite", 3, bi_fwrite},
    {126, "fseek", 3, bi_fseek},
    {127, "ftell", 1, bi_ftell},
    {128, "filelength", 1, bi_filelength},
    {129, "flush", 0, bi_nothing},
    {130, "get_dirinfo", 2, bi_get_dirinfo},
    {131, "get_fileinfo", 1, bi_get_fileinfo},
    {133, "setdrive", 1, bi_nothing},
    {134, "chdir", 1, bi_chdir},
    {135, "mkdir", 1, bi_mkdir},
    {136, "remove", 1, bi_remove},
    {138, "memory_free", 0, bi_nothing},
};

}  // namespace

int32_t transfer_unit() {
  int32_t& u = word_at(w::unit_size);
  // A value of 0 or less is rewritten to 1 in the data area itself, so every later division by the
  // unit is by a positive number.
  if (u <= 0) u = 1;
  return u;
}

std::string host_path(const char* name) {
  std::string p = name;
  for (char& c : p)
    if (c == '\\') c = '/';
  // "C:\\game\\x.dat" becomes "game/x.dat". "C:/" alone finds no non-slash character, so the erase
  // empties the path.
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')))
    p.erase(0, p.find_first_not_of('/', 2));
  return p;
}

void files_reset() {
  for (std::FILE*& f : fst.tabfiles)
    if (f) std::fclose(f), f = nullptr;
}

const BuiltinRows file_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
