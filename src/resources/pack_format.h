// The pack file format, as bytes: building an image from named entries and
// reading its header and directory back with every field checked. Shared by
// the runtime's pack lookup and the pack tool.
//
//   offset 0   "dat" 1A 0D 0A 00, version byte
//          8   three fingerprints (u32 LE)
//         20   entry count n (s32 LE, at least 1)
//         24   n directory entries of 28 bytes (PackEntry)
//        ...   one zlib stream per entry, anywhere after the directory
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/lookup.h"

namespace qor::pack {

inline constexpr int kEntryBytes = 28;
// The largest entry the runtime accepts, whatever a directory claims.
inline constexpr int64_t kMaxEntrySize = int64_t{256} << 20;
// zlib cannot expand a stream more than about 1032 times.
inline constexpr int64_t kMaxRatio = 1032;

struct Header {
  uint8_t version = 0;
  std::array<uint32_t, 3> fingerprints{};
  int32_t count = 0;
};

struct Item {
  std::string name;             // bare NAME.EXT; stored upper-cased
  std::vector<uint8_t> bytes;   // uncompressed contents
};

// Header fields from the first 24 bytes; false when the magic is wrong.
// The count is returned as stored (it may be 0 or negative).
bool decode_header(const uint8_t* bytes24, Header& out);
void encode_header(const Header& h, uint8_t* bytes24);

PackEntry decode_entry(const uint8_t* bytes28);
void encode_entry(const PackEntry& e, uint8_t* bytes28);

// The entry's name as a string, never reading past its 16 bytes.
std::string entry_name(const PackEntry& e);

// Why an entry cannot be read from a file of `file_size` bytes, or "" when
// its position and sizes are sound (inside the file, not negative, not more
// than kMaxEntrySize, not more than kMaxRatio times its compressed size).
std::string entry_problem(const PackEntry& e, int64_t file_size);

// A whole pack file image. Names are upper-cased; a name that is empty,
// holds a slash or a backslash, or is longer than 15 bytes is refused with
// `error` set. Entries are written in the order given.
bool build(const std::array<uint32_t, 3>& fingerprints, const std::vector<Item>& items,
           std::vector<uint8_t>& out, std::string& error);

// Header and directory of an image held in memory: magic, a count of at
// least 1 and a directory that fits in the bytes; each entry is checked with
// entry_problem. On failure `error` says why.
struct Parsed {
  Header header;
  std::vector<PackEntry> entries;
};
bool parse(const uint8_t* data, size_t size, Parsed& out, std::string& error);

// A zlib stream decompressed to exactly `size` bytes; false when it is
// damaged, decodes to another length or `size` bytes cannot be had.
bool inflate_exact(const uint8_t* src, size_t packed, int32_t size, std::vector<uint8_t>& out);

// One entry's contents, decompressed to exactly its stored size.
bool extract(const uint8_t* data, size_t size, const PackEntry& e, std::vector<uint8_t>& out,
             std::string& error);

}  // namespace qor::pack
