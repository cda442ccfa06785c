// The string built-ins as a game calls them: capacities and their errors,
// character codes standing for one-character strings, the case tables, and
// that nothing outside a destination or the data area is ever written.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "core/termination.h"
#include "runtime/builtins.h"
#include "runtime/runtime.h"

namespace qor {
namespace {

using qortest::Call;

constexpr int32_t kImemMax = 4000;
constexpr int32_t kVar = 2001;     // the destination's first text word
constexpr int32_t kSource = 2500;  // a source string
constexpr int32_t kOther = 2600;   // a second source string
constexpr uint8_t kGuard = 0xEE;   // fills the words after the destination

enum Builtin : int {
  strcpy_ = 101, strcat_ = 102, strlen_ = 103, strcmp_ = 104, strchr_ = 105,
  strstr_ = 106, strset_ = 107, strupr_ = 108, strlwr_ = 109, strdel_ = 110, itoa_ = 154,
};

class StringsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qortest::fresh_data_area(kImemMax));
    for (int k = 0; k < 4; k++) {
      nullstring[k] = imem_max + 1 + kTempSlotWords * k;
      mem[nullstring[k] - 1] = static_cast<int32_t>(kTempStringHeader);
    }
  }
  void TearDown() override { runtime_reset(); }

  // A string variable of limit L at kVar holding `text`, with guard bytes
  // from the end of its storage (L + 2 bytes, whole words) for 64 bytes.
  static void make_var(uint32_t limit, const std::string& text, int32_t at = kVar) {
    mem[at - 1] = static_cast<int32_t>((uint32_t(kStringHeaderTag) << 20) | limit);
    size_t room = (limit + 2 + 3) / 4 * 4;
    std::memset(memb + 4 * at, 0, room);
    std::memset(memb + 4 * at + room, kGuard, 64);
    std::memcpy(memb + 4 * at, text.data(), text.size());
  }
  static bool guard_intact(uint32_t limit, int32_t at = kVar) {
    size_t room = (limit + 2 + 3) / 4 * 4;
    for (size_t k = 0; k < 64; k++)
      if (memb[4 * at + room + k] != kGuard) return false;
    return true;
  }
  static int32_t put(int32_t w, const std::string& text) {
    std::memcpy(memb + 4 * w, text.c_str(), text.size() + 1);
    return w;
  }
  static std::string text(int32_t w) { return reinterpret_cast<const char*>(memb + 4 * w); }

  // The call through the dispatch table; with an error, its result when the
  // error is ignored, after the state is put back by `restore`.
  template <class Restore>
  static Call call(int number, std::vector<int32_t> args, Restore restore) {
    v_function = number;
    return qortest::call_twice(
        [&] {
          std::vector<int32_t> a = args;
          return builtin_implementation(number)(a.data());
        },
        restore);
  }
  static Call call(int number, std::vector<int32_t> args) {
    return call(number, std::move(args), [] {});
  }

  // The call ends the game with a fault about the data area.
  static void expect_fault(int number, std::vector<int32_t> args) {
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
      builtin_implementation(number)(args.data());
    } catch (const qortest::RunEnded&) {
      ended = true;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended) << "built-in " << number;
    EXPECT_NE(out.find("outside the data area"), std::string::npos) << out;
  }
};

// A source: a text placed at kSource, or a character code.
struct Src {
  std::string text;
  bool is_code = false;  // pass `code` instead of a text
  int32_t code = 0;
  int32_t value() const { return is_code ? code : kSource; }
};
Src code(int32_t c) { return {"", true, c}; }

struct CopyCase {
  const char* name;
  int fn;
  uint32_t limit;
  std::string before;
  Src src;
  int error;
  std::string after;  // the destination's text after the call
};

