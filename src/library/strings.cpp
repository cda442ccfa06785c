// String built-ins of the language. Unlike the string instructions, they
// check the destination's capacity, and every byte they read or write lies
// inside the data area.
//
// Glossary:
//   strupper  upper-case table: the entry for a character code, a space when
//   strlower  the character stays as it is (lower-case table likewise)
//   L         a string variable's limit: it holds L + 1 characters and the
//             terminator
#include "library/strings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/data_area.h"
#include "core/errors.h"
#include "core/mem_checked.h"

namespace qor {

int32_t bi_char(int32_t* a) {
  int32_t v = a[0];
  return v >= 256 ? byte_at(v, 0) : v;
}

namespace {

using CaseTable = std::array<uint8_t, 256>;

constexpr CaseTable make_strupper() {
  CaseTable t{};
  for (int c = 0; c < 256; c++) t[size_t(c)] = ' ';
  for (int c = 'a'; c <= 'z'; c++) t[size_t(c)] = uint8_t(c - 'a' + 'A');
  // Accented letters of the DOS code page lose their accent.
  for (int c : {131, 133, 134, 143, 160}) t[size_t(c)] = 'A';
  for (int c : {136, 137, 138}) t[size_t(c)] = 'E';
  for (int c : {139, 140, 141, 161}) t[size_t(c)] = 'I';
  for (int c : {147, 149, 162}) t[size_t(c)] = 'O';
  for (int c : {150, 151, 163}) t[size_t(c)] = 'U';
  t[152] = 'Y';
  return t;
}

constexpr CaseTable make_strlower() {
  CaseTable t{};
  for (int c = 0; c < 256; c++) t[size_t(c)] = ' ';
  for (int c = 'A'; c <= 'Z'; c++) t[size_t(c)] = uint8_t(c - 'A' + 'a');
  return t;
}

constexpr CaseTable strupper = make_strupper();
constexpr CaseTable strlower = make_strlower();

// A string argument: below 256 (negative values too, as the string
// instructions take them) a character code standing for the one-character
// string of its low byte, empty for 0; otherwise the word index of a string
// that must end inside the data area.
struct StrArg {
  const uint8_t* p;
  uint32_t len;
  uint8_t code[2];
};

void read_string(int32_t v, StrArg& s) {
  if (v < 256) {
    s.code[0] = static_cast<uint8_t>(v);
    s.code[1] = 0;
    s.p = s.code;
    s.len = s.code[0] ? 1 : 0;
    return;
  }
  s.p = reinterpret_cast<const uint8_t*>(string_arg(v));
  s.len = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(s.p)));
}

// The limit L of the string variable whose text starts at word d, or -1 when
// d is not one (its header word, inside the data area, lacks the tag).
int64_t string_limit(int32_t d) {
  if (d < 1 || static_cast<uint32_t>(d) > mem_words) return -1;
  uint32_t h = static_cast<uint32_t>(mem[d - 1]);
  if ((h >> 20) != uint32_t(kStringHeaderTag)) return -1;
  return h & 0xFFFFFu;
}

// The first `bytes` bytes from word d, checked to lie inside the data area: a
// header may promise more room than the area has left.
uint8_t* text_room(int32_t d, uint64_t bytes) {
  uint64_t at = 4ull * static_cast<uint32_t>(d);
  if (at + bytes > 4ull * mem_words) [[unlikely]]
    fault_data_access(int64_t(d) + int64_t(bytes / 4));
  return memb + at;
}

// Reports 164 and gives -1 unless d is a string variable.
int64_t destination_limit(int32_t d) {
  int64_t limit = string_limit(d);
  if (limit < 0) e(164);
  return limit;
}

// Replaces the text of the string variable at d by `text` (which may lie
// inside d itself); the caller has checked that it fits.
void store_text(int32_t d, const uint8_t* text, uint64_t len) {
  uint8_t* room = text_room(d, len + 1);
  std::memmove(room, text, len);
  room[len] = 0;
}

int32_t bi_strcpy(int32_t* a) {
  int32_t d = a[0];
  int64_t limit = destination_limit(d);
  if (limit < 0) return 0;
  if (a[1] < 256) {
    // The whole first word, as the character code held in a stack element.
    word_at(d) = a[1] & 0xFF;
    return d;
  }
  StrArg s;
  read_string(a[1], s);
  if (s.len > limit + 1) {
    e(140);
    return 0;
  }
  store_text(d, s.p, s.len);
  return d;
}

int32_t bi_strcat(int32_t* a) {
  int32_t d = a[0];
  int64_t limit = destination_limit(d);
  if (limit < 0) return 0;
  uint32_t m = string_length_at(d);
  StrArg s;
  read_string(a[1], s);
  uint64_t n = a[1] < 256 ? 1 : s.len;  // a character code counts as one, even 0
  if (m + n > uint64_t(limit) + 1) {
    e(140);
    return 0;
  }
  uint8_t* room = text_room(d, m + s.len + 1);
  std::memmove(room + m, s.p, s.len);
  room[m + s.len] = 0;
  return d;
}

int32_t bi_strlen(int32_t* a) {
  if (a[0] < 256) return 1;
  return static_cast<int32_t>(string_length_at(a[0]));
}

// The difference of the first bytes that differ, as unsigned values.
int32_t compare_bytes(const uint8_t* x, const uint8_t* y) {
  while (*x && *x == *y) x++, y++;
  return int32_t(*x) - int32_t(*y);
}

