// Assembler: operand encoding, errors, process prologues, layout and header.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qorasm.h"
#include "core/builtin_names.h"
#include "core/data_area.h"
#include "core/image_format.h"
#include "core/opcodes.h"

namespace qorasm {
namespace {

// An assembled image, taken apart again.
struct Built {
  // The decoded pieces of the image: header words come from parts.header and the data bytes from
  // parts.data.
  ImageParts parts;
  // Filled by data_words from the decoded data, so the first nine data-area words have no entry
  // here.
  std::vector<int32_t> words;  // words[i] is data-area word 9 + i
  int32_t at(int64_t address) const {
    // An address below 9 wraps to a very large size_t, so it fails the range check below just as
    // an address past the end does.
    size_t i = size_t(address - 9);
    // Any word outside the decoded data reads as the 0xDEADBEEF sentinel instead of indexing past
    // the vector, so a misplaced expectation fails with a visibly odd value.
    return i < words.size() ? words[i] : int32_t(0xDEADBEEF);
  }
  // Header words are read by index with no range check; the tests only use indices 0 to 9.
  int32_t header(int i) const { return parts.header[size_t(i)]; }
  // Header word 1 holds the address where the program starts, which is a main process, function or
  // label; MainProcessChoice checks how it is picked.
  int32_t main() const { return header(1); }
  // Words [a, a + n)
  std::vector<int32_t> span(int64_t a, size_t n) const {
    // The words are read through at, so words past the end show up as sentinels in the compared
    // vector rather than shortening it.
    std::vector<int32_t> v;
    for (size_t i = 0; i < n; i++) v.push_back(at(a + int64_t(i)));
    return v;
  }
};

// Assembles under the file name t.qasm, which every expected error message in AsmErrors starts
// with.
Built build(const std::string& source) {
  Built b;
  Result r = assemble(source, "t.qasm");
  EXPECT_TRUE(r.ok) << r.error << "\n--- source:\n" << source;
  // A failed assembly is reported along with its source, and an empty Built is returned; because
  // its words are empty, every at() then yields the sentinel.
  if (!r.ok) return b;
  std::string err;
  // The image is decoded back into its parts so that tests check the laid-out words, not the
  // compressed bytes.
  EXPECT_TRUE(decode_image(r.image, &b.parts, &err)) << err;
  b.words = data_words(b.parts);
  return b;
}

// Returns the whole error text; callers search it for the expected message, so it may span several
// lines.
std::string assemble_error(const std::string& source) {
  Result r = assemble(source, "t.qasm");
  EXPECT_FALSE(r.ok) << "assembled although an error was expected:\n" << source;
  return r.error;
}

// The address of the first word the assembler lays out: globals, then the string pool, start here.
constexpr int32_t kFirst = qor::w::first_global;
// Record fields come first in the template, so public locals and privates are numbered from this
// count onward.
constexpr int32_t kTemplateWords = qor::kRecordFieldCount;

// ---- Operands ------------------------------------------------------------------

struct OperandCase {
  const char* decls;    // lines before the main process
  const char* operand;  // operand of a push in main
  // The word expected right after the push opcode, at main + 5.
  int32_t expected;
};

// The push is the first instruction of main, after the four-word prologue set_type, 1, params, 0,
// so its operand always sits at main + 5.
TEST(AsmOperands, EncodeToTheirValues) {
  // Values above INT32_MAX, in hex or decimal, wrap to their two's-complement int32, so 4294967295
  // becomes -1. With .global g, h = 4, h is placed at kFirst + 1, so h+2 is kFirst + 3. An .equ
  // may refer to a name declared after it.
  const OperandCase cases[] = {
      {"", "42", 42},
      {"", "0x1F", 31},
      {"", "0X7fff_ffff", 0x7FFFFFFF},
      {"", "0b101", 5},
      {"", "-5", -5},
      {"", "0xFFFFFFFF", -1},
      {"", "-2147483648", INT32_MIN},
      {"", "4294967295", -1},
      {"", "'A'", 65},
      {"", "'\\n'", 10},
      {"", "'\\''", 39},
      {"", "'\\x7f'", 127},
      {"", "';'", ';'},
      {"", "x", qor::f::x},
      {"", "graphic", qor::f::graphic},
      {"", "status", qor::f::status},
      {"", "resolution", qor::f::resolution},
      {"", "restore_type", qor::w::restore_type},
      {"", "mouse+3", qor::w::mouse + 3},
      {"", "timer - 1", qor::w::timer - 1},
      {"", "data_end", qor::w::data_end},
      {".equ K 7", "K", 7},
      {".equ K = 7", "K+1", 8},
      {".equ A B+1\n.equ B 2", "A", 3},
      {".global g", "g", kFirst},
      {".global g, h = 4", "h+2", kFirst + 3},
      {".array a 5\n.global g", "g", kFirst + 5},
      {".local energy", "energy", kTemplateWords},
      {".local a, b", "b", kTemplateWords + 1},
      {"", "- -3", 3},
      {"", "1 + 2 - 4", -1},
  };
  for (const OperandCase& c : cases) {
    // Each case is a whole program: the declarations, then a main process holding only the push.
    std::string src = std::string(c.decls) + "\nprocess main\n  push " + c.operand + "\nend\n";
    Built b = build(src);
    EXPECT_EQ(b.at(b.main() + 5), c.expected) << "operand " << c.operand << " with " << c.decls;
  }
}

// Identical string literals share one pool entry. Characters are packed four to a word, with the
// byte at the lowest address in the low bits.
TEST(AsmOperands, StringLiteralIsPooledAndDeduplicated) {
  Built b = build(
      "process main\n"
      "  push \"hi\\n\\\"\\\\\\t\\0x\"\n"
      "  push \"abcd\"\n"
      "  push \"hi\\n\\\"\\\\\\t\\0x\"\n"
      "end\n");
  // The three pushes take two words each, so their operands are at main + 5, + 7 and + 9.
  int32_t first = b.at(b.main() + 5), second = b.at(b.main() + 7);
  // With no globals declared, the pool begins at the first laid-out word.
  EXPECT_EQ(first, kFirst);
  EXPECT_EQ(b.at(b.main() + 9), first);
  // h i \n " | \ \t \0 x | terminator
  EXPECT_EQ(uint32_t(b.at(first)), 0x220A6968u);
  // The escaped NUL is stored as an ordinary byte; the string ends only at the zero word that
  // follows.
  EXPECT_EQ(uint32_t(b.at(first + 1)), 0x7800095Cu);
  EXPECT_EQ(b.at(first + 2), 0);
  // A four-character string takes a second word for its terminator.
  EXPECT_EQ(second, first + 3);
  EXPECT_EQ(uint32_t(b.at(second)), 0x64636261u);
  EXPECT_EQ(b.at(second + 1), 0);
  EXPECT_EQ(b.header(2), second + 2);  // the template follows the pool
}

TEST(AsmOperands, LabelsForwardAndBackward) {
  Built b = build(
      "process main\n"
      "top:\n"
      "  jump later\n"
      "  jump top\n"
      "later: jump_false later+2\n"
      "end\n");
  // top is the first instruction of main. Each jump takes two words, so later is top + 4 and
  // later+2 is top + 6. This shows that labels resolve to absolute word addresses, whether the
  // label comes before or after its use.
  int32_t top = b.main() + 4;
  EXPECT_EQ(b.span(top, 6), (std::vector<int32_t>{qor::op_jump, top + 4, qor::op_jump, top,
                                                   qor::op_jump_false, top + 6}));
}

TEST(AsmOperands, LocalLabelsAreScopedToTheirBlock) {
  Built b = build(
      "process main\n"
      "@loop: frame\n"
      "  jump @loop\n"
      "end\n"
      "process other\n"
      "@loop: jump @loop\n"
      "end\n");
  // main's @loop labels the frame, the first instruction after the prologue.
  int32_t main_loop = b.main() + 4;
  EXPECT_EQ(b.span(main_loop, 3), (std::vector<int32_t>{qor::op_frame, qor::op_jump, main_loop}));
  int32_t other = main_loop + 4;  // after frame, jump, end_process
  EXPECT_EQ(b.at(other), qor::op_set_type);
  // other's own prologue is four words, so its @loop is other + 4, and the jump inside other
  // targets that address rather than main's @loop.
  EXPECT_EQ(b.at(other + 5), other + 4);
}

TEST(AsmOperands, ProcessNamesAndTypes) {
  Built b = build(
      "process main\n"
      "  call_process enemy\n"
      "  push type(enemy)\n"
      "  push type(main)\n"
      "end\n"
      "process enemy type 7\nend\n");
  // enemy starts after main's four-word prologue, three two-word instructions and one end_process
  // word.
  int32_t enemy = b.main() + 4 + 6 + 1;
  // call_process takes the block's address as its operand.
  EXPECT_EQ(b.at(b.main() + 5), enemy);
  EXPECT_EQ(b.at(enemy), qor::op_set_type);
  EXPECT_EQ(b.at(enemy + 1), 7);
  // type(...) yields the process type: 7 as declared for enemy, and 1, which main is given
  // automatically.
  EXPECT_EQ(b.at(b.main() + 7), 7);
  EXPECT_EQ(b.at(b.main() + 9), 1);
}

// Built-in operands accept names in any case, plain numbers and constant expressions. The second
// loop checks that each name in fname assembles to its own index.
TEST(AsmOperands, BuiltinNamesAndNumbers) {
  struct Case {
    const char* operand;
    int32_t number;
  } cases[] = {
      {"exit", 67}, {"abs", 57}, {"load_pcm/wav", 37}, {"unload_map/pcx", 75},
      {"signal", 0}, {"force_pal", 165}, {"EXIT", 67}, {"42", 42}, {"K+1", 8},
  };
  for (const Case& c : cases) {
    for (const char* op : {"call_builtin", "call_builtin_drop"}) {
      Built b = build(std::string(".equ K 7\nprocess main\n  ") + op + " " + c.operand + "\nend\n");
      // The operand word is the same under both opcodes; only the opcode word differs.
      EXPECT_EQ(b.at(b.main() + 4), std::string(op) == "call_builtin" ? qor::op_call_builtin
                                                                         : qor::op_call_builtin_drop);
      EXPECT_EQ(b.at(b.main() + 5), c.number) << op << " " << c.operand;
    }
  }
  for (int i = 0; i < qor::kBuiltinCount; i++) {
    Built b = build(std::string("process main\n  call_builtin ") + qor::fname[i] + "\nend\n");
    EXPECT_EQ(b.at(b.main() + 5), i) << qor::fname[i];
  }
}

// Assembles each named opcode on its own in the raw layout, with operands 100, 101 and so on, then
// checks the opcode, its operands and where the code ends.
TEST(AsmOperands, EveryOpcodeUnderItsMnemonic) {
  int named = 0;
  // kOpcodeInfo has an entry for each byte value; entries with a null name are not opcodes and are
  // skipped.
  for (int op = 0; op < 256; op++) {
    const qor::OpcodeInfo& info = qor::kOpcodeInfo[size_t(op)];
    if (!info.name) continue;
    named++;
    std::string line = std::string("  ") + info.name;
    // The table's word count includes the opcode itself, hence one fewer operand.
    int operands = info.words - 1;
    for (int k = 0; k < operands; k++) line += (k ? ", " : " ") + std::to_string(100 + k);
    // In the raw layout the label main: lands on the first laid-out word, so the instruction
    // starts at kFirst.
    Built b = build(".raw\nmain:\n" + line + "\n");
    EXPECT_EQ(b.at(kFirst), op) << info.name;
    for (int k = 0; k < operands; k++) EXPECT_EQ(b.at(kFirst + 1 + k), 100 + k) << info.name;
    // Header word 8 is the address just past the last assembled word.
    EXPECT_EQ(b.header(8), kFirst + info.words) << info.name;
    // Mnemonics are not case-sensitive.
    std::string upper = line;
    // Only the instruction line is upper-cased; the numeric operands are unchanged by it.
    for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
    EXPECT_EQ(build(".raw\nmain:\n" + upper + "\n").at(kFirst), op) << upper;
  }
  // Ties kNamedOpcodes to the number of named table entries, so a mnemonic added without updating
  // the constant fails here.
  EXPECT_EQ(named, qor::kNamedOpcodes);
}

TEST(AsmOperands, RawWordsAndZeros) {
  Built b = build(".raw\nmain: .word 0x101, 5, main, 'z'\n.zero 3\n.word -1\n");
  // .word takes any operand, including a label and a character. .zero 3 adds three zero words, so
  // the eight words end at kFirst + 8.
  EXPECT_EQ(b.span(kFirst, 8),
            (std::vector<int32_t>{0x101, 5, kFirst, 'z', 0, 0, 0, -1}));
  EXPECT_EQ(b.header(8), kFirst + 8);
}

// ---- Errors --------------------------------------------------------------------

struct ErrorCase {
  const char* source;
  const char* message;  // expected within the error text, with its line number
};

// A message starts with the file name, a colon and the line the error is charged to. An unclosed
// process is charged to its opening line, and a missing main process carries no line at all. For
// example, .string s 2 holds 2 + 1 = 3 characters, so a four-character initial text is refused.
TEST(AsmErrors, ReportFileLineAndCause) {
  const ErrorCase cases[] = {
      {"process main\n  pushh 1\nend\n", "t.qasm:2: unknown instruction 'pushh' (did you mean 'push'?)"},
      {"process main\n  jump nowhere\nend\n", "t.qasm:2: undefined name 'nowhere'"},
      {"process main\n@a: nop\n@a: nop\nend\n", "t.qasm:3: duplicate label '@a'"},
      {"process main\nend\nmain: nop\n", "t.qasm:3: duplicate label 'main': it is already defined on line 1"},
      {"process main\n  push 1, 2\nend\n", "t.qasm:2: 'push' takes 1 operand, got 2"},
      {"process main\n  push\nend\n", "t.qasm:2: 'push' takes 1 operand, got 0"},
      {"process main\n  frame 1\nend\n", "t.qasm:2: 'frame' takes 0 operands, got 1"},
      {"process main\n  push4 1, 2, 3\nend\n", "t.qasm:2: 'push4' takes 4 operands, got 3"},
      {"process main\n  call_builtin exitt\nend\n", "t.qasm:2: unknown built-in 'exitt' (did you mean 'exit'?)"},
      {"process main\n  push 1 2\nend\n", "t.qasm:2: expected ',' between operands before '2'"},
      {"\n.wrod 1\nprocess main\nend\n", "t.qasm:2: unknown directive '.wrod' (did you mean '.word'?)"},
      {"process main\n  nop\n  private a\nend\n", "t.qasm:3: private declarations must come right after the process line"},
      {"end\n", "t.qasm:1: 'end' without a process or function"},
      {"process main\n  nop\n", "t.qasm:1: process 'main' is not closed with 'end'"},
      {"process main\nprocess b\nend\n", "t.qasm:2: process inside 'main'"},
      {"process a main\nend\nprocess b main\nend\n", "t.qasm:3: more than one main process"},
      {"process a\nend\n", "t.qasm: no main process"},
      {".string s 2 = \"abcd\"\nprocess main\nend\n", "t.qasm:1: initial text of 's' has 4 characters, more than the 3 it holds"},
      {"process main\n  push 'ab'\nend\n", "t.qasm:2: bad character literal"},
      {"process main\n  push \"abc\nend\n", "t.qasm:2: string not closed"},
      {"process main\n  push \"a\\qb\"\nend\n", "t.qasm:2: bad escape in string"},
      {"process main\n  push 12ab\nend\n", "t.qasm:2: bad number '12ab'"},
      {"process main\n  push 4294967296\nend\n", "t.qasm:2: value 4294967296 does not fit in 32 bits"},
      {"process main\n  push $\nend\n", "t.qasm:2: unexpected character '$'"},
      {".set 5 = 1\nprocess main\nend\n", "t.qasm:1: .set: word 5 is outside the data area"},
      {".set 100 = 1\n.set 100 = 2\nprocess main\nend\n", "t.qasm:2: .set: word 100 is set twice"},
      {".header 4 = 1\n.header 4 = 2\nprocess main\nend\n", "t.qasm:2: header word 4 is already set on line 1"},
      {".options 1\n.header 0 = 1\nprocess main\nend\n", "t.qasm:2: header word 0 is already set on line 1"},
      {".header 12 = 1\nprocess main\nend\n", "t.qasm:1: expected a header word number 0..9"},
      {".format 0x73\nprocess main\nend\n", "t.qasm:1: format must be 0x6A or 0x90"},
      {"process main (nobody)\nend\n", "t.qasm:1: undefined parameter 'nobody'"},
      {".equ E 3\nprocess main (E)\nend\n", "t.qasm:2: parameter 'E' must be"},
      {"process main (a)\n  private a = 1\nend\n", "t.qasm:1: parameter 'a' is a private of 'main', and private_data"},
      {"process main\n  private x\nend\n", "t.qasm:2: private 'x' has the name of a record field"},
      {".global x\nprocess main\nend\n", "t.qasm:1: duplicate name 'x': it is the name of a record field"},
      {".global timer\nprocess main\nend\n", "t.qasm:1: duplicate name 'timer': it is the name of a system variable"},
      {".equ A B\n.equ B A\nprocess main\n  push A\nend\n", "t.qasm:4: .equ 'A' refers to itself"},
      {".global g\n.array a g\nprocess main\nend\n", "t.qasm:2: the array length must be a constant: 'g' is an address"},
      {".array a g\n.global g\nprocess main\nend\n", "t.qasm:1: undefined name 'g'"},
      {"process main\n  nop\nend\n.raw\n", "t.qasm:4: .raw must come before"},
      {".raw\n.template x = 1\nmain: nop\n", "t.qasm:2: template values need the automatic layout"},
      {"@l: nop\nprocess main\nend\n", "t.qasm:1: local label '@l' outside a process or function block"},
      {".template speed = 3\nprocess main\nend\n", "t.qasm:1: 'speed' is not a record field or public local"},
      {".template x = 3, x = 4\nprocess main\nend\n", "t.qasm:1: template value of 'x' is already set on line 1"},
      {"process main\n  push type(nobody)\nend\n", "t.qasm:2: type(nobody): 'nobody' is not a process"},
      {".stub 600 00112233\nprocess main\nend\n", "t.qasm:1: .stub: bytes 600..603 fall outside the 602-byte stub"},
      {".zero -1\nprocess main\nend\n", "t.qasm:1: the word count must be 0.."},
      {"process main\n  loop push 1\nend\n", "t.qasm:2: unknown instruction 'loop' (a label needs a colon: 'loop:')"},
  };
  for (const ErrorCase& c : cases) {
    std::string err = assemble_error(c.source);
    // A search rather than an equality test lets a case give only the start of a longer message,
    // as the case for parameter E does.
    EXPECT_NE(err.find(c.message), std::string::npos)
        << "expected: " << c.message << "\ngot: " << err << "\nsource:\n" << c.source;
  }
}

TEST(AsmErrors, SeveralErrorsAreAllReportedInLineOrder) {
  // Assembly goes on past each bad line, so all three errors come back, one per line in source
  // order, with no trailing newline. No did-you-mean suggestion is added for bogus.
  std::string err = assemble_error("process main\n  bogus\n  push\n  frame 3\nend\n");
  EXPECT_EQ(err,
            "t.qasm:2: unknown instruction 'bogus'\n"
            "t.qasm:3: 'push' takes 1 operand, got 0\n"
            "t.qasm:4: 'frame' takes 0 operands, got 1");
}

// ---- Process prologues ------------------------------------------------------------

struct PrologueCase {
  const char* source;             // the program; its first block is looked at
  // Compared word for word from the block's start, after the placeholders below are replaced.
  std::vector<int32_t> prologue;  // words from the block's address
};

// Placeholders in the expected words.
constexpr int32_t kAddressOfG = -1000;     // the global g, first data word
// Both placeholders are negative values that no case uses as a real word, so they can be swapped
// out without ambiguity.
constexpr int32_t kAfterPrivData = -1001;  // private_data's operand: the address after its data

TEST(AsmPrologue, ProcessFunctionParamsAndPrivates) {
  // pub is the number of the first local after the record fields: energy where .local declares it,
  // otherwise the first private.
  const int32_t pub = kTemplateWords;
  // A function's prologue has an extra zero word after its type. A parameter that is a record
  // field or public local uses take_param_local with the local's number; a global or system
  // variable pushes its address and uses take_param. Privates with no values or only zero values
  // are reserved with skip_private and a count; otherwise private_data carries the values inline.
  const PrologueCase cases[] = {
      {"process main\nend\n", {qor::op_set_type, 1, qor::op_params, 0, qor::op_end_process}},
      {"process main type 9\nend\n", {qor::op_set_type, 9, qor::op_params, 0, qor::op_end_process}},
      {"function f\nend\nprocess main\nend\n",
       {qor::op_set_type, 1, 0, qor::op_params, 0, qor::op_end_process}},
      {"process p main (x, y, graphic)\nend\n",
       {qor::op_set_type, 1, qor::op_params, 3, qor::op_take_param_local, qor::f::x,
        qor::op_take_param_local, qor::f::y, qor::op_take_param_local, qor::f::graphic,
        qor::op_end_process}},
      {".global g\nfunction f (g, size)\n  return_value\nend\nprocess main\nend\n",
       {qor::op_set_type, 1, 0, qor::op_params, 2, qor::op_push, kAddressOfG, qor::op_take_param,
        qor::op_take_param_local, qor::f::size, qor::op_return_value, qor::op_end_process}},
      {".local energy\nprocess main (energy, restore_type)\nend\n",
       {qor::op_set_type, 1, qor::op_params, 2, qor::op_take_param_local, pub, qor::op_push,
        qor::w::restore_type, qor::op_take_param, qor::op_end_process}},
      {"process main\n  private a, b\n  private c\nend\n",
       {qor::op_set_type, 1, qor::op_params, 0, qor::op_skip_private, 3, qor::op_end_process}},
      {"process main (b)\n  private a, b = 0\nend\n",
       {qor::op_set_type, 1, qor::op_params, 1, qor::op_take_param_local, pub + 1,
        qor::op_skip_private, 2, qor::op_end_process}},
      {"process main\n  private a, b = -7, c\n  push_local b\nend\n",
       {qor::op_set_type, 1, qor::op_params, 0, qor::op_private_data, kAfterPrivData, 0, -7, 0,
        qor::op_push_local, pub + 1, qor::op_end_process}},
      {".global g\nprocess main\n  private p = g, q = 'c'\nend\n",
       {qor::op_set_type, 1, qor::op_params, 0, qor::op_private_data, kAfterPrivData, kAddressOfG,
        'c', qor::op_end_process}},
  };
  for (const PrologueCase& c : cases) {
    Built b = build(c.source);
    // Header word 2 is the template address and header word 6 its length, so their sum is where
    // the first block begins. The first block is checked, not necessarily main.
    const int32_t start = b.header(2) + b.header(6);  // the first block follows the template
    std::vector<int32_t> want = c.prologue;
    for (size_t i = 0; i < want.size(); i++) {
      if (want[i] == kAddressOfG) want[i] = kFirst;
      // Worked example: in the case private a, b = -7, c the placeholder is at index 5 and
      // push_local at index 9, so it becomes start + 9, the address just past the three data
      // words.
      if (want[i] == kAfterPrivData)  // the data runs up to the next instruction
        want[i] = start + int32_t(std::find_if(want.begin() + int64_t(i) + 1, want.end(),
                                               [](int32_t w) {
                                                 return w == qor::op_push_local ||
                                                        w == qor::op_end_process;
                                               }) -
                                  want.begin());
    }
    EXPECT_EQ(b.span(start, want.size()), want) << c.source;
  }
}

TEST(AsmPrologue, PrivatesAndHeaderCounts) {
  Built b = build(
      ".local speed, energy = 5\n"
      "process main\n"
      "  private a, b\n"
      "  push_local_address b\n"
      "end\n"
      "process other\n"
      "  private p, q, r = 1\n"
      "  push_local r\n"
      "end\n");
  // Two public locals come before the privates, so the privates start at kTemplateWords + 2.
  const int32_t pub = kTemplateWords + 2;
  // Header word 6, the template length, covers the record fields and both public locals.
  EXPECT_EQ(b.header(6), pub);
  // Header word 5 is 3, the private count of other, not 5, the sum for both processes.
  EXPECT_EQ(b.header(5), 3);
  // main's skip_private 2 takes main + 4 and + 5, so push_local_address is at main + 6 and
  // addresses b as pub + 1.
  EXPECT_EQ(b.at(b.main() + 6), qor::op_push_local_address);
  EXPECT_EQ(b.at(b.main() + 7), pub + 1);
  // The second process: set_type, params, private_data over three words, push_local r.
  int32_t other = b.main() + 9;
  // other starts at main + 9, after main's end_process, and is given type 2 automatically. Its
  // private_data operand, other + 9, is where push_local follows the three inline values 0, 0 and
  // 1.
  EXPECT_EQ(b.span(other, 12),
            (std::vector<int32_t>{qor::op_set_type, 2, qor::op_params, 0, qor::op_private_data,
                                  other + 9, 0, 0, 1, qor::op_push_local, pub + 2,
                                  qor::op_end_process}));
  // Template: defaults plus the value of the public local.
  EXPECT_EQ(b.at(b.header(2) + kTemplateWords + 1), 5);
}

TEST(AsmPrologue, AutomaticTypesAvoidExplicitOnes) {
  Built b = build("process main\nend\nprocess a type 2\nend\nprocess b\nend\nfunction c\nend\n");
  int32_t at = b.main();
  std::vector<int32_t> types;
  for (int i = 0; i < 4; i++) {
    types.push_back(b.at(at + 1));
    // An empty process is set_type, type, params, 0, end_process, which is five words; a function
    // has a zero word after its type, so it takes six.
    at += b.at(at + 2) == 0 ? 6 : 5;  // a function has its zero word
  }
  // b skips type 2, which a declared, and the function c takes the next free type, 4.
  EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(AsmPrologue, MainProcessChoice) {
  struct Case {
    const char* source;
    int32_t offset;  // of the main address from the end of the template
  } cases[] = {
      {"process a\nend\nprocess main\nend\n", 5},
      {"process a\nend\nprocess game main\nend\nprocess main\nend\n", 5},
      {"function f main\nend\n", 0},
      {"start: nop\nmain: nop\n", 1},
      {"start: nop\nmain: nop\n.header 1 = start\n", 0},
  };
  // A process marked main wins over one named main, and a function may be the main block. Without
  // blocks, the main: label is used unless header word 1 is set explicitly. Offset 5 is one empty
  // five-word process placed before the main block; offset 1 is the nop at start.
  for (const Case& c : cases) {
    Built b = build(c.source);
    EXPECT_EQ(b.main(), b.header(2) + kTemplateWords + c.offset) << c.source;
  }
}

// ---- Layout and header ------------------------------------------------------------

TEST(AsmLayout, DataThenPoolThenTemplateThenCode) {
  Built b = build(
      ".global score = 10\n"
      ".array table 3 = 7, 8\n"
      ".string name 10 = \"abc\"\n"
      ".global last\n"
      "process main\n"
      "  push \"xy\"\n"
      "  push name\n"
      "end\n");
  // Declarations are laid out in source order from kFirst, each global, array and string taking
  // its own words.
  EXPECT_EQ(b.at(kFirst), 10);                     // score
  // An array given fewer values than its length has the rest zeroed.
  EXPECT_EQ(b.span(kFirst + 1, 3), (std::vector<int32_t>{7, 8, 0}));  // table
  // A string variable begins with a header word: the 0xDAD00000 pattern ORed with its character
  // limit, here 10.
  EXPECT_EQ(uint32_t(b.at(kFirst + 4)), 0xDAD0000Au);  // string header word
  // The name refers to the text after the header word, and that address is what push name yields.
  const int32_t name = kFirst + 5;
  EXPECT_EQ(uint32_t(b.at(name)), 0x00636261u);
  // Limit 10 gives room for 11 characters plus a terminator, which is 12 bytes or three words.
  EXPECT_EQ(b.span(name + 1, 2), (std::vector<int32_t>{0, 0}));  // 12 bytes of room
  const int32_t last = name + 3;
  EXPECT_EQ(b.at(last), 0);
  // The literal pool follows all declared data, then comes the template, then main.
  const int32_t pool = last + 1;
  EXPECT_EQ(uint32_t(b.at(pool)), 0x00007978u);
  EXPECT_EQ(b.header(2), pool + 1);
  EXPECT_EQ(b.header(1), pool + 1 + kTemplateWords);
  EXPECT_EQ(b.at(b.main() + 5), pool);
  EXPECT_EQ(b.at(b.main() + 7), name);
  // main's two pushes and its end_process occupy main + 4 through main + 8.
  const int32_t end = b.main() + 9;
  EXPECT_EQ(b.header(8), end);
  // Header word 9 is the data size in bytes, counted from word 9, where the data area begins.
  EXPECT_EQ(b.header(9), (end - 9) * 4);
  EXPECT_EQ(b.parts.data.size(), size_t(end - 9) * 4);
}

TEST(AsmLayout, StringVariableRoomAndHeaderWord) {
  struct Case {
    int limit;
    int words;  // room for limit + 1 characters and the terminator
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {254, 64}, {0xFFFFF, 262145}};
  // Room is limit + 2 bytes rounded up to whole words: limit 3 needs 5 bytes, which is two words,
  // and 0xFFFFF needs 1048578 bytes, which is 262145 words.
  for (const Case& c : cases) {
    Built b = build(".string s " + std::to_string(c.limit) + "\n.global after\nprocess main\n  push after\nend\n");
    EXPECT_EQ(uint32_t(b.at(kFirst)), 0xDAD00000u | uint32_t(c.limit));
    // after lands right past the header word and the room, which confirms the size of the room.
    EXPECT_EQ(b.at(b.main() + 5), kFirst + 1 + c.words) << "limit " << c.limit;
  }
  // A text of exactly limit + 1 characters fills its room, and the terminator takes the next word.
  Built full = build(".string s 3 = \"abcd\"\nprocess main\nend\n");
  EXPECT_EQ(uint32_t(full.at(kFirst + 1)), 0x64636261u);
  EXPECT_EQ(full.at(kFirst + 2), 0);
}

TEST(AsmLayout, TemplateDefaultsAndSettings) {
  Built b = build(
      ".local energy = 50, shield\n"
      ".template x = 160, graphic = 3, size = 200, shield = -1\n"
      "process main\nend\n");
  // The template is the record fields followed by the public locals. A .template entry overrides
  // the default of either kind, so shield's -1 replaces the 0 it would otherwise get.
  std::vector<int32_t> want(size_t(kTemplateWords + 2), 0);
  want[qor::f::status] = qor::st_alive;
  want[qor::f::size] = 200;
  want[qor::f::x] = 160;
  want[qor::f::graphic] = 3;
  want[size_t(kTemplateWords)] = 50;
  want[size_t(kTemplateWords + 1)] = -1;
  EXPECT_EQ(b.span(b.header(2), want.size()), want);
  // With no settings, the template has status 2, size 100 and box_x1 0.
  Built plain = build("process main\nend\n");
  EXPECT_EQ(plain.at(plain.header(2) + qor::f::status), 2);
  EXPECT_EQ(plain.at(plain.header(2) + qor::f::size), 100);
  EXPECT_EQ(plain.at(plain.header(2) + qor::f::box_x1), 0);
}

TEST(AsmLayout, HeaderWordsAndSystemVariables) {
  // .options, .max_processes and .header write header words 0, 3 and the named word; the '=' may
  // be left out. .set writes the data-area word given by an address expression or a plain number.
  Built b = build(
      ".options 1\n"
      ".max_processes 64\n"
      ".header 4 = 0x1234\n"
      ".header 7 -3\n"
      ".set restore_type = 1\n"
      ".set mouse + 1 = 100\n"
      ".set 1561 = 'q'\n"
      "process main\nend\n");
  EXPECT_EQ(b.header(0), 1);
  EXPECT_EQ(b.header(3), 64);
  EXPECT_EQ(b.header(4), 0x1234);
  EXPECT_EQ(b.header(7), -3);
  EXPECT_EQ(b.header(5), 0);
  EXPECT_EQ(b.header(6), kTemplateWords);
  EXPECT_EQ(b.at(qor::w::restore_type), 1);
  EXPECT_EQ(b.at(qor::w::mouse + 1), 100);
  EXPECT_EQ(b.at(1561), 'q');
  // Setting mouse + 1 leaves mouse itself at zero.
  EXPECT_EQ(b.at(qor::w::mouse), 0);
  Built plain = build("process main\nend\n");
  // The header words the assembler does not compute default to zero.
  for (int i : {0, 3, 4, 5, 7}) EXPECT_EQ(plain.header(i), 0) << "header " << i;
}

TEST(AsmLayout, HeaderOverridesDoNotMoveTheData) {
  Built b = build(".header 8 = 5000\n.header 9 = 99999\n.header 2 = 7\nprocess main\nend\n");
  EXPECT_EQ(b.header(8), 5000);
  EXPECT_EQ(b.header(9), 99999);
  EXPECT_EQ(b.header(2), 7);
  // Overriding the layout words of the header only changes what is written there; main is still
  // placed right after the template.
  EXPECT_EQ(b.main(), kFirst + kTemplateWords);
}

TEST(AsmLayout, StubAndFormats) {
  struct Case {
    const char* directive;
    uint8_t format;
    size_t stub;
  } cases[] = {{"", 0x6A, 602}, {".format 0x6A", 0x6A, 602}, {".format 0x90", 0x90, 11984}};
  // Each format has its own stub size, and 0x6A is used when no .format is given.
  for (const Case& c : cases) {
    Result r = assemble(std::string(c.directive) + "\nprocess main\nend\n");
    ASSERT_TRUE(r.ok) << r.error;
    // The image must hold the stub, the 40-byte header of ten words and at least one byte of the
    // stream, so that the reads below stay in bounds.
    ASSERT_GT(r.image.size(), c.stub + 40);
    // Byte 2 of the image holds the format byte.
    EXPECT_EQ(r.image[2], c.format);
    EXPECT_EQ(r.image[0], 0);
    // The header sits right after the stub, the zlib stream right after it.
    EXPECT_EQ(qor::image::get_u32le(r.image.data() + c.stub + 4), uint32_t(kFirst + kTemplateWords));
    // 0x78 is the first byte of a zlib stream header.
    EXPECT_EQ(r.image[c.stub + 40], 0x78);
  }
  // .stub writes hex bytes at a byte offset of the image. Those bytes win over the format byte the
  // assembler writes itself, so they can overwrite even the format.
  Result patched = assemble(".stub 10 cafe\n.stub 2 73\nprocess main\nend\n");
  ASSERT_TRUE(patched.ok) << patched.error;
  EXPECT_EQ(patched.image[10], 0xCA);
  EXPECT_EQ(patched.image[11], 0xFE);
  EXPECT_EQ(patched.image[2], 0x73);  // a deliberately unloadable image
}

TEST(AsmLayout, DeterministicAndCompressionLevel) {
  const std::string src = ".array big 2000 = 1, 2, 3\nprocess main\n  frame\nend\n";
  Result a = assemble(src), b = assemble(src);
  ASSERT_TRUE(a.ok && b.ok);
  // Assembling the same source twice yields identical bytes.
  EXPECT_EQ(a.image, b.image);
  Result stored = assemble(".compression 0\n" + src);
  ASSERT_TRUE(stored.ok) << stored.error;
  // With compression level 0, the mostly zero 2000-word array is not shrunk, so this image comes
  // out larger.
  EXPECT_GT(stored.image.size(), a.image.size());
  ImageParts pa, ps;
  std::string err;
  ASSERT_TRUE(decode_image(a.image, &pa, &err) && decode_image(stored.image, &ps, &err));
  // The level changes only the stream; the decoded data is the same either way.
  EXPECT_EQ(pa.data, ps.data);
  // The default stream is exactly what compress_data gives at kDefaultCompression, so it can be
  // reproduced outside the assembler.
  EXPECT_EQ(pa.zstream, compress_data(pa.data, kDefaultCompression));
}

TEST(AsmLayout, DataLengthAndTail) {
  Built b = build(".data_length 6\n.tail 0102\nprocess main\nend\n");
  // .data_length fixes the data size at 6 bytes, and header word 9 follows it; the .tail bytes are
  // kept apart from the data.
  EXPECT_EQ(b.parts.data.size(), 6u);
  EXPECT_EQ(b.header(9), 6);
  EXPECT_EQ(b.parts.tail, (std::vector<uint8_t>{1, 2}));
}

TEST(AsmLayout, RawLayoutPlacesEverythingInSourceOrder) {
  Built b = build(
      ".raw\n"
      ".header 2 = tmpl\n"
      "main: push \"s\"\n"
      ".global g = 5\n"
      "tmpl: .zero 39\n"
      "  push g\n");
  // In the raw layout nothing is reordered. main's push comes first, g follows at kFirst + 2, and
  // the hand-made template tmpl sits at kFirst + 3. Its 39 zero words end just before push g at
  // kFirst + 42.
  EXPECT_EQ(b.main(), kFirst);
  EXPECT_EQ(b.at(kFirst + 2), 5);
  EXPECT_EQ(b.header(2), kFirst + 3);
  // The operand of push g, at kFirst + 43, is g's address.
  EXPECT_EQ(b.at(kFirst + 3 + 39 + 1), kFirst + 2);
  // The literal's address, kFirst + 44, lies past every word written in the source.
  EXPECT_EQ(b.at(kFirst + 1), kFirst + 3 + 39 + 2);  // the pool comes last
  EXPECT_EQ(b.at(kFirst + 3 + 39 + 2), 's');
}

TEST(AsmSource, CommentsBlankLinesAndLineEndings) {
  Built b = build(
      "; a comment\r\n"
      "\r\n"
      "process main ; trailing comment\r\n"
      "  push ';'   ; the character, then a comment\r\n"
      "  push \"a;b\" ; a string with a semicolon\r\n"
      "end");
  // A ';' inside a character or string literal is data; outside quotes it starts a comment. Lines
  // may end in CRLF, and the last line needs no newline.
  EXPECT_EQ(b.at(b.main() + 5), ';');
  // The pushed string's address is followed to its packed bytes: a, ;, b and a zero high byte.
  EXPECT_EQ(uint32_t(b.at(b.at(b.main() + 7))), 0x00623B61u);
}

TEST(AsmSelfContained, TrailerAfterImageAndData) {
  const std::vector<uint8_t> runtime = {'E', 'L', 'F', 1, 2};
  const std::vector<uint8_t> image = {9, 8, 7};
  const std::vector<uint8_t> data = {0xAA, 0xBB};
  // The output is the runtime bytes, then the image, then the data, then a ten-byte trailer.
  std::vector<uint8_t> out = make_self_contained(runtime, image, data);
  ASSERT_EQ(out.size(), 5u + 3 + 2 + 10);
  EXPECT_TRUE(std::equal(runtime.begin(), runtime.end(), out.begin()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin() + 5));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 8));
  const uint8_t* t = out.data() + out.size() - 10;
  // The trailer holds the image length and the data length as little-endian 32-bit words, followed
  // by the bytes Q and Z.
  EXPECT_EQ(qor::image::get_u32le(t), 3u);
  EXPECT_EQ(qor::image::get_u32le(t + 4), 2u);
  EXPECT_EQ(t[8], 'Q');
  EXPECT_EQ(t[9], 'Z');
  std::vector<uint8_t> bare = make_self_contained(runtime, image, {});
  // With no data, the trailer's data length is 0 and nothing sits between the image and the
  // trailer.
  EXPECT_EQ(qor::image::get_u32le(bare.data() + bare.size() - 6), 0u);
  EXPECT_EQ(bare.size(), 5u + 3 + 10);
}

}  // namespace
}  // namespace qorasm