TEST_F(StringsTest, CopyAndAppendKeepToTheDestinationsCapacity) {
  const CopyCase cases[] = {
      {"strcpy of L+1 characters fits", strcpy_, 9, "old", {"0123456789"}, 0, "0123456789"},
      {"strcpy of L+2 characters", strcpy_, 9, "old", {"0123456789A"}, 140, "old"},
      {"strcpy of an empty string", strcpy_, 9, "old", {""}, 0, ""},
      {"strcpy of a code", strcpy_, 0, "x", code('A'), 0, "A"},
      {"strcpy of code 0 empties", strcpy_, 3, "abc", code(0), 0, ""},
      {"strcpy of a negative code takes its low byte", strcpy_, 3, "abc", code(-191), 0, "A"},
      {"strcat filling to L+1", strcat_, 5, "abc", {"def"}, 0, "abcdef"},
      {"strcat one too many", strcat_, 5, "abc", {"defg"}, 140, "abc"},
      {"strcat of a code", strcat_, 5, "abc", code('x'), 0, "abcx"},
      {"strcat of code 0 appends nothing", strcat_, 5, "abc", code(0), 0, "abc"},
      {"strcat of code 0 still counts one", strcat_, 5, "abcdef", code(0), 140, "abcdef"},
      {"strcat onto an empty string", strcat_, 0, "", {"z"}, 0, "z"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_var(c.limit, c.before);
    if (!c.src.is_code) put(kSource, c.src.text);
    Call r = call(c.fn, {kVar, c.src.value()}, [&] { make_var(c.limit, c.before); });
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.result, c.error ? 0 : kVar);
    EXPECT_EQ(text(kVar), c.after);
    EXPECT_TRUE(guard_intact(c.limit));
  }
}

TEST_F(StringsTest, CopyOfACodeWritesTheWholeFirstWord) {
  make_var(9, "abcdefg");
  EXPECT_EQ(call(strcpy_, {kVar, 'Q'}).error, 0);
  EXPECT_EQ(mem[kVar], 'Q');
  EXPECT_EQ(text(kVar + 1), "efg") << "the second word is not touched";
}

TEST_F(StringsTest, DestinationsThatAreNotStringVariables) {
  put(kSource, "abc");
  for (int fn : {strcpy_, strcat_, strset_, strdel_}) {
    SCOPED_TRACE(fn);
    // A header without the tag, a tag in the wrong place, no header word in
    // the data area at all.
    for (int32_t header : {0, 9, int32_t(0xDAC00009u), 0x000DAD09}) {
      make_var(9, "keep");
      mem[kVar - 1] = header;
      std::vector<int32_t> args = {kVar, kSource, 0};
      Call r = call(fn, args);
      EXPECT_EQ(r.error, 164) << header;
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(text(kVar), "keep");
    }
    for (int32_t d : {0, -5, INT32_MIN, int32_t(mem_words) + 1, INT32_MAX}) {
      std::vector<int32_t> args = {d, kSource, 0};
      EXPECT_EQ(call(fn, args).error, 164) << d;
    }
  }
}

TEST_F(StringsTest, LengthAndComparison) {
  put(kSource, "hello");
  put(kOther, "");
  EXPECT_EQ(call(strlen_, {0}).result, 1) << "code 0 counts as one";
  EXPECT_EQ(call(strlen_, {'a'}).result, 1);
  EXPECT_EQ(call(strlen_, {kOther}).result, 0);
  EXPECT_EQ(call(strlen_, {kSource}).result, 5);

  struct Cmp {
    Src a, b;
    int sign;
  };
  const Cmp cases[] = {
      {{"abc"}, {"abd"}, -1}, {{"b"}, {"abc"}, 1},     {{"same"}, {"same"}, 0},
      {{"a"}, {""}, 1},       {{"\xC8"}, {"z"}, 1},    // bytes compare unsigned
      {code('a'), {"a"}, 0},  {code(0), {""}, 0},      {code('b'), {"ab"}, 1},
      {{"ab"}, code('a'), 1},
  };
  for (const Cmp& c : cases) {
    int32_t a = c.a.is_code ? c.a.code : put(kSource, c.a.text);
    int32_t b = c.b.is_code ? c.b.code : put(kOther, c.b.text);
    int32_t r = call(strcmp_, {a, b}).result;
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.text << " / " << c.b.text;
  }
}

