// Source lines as tokens: the lexer shared by the statement parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorasm {

struct Token {
  enum Kind { kIdent, kNumber, kString, kPunct } kind = kPunct;
  std::string text;   // identifier, string bytes (escapes done) or the punctuation character
  int64_t num = 0;    // numbers and character literals
  size_t offset = 0;  // where the token starts in the line
};

struct LexedLine {
  std::string text;             // the line without its comment
  std::vector<Token> tokens;
  std::string error;            // first lexing error, "" if none
  size_t error_offset = 0;      // tokens stop before this offset
};

// Splits one source line into tokens; `;` starts a comment outside quotes.
LexedLine lex_line(std::string_view line);

// Parses "0x1F", "42", "0b101" (no sign). False when `text` is not a number.
bool parse_number(std::string_view text, int64_t* out);

// Parses a run of hexadecimal digits (spaces allowed between byte pairs).
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>* out);

// Edit distance, for "did you mean" hints.
int edit_distance(std::string_view a, std::string_view b);

}  // namespace qorasm
