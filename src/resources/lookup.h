// Resource lookup: how a resource name written by the game becomes bytes.
// Three sources, asked in this order by the loaders: the pack file of the
// current directory, the file system (a fixed series of candidate paths),
// and the zip archive ("data.qor", or the one appended to a self-contained
// game).
//
// Glossary:
//   full            the candidate path being tried; after a successful
//                   qor_open_file the path that opened, emptied on failure
//   packfile        name of the pack file in the current directory ("" = none)
//   npackfiles      entries of its directory (0 = no pack file)
//   packdir         the pack file's directory, kept for the whole run
//   packptr         bytes of the last successful read_packfile (caller takes them)
//   zipptr          bytes of the last archive entry read, shared with the
//                   streams opened over them (fetch_resource takes them)
//   busca_packfile  finds the pack file at start-up by its fingerprint
//   read_packfile   one entry of the pack file, decompressed
//   packfile_del    forgets an entry, in memory and on disk
//   qor_open_file   the file-system candidates, then the archive
//   memz_open_file  the archive step of qor_open_file
//   qorz_open_file  reads one archive entry into zipptr
//   open_save_file  writes a file the game saves (E/N, else N)
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "resources/safe_write.h"

namespace qor {

// One 28-byte directory entry of a pack file, as stored (little-endian).
struct PackEntry {
  char name[16];   // NAME.EXT, upper case, zero-terminated; name[0] == 0: deleted
  int32_t offset;  // of the entry's zlib stream from the start of the file
  int32_t packed;  // compressed size
  int32_t size;    // uncompressed size
};
static_assert(sizeof(PackEntry) == 28);

// "dat" 1A 0D 0A 00, then a version byte.
inline constexpr uint8_t kPackMagic[7] = {'d', 'a', 't', 0x1A, 0x0D, 0x0A, 0x00};
inline constexpr int kPackHeaderBytes = 24;

extern char full[145];
extern char packfile[128];
extern int32_t npackfiles;
extern std::vector<PackEntry> packdir;
extern std::vector<uint8_t> packptr;
// An archive entry's bytes: a stream opened over them keeps them after the
// next archive read replaces zipptr, without a copy.
using SharedBytes = std::shared_ptr<std::vector<uint8_t>>;
extern SharedBytes zipptr;

// Where a self-contained game carries its archive: the runtime's own file
// and the offset of the data block appended to it. The loader sets them when
// it finds such a block; datastartpos 0 means the archive is "data.qor".
extern std::string exebin;
extern int64_t datastartpos;

// Reads entry `entry` (compared without regard to case) of the archive that
// starts at `base` in the file at `path` and ends at its trailer, quietly: for
// what the runtime reads of a self-contained game before the game starts.
// False when there is no such archive or entry, or it is larger than `limit`.
bool read_bundled_text(const std::string& path, int64_t base, const char* entry, size_t limit,
                       std::string* out);

void busca_packfile();
// -1: no pack file or no such entry; -2: no memory or a damaged entry;
// otherwise the entry's stored size, its bytes in packptr. Backslashes in
// `name` are rewritten to slashes in place.
int32_t read_packfile(char* name);
void packfile_del(const char* name);

// A stream open for binary reading at position 0, or nullptr. Backslashes in
// `name` are rewritten to slashes in place.
std::FILE* qor_open_file(char* name);
// The same; `no_memory` is set when the name was found in the archive but
// its entry is larger than memory (or the resource limit) allows. The trace
// shows `as_given` when the pack step rewrote the name before (nullptr: the name).
std::FILE* qor_open_file(char* name, bool& no_memory, const char* as_given = nullptr);
std::FILE* memz_open_file(char* name);
// The entry's length, 0 when nothing was read. Inflating stops at the size
// the archive declares for the entry: a longer stream is cut there.
int32_t qorz_open_file(const char* entry);

// Writes the file a game saves: drops the name's pack entry, then writes E/N
// (when E can name a folder), or else N when E/N cannot be made, through
// write_file_safely. `full` holds the path written, and is emptied on failure,
// which is also told on standard error.
WriteResult open_save_file(char* name, const FileWriter& write);

// What the loaders share: pack file first, then qor_open_file, the whole
// resource in `bytes`.
enum class Fetch {
  ok,
  not_found,      // neither the pack file nor the disk nor the archive has it
  no_memory,      // read_packfile -2 (no memory, or the entry did not decompress),
                  // an archive entry or a file too large for the limit or
                  // for the memory left
  empty_entry,    // read_packfile gave a size below 1
};
Fetch fetch_resource(char* name, std::vector<uint8_t>& bytes);
// Its two steps: the pack file (not_found when there is none or it lacks the
// name), then the file system and the archive.
Fetch fetch_from_pack(char* name, std::vector<uint8_t>& bytes);
// `as_given` is the name before the pack step rewrote it, for the trace
// (nullptr: the name as it is).
Fetch fetch_from_disk(char* name, std::vector<uint8_t>& bytes, const char* as_given = nullptr);
// Rewrites backslashes to slashes in place, as the lookups do with the game's string.
void rewrite_backslashes(char* name);
// Searches of the pack directory since the last reset.
extern int32_t pack_searches;

void lookup_reset();

}  // namespace qor
