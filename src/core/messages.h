// Message texts: the numbered run-time error texts, read at start-up from a
// block appended to the runtime's own file, and the writer of such blocks.
//
// Block at the end of the file (or ending where an appended game image starts):
//
//   ... | block bytes (L) | L as 4 bytes little-endian |
//                                                      ^ end
//   L = 0 means no block. An enciphered block starts with the tag "Zk!" and a
//   zero byte; the L - 4 bytes after it are enciphered with a seed_coder
//   seeded with n = L - 4 and `text_key`.
//
// Block syntax, byte by byte: a run of digits sets the number of the next text
// (256 or more becomes 0); "..." is a text that takes the current number, which
// then goes up by one; a text ends at an unescaped quote, a carriage return or
// the end of the block; inside it \n gives CR LF, \# a CR, \x the byte x; '#'
// outside a text starts a comment running to the next CR; other bytes are
// skipped. A text that would be number 256 is dropped.
//
// Glossary:
//   text                the 256 message pointers, null where a number has no text
//   inicializa_textos   loads the block from the runtime's file
//   text_key            the cipher key of enciphered blocks
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/seed_coder.h"

namespace qor {

inline constexpr int kTextCount = 256;
// Marks an enciphered block.
inline constexpr unsigned char kCipheredTextTag[4] = {0x5A, 0x6B, 0x21, 0x00};

extern const char* text[kTextCount];

// Set from --text-key or QORLUNE_TEXT_KEY; blocks written with another key
// decipher to noise.
extern std::string text_key;

// Clears the table, then reads and parses the block that ends at byte offset
// `end` of the file. Returns false, with no texts, when the file cannot be
// read, holds no block (L = 0 or L > end - 4) or memory runs out.
bool inicializa_textos(const char* path, uint64_t end);
// The same with `end` at the file's length.
bool inicializa_textos(const char* path);

// Clears the table and parses a plain (not enciphered) block from a copy of
// the bytes; the table points into that copy. False only if memory runs out.
bool parse_text_block(const char* block, size_t len);

// Frees the loaded block and clears the table.
void messages_reset();

// Builds "block | length" from a text file's contents, ready to be written or
// appended. Bare LF line ends become CR LF, since the block syntax ends
// comments and texts at CR. Returns an empty string if the result would not
// fit a 32-bit length.
std::string build_text_block(std::string_view source, bool encipher, std::string_view key);

}  // namespace qor
