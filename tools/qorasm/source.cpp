// Lexer for assembly source lines.
#include "source.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace qorasm {

namespace {

// Both checks cast to uint8_t because passing a negative char to the <cctype> functions is
// undefined. Identifiers may start with a letter or '_', and digits may only follow.
bool ident_start(char c) { return std::isalpha(uint8_t(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

// parse_number also uses this for decimal and binary digits, and rejects any value at or above the
// base, so 'a' fails in decimal and '2' fails in binary.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one character of a quoted literal at s[*i], handling escapes.
// Returns -1 on a bad escape.
int read_quoted_char(std::string_view s, size_t* i) {
  // On return *i is past the character and its escape. The caller must ensure *i < s.size() before
  // calling.
  char c = s[(*i)++];
  if (c != '\\') return uint8_t(c);
  if (*i >= s.size()) return -1;
  char e = s[(*i)++];
  switch (e) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return 0;
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case 'x': {
      // \x needs exactly two hex digits. If fewer than two characters remain, or either is not
      // hex, it returns -1 and *i is not advanced past them.
      if (*i + 1 >= s.size()) return -1;
      int h = hex_value(s[*i]), l = hex_value(s[*i + 1]);
      if (h < 0 || l < 0) return -1;
      *i += 2;
      return h * 16 + l;
    }
    default: return -1;
  }
}

// Index of the `;` that starts the comment, or the line length.
size_t comment_start(std::string_view s) {
  // Tracks the open quote character so a ';' inside "a;b" or ';' is not taken as a comment. A
  // backslash skips the next character, so \" does not close the string.
  char quote = 0;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (quote) {
      if (c == '\\') i++;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return i;
    }
  }
  return s.size();
}

}  // namespace

// A 0x or 0b prefix counts only when something follows it, so "0x" alone is read in base 10 and
// fails on 'x'. Before each multiply, v must be at most (INT64_MAX - d) / base, which keeps v *
// base + d within int64. A number that would pass INT64_MAX returns false instead of wrapping.
bool parse_number(std::string_view t, int64_t* out) {
  int base = 10;
  size_t i = 0;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) base = 16, i = 2;
  else if (t.size() > 2 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) base = 2, i = 2;
  if (i >= t.size()) return false;
  uint64_t v = 0;
  for (; i < t.size(); i++) {
    int d = hex_value(t[i]);
    if (t[i] == '_') continue;  // digit separator: 0x7FFF_FFFF
    if (d < 0 || d >= base) return false;
    if (v > (uint64_t(std::numeric_limits<int64_t>::max()) - uint64_t(d)) / uint64_t(base))
      return false;
    v = v * uint64_t(base) + uint64_t(d);
  }
  *out = int64_t(v);
  return true;
}

// Whitespace is skipped anywhere, even inside a pair, so "A B" gives 0xAB. An empty or odd digit
// count is refused. All digits are checked before anything is pushed, so a failure leaves `out`
// untouched. On success the bytes are appended rather than replacing the contents.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text) {
    if (std::isspace(uint8_t(c))) continue;
    if (hex_value(c) < 0) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    out->push_back(uint8_t(hex_value(digits[i]) * 16 + hex_value(digits[i + 1])));
  return true;
}

LexedLine lex_line(std::string_view line) {
  LexedLine out;
  // A trailing '\r' is dropped so CRLF files lex the same as LF files.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The comment is cut off first. Token offsets and error_offset index into this text, which
  // matches the original line up to the comment.
  out.text = std::string(line.substr(0, comment_start(line)));
  const std::string& s = out.text;
  auto fail = [&](size_t at, std::string msg) {
    out.error = std::move(msg);
    out.error_offset = at;
  };
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(uint8_t(c))) {
      i++;
      continue;
    }
    Token t;
    t.offset = i;
    // '.' or '@' starts an identifier only when a letter or '_' follows. The prefix is kept as
    // part of the token text.
    if (ident_start(c) || ((c == '.' || c == '@') && i + 1 < s.size() && ident_start(s[i + 1]))) {
      size_t j = i + 1;
      while (j < s.size() && ident_char(s[j])) j++;
      t.kind = Token::kIdent;
      t.text = s.substr(i, j - i);
      i = j;
    } else if (std::isdigit(uint8_t(c))) {
      // Consumes every identifier character, so "12ab" becomes one bad number rather than a number
      // followed by an identifier.
      size_t j = i;
      while (j < s.size() && ident_char(s[j])) j++;
      t.kind = Token::kNumber;
      t.text = s.substr(i, j - i);
      if (!parse_number(t.text, &t.num)) {
        fail(i, "bad number '" + t.text + "'");
        return out;
      }
      i = j;
    } else if (c == '"') {
      size_t j = i + 1;
      t.kind = Token::kString;
      while (j < s.size() && s[j] != '"') {
        int ch = read_quoted_char(s, &j);
        if (ch < 0) {
          fail(i, "bad escape in string (use \\n \\t \\r \\0 \\\\ \\\" \\' or \\xHH)");
          return out;
        }
        t.text += char(ch);
      }
      if (j >= s.size()) {
        fail(i, "string not closed with \"");
        return out;
      }
      i = j + 1;
    } else if (c == '\'') {
      size_t j = i + 1;
      // Needs exactly one character, possibly escaped, then a closing quote. '' and 'ab' both
      // fail. The result is a kNumber whose text keeps the quotes.
      int ch = j < s.size() && s[j] != '\'' ? read_quoted_char(s, &j) : -1;
      if (ch < 0 || j >= s.size() || s[j] != '\'') {
        fail(i, "bad character literal (write one character between quotes, like 'A' or '\\n')");
        return out;
      }
      t.kind = Token::kNumber;
      t.text = s.substr(i, j + 1 - i);
      t.num = ch;
      i = j + 1;
    } else if (std::string_view(",:=()+-/").find(c) != std::string_view::npos) {
      t.kind = Token::kPunct;
      t.text = std::string(1, c);
      i++;
    } else {
      fail(i, std::string("unexpected character '") + c + "'");
      return out;
    }
    out.tokens.push_back(std::move(t));
  }
  return out;
}

// Levenshtein distance using a single row. `diag` carries the previous row's value at j-1 before
// it is overwritten. For example, "mov" and "move" give 1.
int edit_distance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = int(j);
  for (size_t i = 1; i <= a.size(); i++) {
    int diag = row[0];
    row[0] = int(i);
    for (size_t j = 1; j <= b.size(); j++) {
      int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace qorasm
