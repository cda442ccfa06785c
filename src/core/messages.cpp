// Message texts: loading and parsing the text block, and building it.
#include "core/messages.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/seed_coder.h"

namespace qor {

const char* text[kTextCount] = {};
std::string text_key = kDefaultTextKey;

namespace {

// The loaded block; the table points into it. One spare byte past the end
// holds the terminator of a text cut off by the end of the block.
char* text_block = nullptr;

constexpr uint32_t kMaxBlockLength = 0xFFFFFFFFu;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Unescapes in place: an escape never yields more bytes than it spans, so the
// write position never passes the read position. p must have len + 1 bytes.
void parse_in_place(char* p, size_t len) {
  size_t pos = 0;
  int number = 0;
  while (pos < len) {
    const char c = p[pos];
    if (is_digit(c)) {
      unsigned value = 0;
      for (; pos < len && is_digit(p[pos]); ++pos)
        if (value < kTextCount) value = value * 10 + unsigned(p[pos] - '0');
      number = value < kTextCount ? int(value) : 0;
    } else if (c == '"') {
      char* const start = p + ++pos;
      char* out = start;
      while (pos < len) {
        const char t = p[pos];
        if (t == '"' || t == '\r') {
          ++pos;
          break;
        }
        if (t != '\\') {
          *out++ = t;
          ++pos;
          continue;
        }
        if (pos + 1 >= len) {  // a lone backslash at the very end
          ++pos;
          break;
        }
        const char escaped = p[pos + 1];
        pos += 2;
        if (escaped == 'n') {
          *out++ = '\r';
          *out++ = '\n';
        } else if (escaped == '#') {
          *out++ = '\r';
        } else {
          *out++ = escaped;
        }
      }
      *out = '\0';
      if (number < kTextCount) text[number++] = start;
    } else if (c == '#') {
      while (pos < len && p[pos] != '\r') ++pos;
    } else {
      ++pos;
    }
  }
}

uint32_t read_le32(const unsigned char* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Reads the L block bytes that end 4 bytes before `end`, into a fresh buffer
// with one spare byte. Null when there is no block or it cannot be read.
char* read_block(FILE* f, uint64_t end, size_t* len) {
  if (end < 4 || end - 4 > uint64_t(INT64_MAX)) return nullptr;
  unsigned char tail[4];
  if (fseeko(f, off_t(end - 4), SEEK_SET) != 0 || fread(tail, 1, 4, f) != 4) return nullptr;
  const uint32_t l = read_le32(tail);
  if (l == 0 || l > end - 4) return nullptr;
  char* block = static_cast<char*>(std::malloc(size_t(l) + 1));
  if (!block) return nullptr;
  if (fseeko(f, off_t(end - 4 - l), SEEK_SET) != 0 || fread(block, 1, l, f) != l) {
    std::free(block);
    return nullptr;
  }
  *len = l;
  return block;
}

bool is_ciphered(const char* block, size_t len) {
  return len >= sizeof kCipheredTextTag && std::memcmp(block, kCipheredTextTag, sizeof kCipheredTextTag) == 0;
}

}  // namespace

void messages_reset() {
  std::free(text_block);
  text_block = nullptr;
  for (auto& t : text) t = nullptr;
}

bool parse_text_block(const char* block, size_t len) {
  messages_reset();
  text_block = static_cast<char*>(std::malloc(len + 1));
  if (!text_block) return false;
  if (len) std::memcpy(text_block, block, len);
  parse_in_place(text_block, len);
  return true;
}

bool inicializa_textos(const char* path, uint64_t end) {
  messages_reset();
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  size_t len = 0;
  char* block = read_block(f, end, &len);
  std::fclose(f);
  if (!block) return false;
  text_block = block;
  char* body = block;
  if (is_ciphered(block, len)) {
    body += sizeof kCipheredTextTag;
    len -= sizeof kCipheredTextTag;
    SeedCoder coder;
    seed_coder_init(coder, uint32_t(len), text_key.c_str());
    seed_coder_xor(coder, reinterpret_cast<uint8_t*>(body), len);
  }
  parse_in_place(body, len);
  return true;
}

bool inicializa_textos(const char* path) {
  messages_reset();
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  const bool sized = fseeko(f, 0, SEEK_END) == 0;
  const off_t length = sized ? ftello(f) : -1;
  std::fclose(f);
  if (length < 0) return false;
  return inicializa_textos(path, uint64_t(length));
}

std::string build_text_block(std::string_view source, bool encipher, std::string_view key) {
  std::string body;
  body.reserve(source.size() + source.size() / 16 + 8);
  for (size_t k = 0; k < source.size(); ++k) {
    if (source[k] == '\n' && (k == 0 || source[k - 1] != '\r')) body += '\r';
    body += source[k];
  }
  const size_t tag_size = encipher ? sizeof kCipheredTextTag : 0;
  if (body.size() > kMaxBlockLength - tag_size) return {};
  std::string block;
  if (encipher) {
    SeedCoder coder;
    seed_coder_init(coder, uint32_t(body.size()), key);
    seed_coder_xor(coder, reinterpret_cast<uint8_t*>(body.data()), body.size());
    block.assign(reinterpret_cast<const char*>(kCipheredTextTag), sizeof kCipheredTextTag);
  }
  block += body;
  const uint32_t l = uint32_t(block.size());
  for (int k = 0; k < 4; ++k) block += char(l >> (8 * k));
  return block;
}

}  // namespace qor
