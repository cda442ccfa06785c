// The built-in `calculate`: an arithmetic expression typed at run time,
// parsed by recursive descent into a postfix sequence and evaluated in double
// precision. Any fault in the text or in the arithmetic makes the result 0;
// nothing is ever reported.
//
// Glossary:
//   expresion  the read position in the text
//   token      the current token's code; tnumero the current number's value
//   expres     the postfix sequence, iexpres its length
#include "library/calculate.h"

#include <cmath>
#include <cstring>

#include "core/mem_checked.h"
#include "library/maths.h"

namespace qor {

namespace {

// Token codes, which are also the codes of the postfix items.
enum : int32_t {
  tk_end = 1,
  tk_bad = 2,
  tk_number = 3,
  tk_open = 4,
  tk_close = 5,
  tk_add = 6,
  tk_sub = 7,
  tk_mul = 8,
  tk_div = 9,
  tk_mod = 10,
  tk_shl = 11,
  tk_shr = 12,
  tk_xor = 13,
  tk_or = 14,
  tk_and = 15,
  tk_not = 16,
  tk_sqrt = 17,
  tk_neg = 18,
};

constexpr int kItems = 64;
// Brackets and prefix signs emit few items but recurse; a long run of them
// must not exhaust the machine's stack.
constexpr int kMaxNesting = 256;
constexpr double kPi = 3.14159265359;

struct Item {
  int32_t type;
  double value;
};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hex_value(uint8_t c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Evaluator {
  const uint8_t* expresion;
  int32_t token = 0;
  double tnumero = 0;
  Item expres[kItems];
  int iexpres = 0;
  bool failed = false;
  int nesting = 0;

  void fail() {
    failed = true;
    token = tk_bad;
  }

  void emit(int32_t type, double value = 0) {
    if (iexpres == kItems) return fail();
    expres[iexpres++] = {type, value};
  }

  void get_num() {
    const uint8_t* p = expresion;
    double v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_value(p[2]) >= 0) {
      for (p += 2; hex_value(*p) >= 0; p++) v = v * 16 + hex_value(*p);
    } else {
      for (; is_digit(*p); p++) v = v * 10 + (*p - '0');
      if (*p == '.') {
        p++;
        if (!is_digit(*p)) return fail();
        for (double unit = 10; is_digit(*p); p++, unit *= 10) v += (*p - '0') / unit;
      }
    }
    expresion = p;
    tnumero = v;
    token = tk_number;
  }

  void get_word() {
    char word[32];
    int n = 0;
    while (n < 31 && is_letter(*expresion)) {
      uint8_t c = *expresion++;
      word[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    word[n] = 0;
    static constexpr struct {
      const char* text;
      int32_t token;
    } kWords[] = {{"and", tk_and}, {"mod", tk_mod}, {"not", tk_not}, {"or", tk_or},
                  {"xor", tk_xor}, {"sqrt", tk_sqrt}, {"pi", tk_number}};
    for (const auto& w : kWords)
      if (std::strcmp(word, w.text) == 0) {
        token = w.token;
        if (token == tk_number) tnumero = kPi;
        return;
      }
    fail();
  }

  void get_token() {
    if (failed) return;
    while (*expresion == ' ') expresion++;
    uint8_t c = *expresion;
    if (c == 0) {
      token = tk_end;
      return;
    }
    if (is_digit(c) || c == '.') return get_num();
    if (is_letter(c)) return get_word();
    expresion++;
    switch (c) {
      case '(': token = tk_open; return;
      case ')': token = tk_close; return;
      case '+': token = tk_add; return;
      case '-': token = tk_sub; return;
      case '*': token = tk_mul; return;
      case '/': token = tk_div; return;
      case '%': token = tk_mod; return;
      case '!': token = tk_not; return;
      case '^': token = tk_xor; break;
      case '|': token = tk_or; break;
      case '&': token = tk_and; break;
      case '<':
      case '>':
        if (*expresion != c) return fail();
        expresion++;
        token = c == '<' ? tk_shl : tk_shr;
        return;
      default: return fail();
    }
    if (*expresion == c) expresion++;  // "^^", "||" and "&&" are one token
  }

  // A level of binary operators: operands of the next level joined by the
  // tokens from `first` to `last`, left to right.
  template <void (Evaluator::*operand)()>
  void binary_level(int32_t first, int32_t last) {
    (this->*operand)();
    while (!failed && token >= first && token <= last) {
      int32_t op = token;
      get_token();
      (this->*operand)();
      emit(op);
    }
  }

  void level0() { binary_level<&Evaluator::level1>(tk_xor, tk_and); }
  void level1() { binary_level<&Evaluator::level2>(tk_shl, tk_shr); }
  void level2() { binary_level<&Evaluator::level3>(tk_add, tk_sub); }
  void level3() { binary_level<&Evaluator::level4>(tk_mul, tk_mod); }

  void level4() {
    if (failed) return;
    if (++nesting > kMaxNesting) return fail();
    int32_t op = token;
    if (op == tk_add || op == tk_sub || op == tk_not) {
      get_token();
      level4();
      if (op != tk_add) emit(op == tk_sub ? tk_neg : tk_not);
    } else {
      level5();
    }
    nesting--;
  }

  void level5() {
    if (failed) return;
    switch (token) {
      case tk_number:
        emit(tk_number, tnumero);
        get_token();
        return;
      case tk_open:
        get_token();
        level0();
        if (failed) return;
        if (token != tk_close) return fail();
        get_token();
        return;
      case tk_sqrt:
        if (++nesting > kMaxNesting) return fail();
        get_token();
        level5();
        emit(tk_sqrt);
        nesting--;
        return;
      default: return fail();
    }
  }

  // The postfix sequence's value; false on any fault.
  bool evaluate(double& out) const {
    double stack[kItems];
    int n = 0;
    for (int k = 0; k < iexpres; k++) {
      const Item& it = expres[k];
      if (it.type == tk_number) {
        stack[n++] = it.value;
        continue;
      }
      bool unary = it.type == tk_not || it.type == tk_sqrt || it.type == tk_neg;
      if (n < (unary ? 1 : 2)) return false;
      double& x = stack[unary ? n - 1 : n - 2];
      double y = stack[n - 1];
      if (!unary) n--;
      int32_t i = trunc32(x), j = trunc32(y);
      switch (it.type) {
        case tk_add: x += y; break;
        case tk_sub: x -= y; break;
        case tk_mul: x *= y; break;
        case tk_div:
          if (y == 0) return false;
          x /= y;
          break;
        case tk_mod:
          if (j == 0) return false;
          // -2147483648 % -1 is 0, without the processor's trap.
          x = j == -1 ? 0 : i % j;
          break;
        case tk_shl: x = wrap32(int64_t(uint32_t(i) << (j & 31))); break;
        case tk_shr: x = i >> (j & 31); break;
        case tk_xor: x = i ^ j; break;
        case tk_or: x = i | j; break;
        case tk_and: x = i & j; break;
        case tk_not: x = ~j; break;
        case tk_sqrt:
          if (!(y >= 0 && y < 2147483648.0)) return false;
          x = std::sqrt(y);
          break;
        case tk_neg: x = -y; break;
        default: return false;
      }
    }
    if (n != 1) return false;
    out = stack[0];
    return true;
  }
};

}  // namespace

int32_t calculate(const char* text) {
  Evaluator ev;
  ev.expresion = reinterpret_cast<const uint8_t*>(text);
  ev.get_token();
  ev.level0();
  double v;
  if (ev.failed || ev.token != tk_end || !ev.evaluate(v)) return 0;
  return trunc32(v);
}

namespace {

int32_t bi_calculate(int32_t* a) {
  // A character code stands for its one-character text, as elsewhere.
  if (a[0] < 256) {
    char text[2] = {static_cast<char>(a[0] & 0xFF), 0};
    return calculate(text);
  }
  return calculate(string_arg(a[0]));
}

constexpr BuiltinRow kBuiltinRows[] = {
    {153, "calculate", 1, bi_calculate},
};
}  // namespace

const BuiltinRows calculate_builtins = publish_rows(kBuiltinRows);

}  // namespace qor
