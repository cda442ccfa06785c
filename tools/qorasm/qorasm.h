// Assembler and disassembler for program images.
//
// The assembly language is described in docs/assembly.md. Images are written
// exactly in the loader's format: stub, ten header words, one zlib stream with
// the data area from word 9 on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qorasm {

// The qorasm command: argv as main gets it; writes listings and help to
// `out`, messages to `err`, and returns the exit status.
int command_line(int argc, char** argv, std::FILE* out, std::FILE* err);

struct Result {
  bool ok = false;
  std::vector<uint8_t> image;  // the program image when ok
  std::string error;           // "file:line: message" when not ok (one line per error)
  std::string warnings;        // "file:line: warning: message", one line each: calls of
                               // built-ins this version does not run
};

// Assembles source text into a program image.
Result assemble(const std::string& source, const std::string& filename = "<input>");

// Disassembles an image into source that assembles back to the same bytes.
// With `addresses`, every line that places words ends with the address of
// its first word (as the runtime's errors name instructions) in a comment.
// Returns false and sets *error for an image that cannot be read.
bool disassemble(const std::vector<uint8_t>& image, std::string* out, std::string* error,
                 bool addresses = false);

// The instruction set as a table for people: one line per opcode with its
// code, mnemonic, length in words, stack effect and meaning.
std::string opcode_reference();

// Runtime file + image + optional data block + trailer.
std::vector<uint8_t> make_self_contained(const std::vector<uint8_t>& runtime,
                                         const std::vector<uint8_t>& image,
                                         const std::vector<uint8_t>& data);

// ---- Image pieces ------------------------------------------------------------

// Inflated data larger than this is refused: the largest data area the loader
// builds is far smaller.
constexpr size_t kMaxInflatedBytes = size_t(64) << 20;

// Compression level used unless a source asks for another one.
constexpr int kDefaultCompression = 9;

// A program image taken apart. Concatenating stub, header, zstream and tail
// gives the image bytes back.
struct ImageParts {
  uint8_t format = 0;
  std::vector<uint8_t> stub;       // stub_length(format) bytes, format byte included
  std::array<int32_t, 10> header{};
  std::vector<uint8_t> data;       // the inflated bytes: data area from word 9 on
  std::vector<uint8_t> zstream;    // the zlib stream exactly as stored
  std::vector<uint8_t> tail;       // bytes after the end of the stream
};

// Splits an image and inflates its data. Never reads out of bounds; returns
// false with a message for anything the loader could not use.
bool decode_image(const std::vector<uint8_t>& image, ImageParts* out, std::string* error);

// Stub, header, zstream and tail as image bytes (data is not looked at).
std::vector<uint8_t> encode_image(const ImageParts& parts);

// The stub this assembler writes for a format byte (0x6A or 0x90).
std::vector<uint8_t> default_stub(uint8_t format);

// zlib compress2 of `data` at `level`; deterministic for a given zlib.
std::vector<uint8_t> compress_data(const std::vector<uint8_t>& data, int level);

// Reads the data area of a decoded image as words: element i is word 9 + i
// (a last partial word is zero-padded).
std::vector<int32_t> data_words(const ImageParts& parts);

}  // namespace qorasm
