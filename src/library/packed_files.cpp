// Files enciphered or compressed in place.
//
// The new content never replaces the old one until it is whole on disk: it is
// written to a temporary beside its target and renamed over it, so no backup
// file is made at all, and a game's own file that happens to carry a backup
// name is never touched. When the target is not the
// file read (the save rule may put it in a folder named after the extension),
// the file read is removed once the new one is in place.
#include "library/packed_files.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/allocation.h"
#include "core/errors.h"
#include "core/mem_checked.h"
#include "core/paths.h"
#include "core/seed_coder.h"
#include "library/files.h"
#include "resources/lookup.h"

namespace qor {

namespace {

// No file larger than the data area could ever be, read whole.
constexpr int64_t kMaxFileBytes = int64_t(1) << 30;
// zlib never expands a stream by more than this factor.
constexpr uint64_t kMaxInflateRatio = 1032;

bool starts_with(const std::vector<uint8_t>& bytes, const uint8_t (&marker)[8]) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), marker, 8) == 0;
}

void cipher(uint8_t* p, size_t n, const char* key) {
  SeedCoder s;
  seed_coder_init(s, uint32_t(n) + kFileSeedOffset, key);
  seed_coder_xor(s, p, n);
}

// 0 when read whole, else the error to report.
int read_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 105;
  struct stat st {};
  int err = 0;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
    err = 105;
  else if (st.st_size > kMaxFileBytes || !try_resize(bytes, size_t(st.st_size)))
    err = 100;
  else if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
    err = 127;
  std::fclose(f);
  return err;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Writes the new content of `path`; false after telling why on standard error.
bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  const WriteResult r = open_save_file(name.data(), [&](std::FILE* f) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  });
  if (!r.ok()) return false;
  const std::string written = full;
  if (!same_file(written, path)) std::remove(path.c_str());
  return true;
}

int32_t change_files(const char* pattern, FileChange how, const char* key) {
  const std::string p = host_path(pattern);
  const size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::vector<std::string> names;
  FindRecord r;
  for (int32_t rc = _dos_findfirst(p.c_str(), 0, r); rc == 0; rc = _dos_findnext(r))
    names.push_back(r.name);
  int32_t result = 1;
  for (const std::string& n : names) {
    const std::string path = dir + n;
    std::vector<uint8_t> bytes;
    if (int err = read_file(path, bytes)) {
      e(err);
      result = 0;
      continue;
    }
    const ChangeResult c = change_file_bytes(how, bytes, key);
    if (c == ChangeResult::no_memory) {
      e(100);
      result = 0;
    } else if (c == ChangeResult::replaced && !replace_file(path, bytes)) {
      e(105);
      result = 0;
    }
  }
  return result;
}

int32_t bi_encode_file(int32_t* a) {
  return change_files(string_arg(a[0]), FileChange::encode, string_arg(a[1]));
}
int32_t bi_decode_file(int32_t* a) {
  return change_files(string_arg(a[0]), FileChange::decode, string_arg(a[1]));
}
int32_t bi_compress_file(int32_t* a) { return change_files(string_arg(a[0]), FileChange::compress, ""); }
int32_t bi_uncompress_file(int32_t* a) {
  return change_files(string_arg(a[0]), FileChange::uncompress, "");
}

constexpr BuiltinRow kBuiltinRows[] = {
    {159, "encode_file", 2, bi_encode_file},
    {160, "decode_file", 2, bi_decode_file},
    {161, "compress_file", 1, bi_compress_file},
    {162, "uncompress_file", 1, bi_uncompress_file},
};

}  // namespace

ChangeResult change_file_bytes(FileChange how, std::vector<uint8_t>& bytes, const char* key) {
  switch (how) {
    case FileChange::encode: {
      if (starts_with(bytes, kEncodedMarker)) return ChangeResult::left_alone;
      cipher(bytes.data(), bytes.size(), key);
      if (!within_memory([&] { bytes.insert(bytes.begin(), kEncodedMarker, kEncodedMarker + 8); }))
        return ChangeResult::no_memory;
      return ChangeResult::replaced;
    }
    case FileChange::decode: {
      if (!starts_with(bytes, kEncodedMarker)) return ChangeResult::left_alone;
      bytes.erase(bytes.begin(), bytes.begin() + 8);
      cipher(bytes.data(), bytes.size(), key);
      return ChangeResult::replaced;
    }
    case FileChange::compress: {
      if (starts_with(bytes, kCompressedMarker)) return ChangeResult::left_alone;
      const uint64_t l = bytes.size();
      if (l > 0xFFFFFFFFu) return ChangeResult::left_alone;
      std::vector<uint8_t> out;
      if (!try_resize(out, size_t(12 + l + l / 100 + 256))) return ChangeResult::no_memory;
      uLongf packed = uLongf(out.size() - 12);
      if (compress(out.data() + 12, &packed, bytes.data(), uLong(l)) != Z_OK) return ChangeResult::no_memory;
      if (int64_t(packed) >= int64_t(l) - 12) return ChangeResult::left_alone;
      std::memcpy(out.data(), kCompressedMarker, 8);
      for (int k = 0; k < 4; k++) out[size_t(8 + k)] = uint8_t(l >> (8 * k));
      out.resize(12 + packed);
      bytes.swap(out);
      return ChangeResult::replaced;
    }
    case FileChange::uncompress: {
      if (!starts_with(bytes, kCompressedMarker) || bytes.size() < 12) return ChangeResult::left_alone;
      const uint32_t l = uint32_t(bytes[8]) | uint32_t(bytes[9]) << 8 | uint32_t(bytes[10]) << 16 |
                         uint32_t(bytes[11]) << 24;
      const uint64_t stream = bytes.size() - 12;
      // A length the stream cannot reach is damage, refused before any allocation.
      if (l > kMaxFileBytes || l > stream * kMaxInflateRatio + 64) return ChangeResult::no_memory;
      std::vector<uint8_t> out;
      if (!try_resize(out, l ? l : 1)) return ChangeResult::no_memory;
      uLongf got = uLongf(l);
      if (uncompress(out.data(), &got, bytes.data() + 12, uLong(stream)) != Z_OK || got != l)
        return ChangeResult::no_memory;
      out.resize(l);
      bytes.swap(out);
      return ChangeResult::replaced;
    }
  }
  return ChangeResult::left_alone;
}

const BuiltinRows packed_file_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