TEST_F(StringsTest, SearchesFindPositionsFromZero) {
  struct Find {
    int fn;
    std::string s;
    Src what;
    int32_t want;
  };
  const Find cases[] = {
      {strchr_, "hello", {"ol"}, 2},  // the first byte of s that is one of the set
      {strchr_, "abc", code(0), 3},   // code 0 finds the terminator
      {strchr_, "abc", code('c'), 2},
      {strchr_, "abc", code('z'), -1},
      {strchr_, "abc", {"xyz"}, -1},
      {strchr_, "abc", {""}, -1},
      {strchr_, "", code('a'), -1},
      {strstr_, "abc", {""}, 0},
      {strstr_, "abc", {"x"}, -1},
      {strstr_, "abcbc", {"bc"}, 1},
      {strstr_, "abc", {"abcd"}, -1},
      {strstr_, "abc", code('c'), 2},
      {strstr_, "abc", code(0), 3},
  };
  for (const Find& c : cases) {
    put(kSource, c.s);
    int32_t what = c.what.is_code ? c.what.code : put(kOther, c.what.text);
    EXPECT_EQ(call(c.fn, {kSource, what}).result, c.want) << c.fn << " " << c.s << " " << c.what.text;
  }
}

TEST_F(StringsTest, StrsetFillsEveryPositionButNotTheTerminatorsPlace) {
  make_var(4, "ab");
  memb[4 * kVar + 5] = 'Q';  // the terminator's place after L + 1 = 5 characters
  EXPECT_EQ(call(strset_, {kVar, 'x'}).result, kVar);
  EXPECT_EQ(text(kVar), "xxxxxQ");
  EXPECT_TRUE(guard_intact(4));
  put(kSource, "hello");
  EXPECT_EQ(call(strset_, {kVar, kSource}).result, kVar) << "a string gives its first byte";
  EXPECT_EQ(text(kVar), "hhhhhQ");
}

// The case tables, written out from the rule: a-z and A-Z swap, and some
// accented letters of the DOS code page lose their accent in upper case.
TEST_F(StringsTest, CaseOfEveryCharacterCode) {
  int upper[256], lower[256];
  for (int c = 0; c < 256; c++) upper[c] = lower[c] = c;
  for (int c = 'a'; c <= 'z'; c++) upper[c] = c - 32;
  for (int c = 'A'; c <= 'Z'; c++) lower[c] = c + 32;
  for (int c : {131, 133, 134, 143, 160}) upper[c] = 'A';
  for (int c : {136, 137, 138}) upper[c] = 'E';
  for (int c : {139, 140, 141, 161}) upper[c] = 'I';
  for (int c : {147, 149, 162}) upper[c] = 'O';
  for (int c : {150, 151, 163}) upper[c] = 'U';
  upper[152] = 'Y';
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(call(strupr_, {c}).result, upper[c]) << c;
    EXPECT_EQ(call(strlwr_, {c}).result, lower[c]) << c;
  }
  // Strings are changed in place, byte by byte.
  std::string all;
  for (int c = 1; c < 256; c++) all += char(c);
  put(kSource, all);
  EXPECT_EQ(call(strupr_, {kSource}).result, kSource);
  for (int c = 1; c < 256; c++) ASSERT_EQ(memb[4 * kSource + c - 1], upper[c]) << c;
  put(kSource, all);
  EXPECT_EQ(call(strlwr_, {kSource}).result, kSource);
  for (int c = 1; c < 256; c++) ASSERT_EQ(memb[4 * kSource + c - 1], lower[c]) << c;
  put(kSource, "a\xA4o");
  call(strupr_, {kSource});
  EXPECT_EQ(text(kSource), "A\xA4O") << "164 has no upper-case entry";
}

struct DelCase {
  const char* name;
  uint32_t limit;
  std::string before;
  int32_t start, end;
  int error;
  std::string after;
};

