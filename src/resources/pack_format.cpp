// Pack file bytes: header, directory entries and entry streams.
#include "resources/pack_format.h"

#include <zlib.h>

#include <cstring>

#include "core/allocation.h"
#include "core/image_format.h"

namespace qor::pack {

using image::get_u32le;
using image::put_u32le;

// Reads the 24-byte header; the caller must have at least kPackHeaderBytes available. The version
// byte sits right after the 7-byte magic. The count is not checked here; parse rejects values
// below 1.
bool decode_header(const uint8_t* b, Header& out) {
  if (std::memcmp(b, kPackMagic, sizeof kPackMagic) != 0) return false;
  out.version = b[7];
  for (int i = 0; i < 3; i++) out.fingerprints[i] = get_u32le(b + 8 + 4 * i);
  out.count = static_cast<int32_t>(get_u32le(b + 20));
  return true;
}

// Writes the same layout decode_header reads, so a built header decodes back to `h`. `b` needs 24
// bytes.
void encode_header(const Header& h, uint8_t* b) {
  std::memcpy(b, kPackMagic, sizeof kPackMagic);
  b[7] = h.version;
  for (int i = 0; i < 3; i++) put_u32le(b + 8 + 4 * i, h.fingerprints[i]);
  put_u32le(b + 20, static_cast<uint32_t>(h.count));
}

// The name is copied raw, so a 16-character name has no terminating zero; entry_name bounds its
// reads for that case.
PackEntry decode_entry(const uint8_t* b) {
  PackEntry e;
  std::memcpy(e.name, b, sizeof e.name);
  e.offset = static_cast<int32_t>(get_u32le(b + 16));
  e.packed = static_cast<int32_t>(get_u32le(b + 20));
  e.size = static_cast<int32_t>(get_u32le(b + 24));
  return e;
}

void encode_entry(const PackEntry& e, uint8_t* b) {
  std::memcpy(b, e.name, sizeof e.name);
  put_u32le(b + 16, static_cast<uint32_t>(e.offset));
  put_u32le(b + 20, static_cast<uint32_t>(e.packed));
  put_u32le(b + 24, static_cast<uint32_t>(e.size));
}

std::string entry_name(const PackEntry& e) {
  return std::string(e.name, strnlen(e.name, sizeof e.name));
}

// The checks run in order, so a negative offset is reported before any range test. Testing packed
// against file_size - offset avoids overflowing offset + packed, because offset is already known
// to be no more than file_size. Example: file 1000, offset 900, packed 200 gives 200 > 100, which
// is outside the file. With the ratio, packed 10 allows a size of at most 10320.
std::string entry_problem(const PackEntry& e, int64_t file_size) {
  if (e.offset < 0 || e.packed < 0 || e.size < 0) return "negative position or size";
  if (e.offset > file_size || e.packed > file_size - e.offset)
    return "data outside the file";
  if (e.size > kMaxEntrySize) return "uncompressed size too large";
  if (e.size > int64_t{e.packed} * kMaxRatio) return "uncompressed size impossible for its data";
  return "";
}

bool build(const std::array<uint32_t, 3>& fingerprints, const std::vector<Item>& items,
           std::vector<uint8_t>& out, std::string& error) {
  if (items.empty()) {
    error = "a pack file needs at least one entry";
    return false;
  }
  std::vector<PackEntry> dir(items.size());
  std::vector<std::vector<uint8_t>> streams(items.size());
  // The first stream begins right after the directory. For 3 items it starts at 24 + 28 * 3 = 108.
  int64_t pos = kPackHeaderBytes + int64_t{kEntryBytes} * static_cast<int64_t>(items.size());
  for (size_t i = 0; i < items.size(); i++) {
    const Item& it = items[i];
    // At most 15 bytes leaves room for at least one zero in the 16-byte name field, so the
    // runtime's name compares find a terminator.
    if (it.name.empty() || it.name.size() > 15 ||
        it.name.find_first_of("/\\") != std::string::npos) {
      error = "bad entry name \"" + it.name + "\" (a bare NAME.EXT of 1 to 15 characters)";
      return false;
    }
    if (static_cast<int64_t>(it.bytes.size()) > kMaxEntrySize) {
      error = "entry " + it.name + " is too large";
      return false;
    }
    // compressBound gives a buffer compress cannot overrun. The stream is then shrunk to the
    // length compress reports.
    uLongf len = compressBound(static_cast<uLong>(it.bytes.size()));
    streams[i].resize(len);
    if (compress(streams[i].data(), &len, it.bytes.data(), static_cast<uLong>(it.bytes.size())) !=
        Z_OK) {
      error = "cannot compress " + it.name;
      return false;
    }
    streams[i].resize(len);
    PackEntry& e = dir[i];
    std::memset(e.name, 0, sizeof e.name);
    for (size_t k = 0; k < it.name.size(); k++) {
      char c = it.name[k];
      e.name[k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Checked before the int32 casts below, because offsets and sizes are stored as signed 32-bit
    // fields.
    if (pos + static_cast<int64_t>(len) > INT32_MAX) {
      error = "pack file larger than 2 GiB";
      return false;
    }
    e.offset = static_cast<int32_t>(pos);
    e.packed = static_cast<int32_t>(len);
    e.size = static_cast<int32_t>(it.bytes.size());
    pos += static_cast<int64_t>(len);
  }
  // The image is zero-filled to the final end position. Each stream is then copied to the offset
  // recorded for it, right after the directory.
  out.assign(static_cast<size_t>(pos), 0);
  Header h;
  h.fingerprints = fingerprints;
  h.count = static_cast<int32_t>(items.size());
  encode_header(h, out.data());
  for (size_t i = 0; i < dir.size(); i++) {
    encode_entry(dir[i], out.data() + kPackHeaderBytes + kEntryBytes * i);
    std::memcpy(out.data() + dir[i].offset, streams[i].data(), streams[i].size());
  }
  return true;
}

bool parse(const uint8_t* data, size_t size, Parsed& out, std::string& error) {
  if (size < static_cast<size_t>(kPackHeaderBytes)) {
    error = "shorter than a pack header";
    return false;
  }
  if (!decode_header(data, out.header)) {
    error = "not a pack file (wrong magic)";
    return false;
  }
  int32_t n = out.header.count;
  if (n < 1) {
    error = "no entries";
    return false;
  }
  // Division instead of n * 28 keeps a huge count from overflowing. The size is already known to
  // be at least 24 here.
  if (static_cast<uint64_t>(n) > (size - kPackHeaderBytes) / kEntryBytes) {
    error = "directory runs past the end of the file";
    return false;
  }
  out.entries.clear();
  for (int32_t i = 0; i < n; i++) {
    PackEntry e = decode_entry(data + kPackHeaderBytes + int64_t{kEntryBytes} * i);
    std::string why = entry_problem(e, static_cast<int64_t>(size));
    if (!why.empty()) {
      error = "entry " + std::to_string(i) + ": " + why;
      return false;
    }
    out.entries.push_back(e);
  }
  return true;
}

// The exact size is allocated up front, and a failed try_resize is reported as false instead of
// throwing.
bool inflate_exact(const uint8_t* src, size_t packed, int32_t size, std::vector<uint8_t>& out) {
  if (size < 0) return false;
  out.clear();
  if (!try_resize(out, static_cast<size_t>(size))) return false;
  uLongf len = static_cast<uLongf>(size);
  // zlib refuses a null destination even for an empty result.
  uint8_t spare = 0;
  uint8_t* dst = out.empty() ? &spare : out.data();
  // Requiring len == size rejects a stream that decodes short. A stream that decodes longer fails
  // inside uncompress.
  return uncompress(dst, &len, src, static_cast<uLong>(packed)) == Z_OK &&
         len == static_cast<uLongf>(size);
}

bool extract(const uint8_t* data, size_t size, const PackEntry& e, std::vector<uint8_t>& out,
             std::string& error) {
  // The entry is checked again against this buffer's size, because `e` need not have come from a
  // parse of these same bytes.
  std::string why = entry_problem(e, static_cast<int64_t>(size));
  if (!why.empty()) {
    error = why;
    return false;
  }
  if (!inflate_exact(data + e.offset, static_cast<size_t>(e.packed), e.size, out)) {
    error = "damaged data";
    return false;
  }
  return true;
}

}  // namespace qor::pack
