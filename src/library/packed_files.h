// Enciphering and compressing whole files in place (`encode_file`,
// `decode_file`, `compress_file`, `uncompress_file`).
//
// Encoded file:    "dj!" 1A 0D 0A FF 00, then the bytes combined with the keystream
// Compressed file: "zx!" 1A 0D 0A FF 00, the plain length (32-bit little-endian),
//                  then one zlib stream
#pragma once

#include <cstdint>
#include <vector>

#include "core/builtin_registry.h"

namespace qor {

inline constexpr uint8_t kEncodedMarker[8] = {'d', 'j', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};
inline constexpr uint8_t kCompressedMarker[8] = {'z', 'x', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};

enum class FileChange { encode, decode, compress, uncompress };
enum class ChangeResult {
  replaced,     // `bytes` holds the new content
  left_alone,   // the file is not of the kind the change takes, or would not shrink
  no_memory,    // memory ran out, or the stream is damaged (error 100)
};

// The new content of a file whose bytes are `bytes`; `key` only for the
// ciphers. Any bytes at all are safe here: a stored length is never trusted
// beyond what the stream can hold.
ChangeResult change_file_bytes(FileChange how, std::vector<uint8_t>& bytes, const char* key);

extern const BuiltinRows packed_file_builtins;

}  // namespace qor