int32_t bi_strcmp(int32_t* a) {
  StrArg x, y;
  read_string(a[0], x);
  read_string(a[1], y);
  return compare_bytes(x.p, y.p);
}

// Position of the first byte of `s` that is one of `set`, or -1.
int32_t first_of(const uint8_t* s, uint32_t len, const uint8_t* set) {
  bool in[256] = {};
  for (; *set; set++) in[*set] = true;
  for (uint32_t k = 0; k < len; k++)
    if (in[s[k]]) return static_cast<int32_t>(k);
  return -1;
}

// Position of code c in s; code 0 finds the terminator.
int32_t position_of(const uint8_t* s, uint32_t len, uint8_t c) {
  if (c == 0) return static_cast<int32_t>(len);
  const void* at = std::memchr(s, c, len);
  return at ? static_cast<int32_t>(static_cast<const uint8_t*>(at) - s) : -1;
}

int32_t bi_strchr(int32_t* a) {
  StrArg s;
  s.p = reinterpret_cast<const uint8_t*>(string_arg(a[0]));  // always an address
  s.len = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(s.p)));
  if (a[1] < 256) return position_of(s.p, s.len, static_cast<uint8_t>(a[1]));
  return first_of(s.p, s.len, reinterpret_cast<const uint8_t*>(string_arg(a[1])));
}

int32_t bi_strstr(int32_t* a) {
  const char* s = string_arg(a[0]);
  uint32_t len = static_cast<uint32_t>(std::strlen(s));
  if (a[1] < 256)
    return position_of(reinterpret_cast<const uint8_t*>(s), len, static_cast<uint8_t>(a[1]));
  const char* at = std::strstr(s, string_arg(a[1]));
  return at ? static_cast<int32_t>(at - s) : -1;
}

int32_t bi_strset(int32_t* a) {
  int32_t d = a[0];
  int64_t limit = destination_limit(d);
  if (limit < 0) return 0;
  uint8_t c = a[1] >= 256 ? byte_at(a[1], 0) : static_cast<uint8_t>(a[1]);
  // Every character position; the terminator's place after them stays.
  std::memset(text_room(d, uint64_t(limit) + 1), c, size_t(limit) + 1);
  return d;
}

int32_t change_case(int32_t v, const CaseTable& table) {
  auto convert = [&](uint8_t c) { return table[c] == ' ' ? c : table[c]; };
  if (v < 256) return convert(static_cast<uint8_t>(v));
  for (char* p = string_arg(v); *p; p++) *p = static_cast<char>(convert(static_cast<uint8_t>(*p)));
  return v;
}

int32_t bi_strupr(int32_t* a) { return change_case(a[0], strupper); }
int32_t bi_strlwr(int32_t* a) { return change_case(a[0], strlower); }

// One count of strdel applied to `s`: k > 0 removes k characters (all of
// them when there are fewer), k < 0 adds -k spaces, at the start or the end.
void cut_or_pad(std::string& s, int64_t k, bool at_start) {
  if (k > 0) {
    size_t n = size_t(std::min<int64_t>(k, int64_t(s.size())));
    if (at_start)
      s.erase(0, n);
    else
      s.resize(s.size() - n);
  } else if (k < 0) {
    s.insert(at_start ? 0 : s.size(), size_t(-k), ' ');
  }
}

int32_t bi_strdel(int32_t* a) {
  int32_t d = a[0];
  int64_t limit = destination_limit(d);
  if (limit < 0) return 0;
  int64_t n = string_length_at(d);
  int64_t b = a[1], en = a[2];
  int64_t formula = n - b - en;
  // A count larger than the string is clamped, so the formula alone can
  // promise room the result does not fit in ("abc" with 5 and -4 gives four
  // spaces): the real length is checked too, before anything changes.
  int64_t first = en < b ? b : en, second = en < b ? en : b;
  auto after = [](int64_t len, int64_t k) { return k > 0 ? std::max<int64_t>(len - k, 0) : len - k; };
  int64_t result = after(after(n, first), second);
  if (formula < 0 || formula > limit + 1 || result > limit + 1) {
    e(140);
    return 0;
  }
  std::string s(reinterpret_cast<const char*>(memb) + 4ull * uint32_t(d), size_t(n));
  cut_or_pad(s, first, en < b);
  cut_or_pad(s, second, !(en < b));
  store_text(d, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return d;
}

int32_t bi_itoa(int32_t* a) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d", a[0]);
  int32_t slot = nullstring[nstring];
  nstring = (nstring + 1) & 3;
  store_text(slot, reinterpret_cast<const uint8_t*>(text), uint64_t(n));
  return slot;
}

constexpr BuiltinRow kBuiltinRows[] = {
    {83, "char", 1, bi_char},        {101, "strcpy", 2, bi_strcpy}, {102, "strcat", 2, bi_strcat},
    {103, "strlen", 1, bi_strlen},   {104, "strcmp", 2, bi_strcmp}, {105, "strchr", 2, bi_strchr},
    {106, "strstr", 2, bi_strstr},   {107, "strset", 2, bi_strset}, {108, "strupr", 1, bi_strupr},
    {109, "strlwr", 1, bi_strlwr},   {110, "strdel", 3, bi_strdel}, {154, "itoa", 1, bi_itoa},
};
}  // namespace

const BuiltinRows string_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