TEST_F(StringsTest, StrdelCutsAndPadsBothEnds) {
  const DelCase cases[] = {
      {"two and three", 9, "abcdef", 2, 3, 0, "c"},
      {"two spaces first", 9, "abcdef", -2, 0, 0, "  abcdef"},
      {"more than there is", 9, "abcdef", 4, 3, 140, "abcdef"},
      {"padding past L+1", 5, "abcdef", 0, -1, 140, "abcdef"},
      {"padding up to L+1", 6, "abcdef", 0, -1, 0, "abcdef "},
      {"spaces at the end", 9, "abc", 0, -2, 0, "abc  "},
      {"end first, then start", 9, "abc", -1, 1, 0, " ab"},
      {"start first, then end", 9, "abc", 2, -7, 0, "c       "},
      {"everything", 9, "abc", 3, 0, 0, ""},
      {"nothing", 9, "abc", 0, 0, 0, "abc"},
      // A count clamped to the length leaves room the formula did not see:
      // 3 - 5 + 4 = 2 fits, but all is removed and then four spaces added.
      {"clamped start count overflows", 2, "abc", 5, -4, 140, "abc"},
      {"clamped start count fits", 3, "abc", 5, -4, 0, "    "},
      {"clamped end count overflows", 2, "abc", -4, 5, 140, "abc"},
      {"huge counts", 9, "abc", INT32_MAX, INT32_MIN, 140, "abc"},
      {"huge removal on both sides", 9, "abc", INT32_MIN, INT32_MAX, 140, "abc"},
  };
  for (const DelCase& c : cases) {
    SCOPED_TRACE(c.name);
    make_var(c.limit, c.before);
    Call r = call(strdel_, {kVar, c.start, c.end}, [&] { make_var(c.limit, c.before); });
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.result, c.error ? 0 : kVar);
    EXPECT_EQ(text(kVar), c.after);
    EXPECT_TRUE(guard_intact(c.limit));
  }
}

TEST_F(StringsTest, ItoaWritesTheTemporarySlotsInTurn) {
  const std::pair<int32_t, const char*> cases[] = {
      {-42, "-42"}, {0, "0"}, {7, "7"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"},
  };
  for (const auto& [v, want] : cases) {
    int32_t slot = call(itoa_, {v}).result;
    EXPECT_EQ(text(slot), want);
  }
  nstring = 0;
  int32_t first = call(itoa_, {-42}).result;
  EXPECT_EQ(first, nullstring[0]);
  for (int k = 1; k < 4; k++) EXPECT_EQ(call(itoa_, {k}).result, nullstring[k]);
  EXPECT_EQ(text(first), "-42") << "survives three more results";
  EXPECT_EQ(call(itoa_, {5}).result, first) << "the fifth result overwrites the first";
  EXPECT_EQ(text(first), "5");
}

// Strings that run to the end of the data area, and destinations whose
// header promises more room than the data area has left, stop the game with
// a fault instead of touching memory beyond it.
TEST_F(StringsTest, NothingOutsideTheDataAreaIsTouched) {
  int32_t last = int32_t(mem_words) - 1;
  std::memset(memb + 4 * (last - 3), 'z', 16);  // no terminator before the end
  int32_t open_string = last - 3;
  expect_fault(strlen_, {open_string});
  make_var(9, "keep");
  expect_fault(strcpy_, {kVar, open_string});
  expect_fault(strcat_, {kVar, open_string});
  expect_fault(strcmp_, {kVar, open_string});
  expect_fault(strchr_, {open_string, 'a'});
  expect_fault(strstr_, {kVar, open_string});
  expect_fault(strupr_, {open_string});
  EXPECT_EQ(text(kVar), "keep");
  for (int32_t w : {int32_t(mem_words), INT32_MAX}) {
    SCOPED_TRACE(w);
    expect_fault(strchr_, {w, 'a'});
    expect_fault(strlwr_, {w});
    expect_fault(strlen_, {w});
  }
  // strchr's first argument is always an address; elsewhere a negative
  // value is a character code, as for the string instructions.
  for (int32_t w : {-1, INT32_MIN}) {
    SCOPED_TRACE(w);
    expect_fault(strchr_, {w, 'a'});
    expect_fault(strstr_, {w, 'a'});
    EXPECT_EQ(call(strlen_, {w}).result, 1);
  }
  EXPECT_EQ(call(strupr_, {-159}).result, 'A') << "the low byte, 97";
  // A header near the end of the data area with a limit that reaches past it.
  int32_t near_end = last - 1;
  mem[near_end - 1] = static_cast<int32_t>((uint32_t(kStringHeaderTag) << 20) | 100);
  mem[near_end] = mem[last] = 0x01010101;
  expect_fault(strset_, {near_end, 'x'});
  EXPECT_EQ(mem[near_end], 0x01010101) << "nothing was written before the fault";
  EXPECT_EQ(mem[last], 0x01010101);
}

}  // namespace
}  // namespace qor
