// The disassembler: program image to source that assembles back to the same
// bytes.
//
// The listing uses the .raw layout (every word in place, from word 1597 up)
// and pins whatever our assembler would not produce by itself: header words,
// stub bytes, the inflated length, the compression and bytes after the stream.
// Code is found by following control flow from the main process and from
// every target of call_process, clone and the jumps; other words are data.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <vector>

#include "names.h"
#include "qorasm.h"
#include "core/builtin_names.h"
#include "core/data_area.h"
#include "core/image_format.h"
#include "core/opcodes.h"

namespace qorasm {

namespace {

// Lowest word address the listing covers; nonzero words below it are printed as .set lines in the
// header.
constexpr int64_t kFirstWord = qor::w::first_global;

// Small values print in decimal, others as eight hex digits of their 32-bit pattern: 70000 gives
// "0x00011170" and -70000 gives "0xFFFEEE90", while -1 stays "-1".
std::string number(int64_t v) {
  char buf[32];
  if (v >= -65536 && v <= 65535) std::snprintf(buf, sizeof buf, "%" PRId64, v);
  else std::snprintf(buf, sizeof buf, "0x%08" PRIX32, uint32_t(v));
  return buf;
}

// Two lowercase hex digits per byte, high nibble first: the byte 0xA5 gives "a5".
std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Opcodes whose first operand is a code address; trace follows it and operand prints it as a
// label.
bool is_code_ref(int op) {
  switch (op) {
    case qor::op_jump:
    case qor::op_jump_false:
    case qor::op_case_equal:
    case qor::op_case_range:
    case qor::op_call_process:
    case qor::op_clone:
    case qor::op_private_data:
      return true;
    default:
      return false;
  }
}

// Opcodes whose operand is an offset in the local record, printed by field name when it is below
// kRecordFieldCount.
bool is_local_offset_operand(int op) {
  return op == qor::op_push_local || op == qor::op_push_local_address ||
         op == qor::op_take_param_local;
}

// Turns decoded image parts into listing text: trace marks instruction starts and names labels,
// then run walks every word from kFirstWord to end_ and prints each one as an instruction or as
// data. The header is printed after tracing so header words 1 and 2 can use label names.
class Disassembler {
 public:
  Disassembler(const ImageParts& parts, bool addresses)
      : p_(parts), words_(data_words(parts)), addresses_(addresses) {
    // end_ is one past the last data word but never below kFirstWord, so an image with few data
    // words still yields a well-formed, empty listing.
    inflated_end_ = qor::image::kFirstInflatedWord + int64_t(words_.size());
    end_ = std::max(kFirstWord, inflated_end_);
    size_t span = size_t(end_ - kFirstWord + 1);
    // One flag per listed word plus one for end_ itself.
    start_.assign(span, false);
  }

  std::string run();

 private:
  // Reads the inflated data word at address a; addresses outside the data read as 0, so operands
  // past the end never index out of range.
  uint32_t word(int64_t a) const {
    int64_t i = a - qor::image::kFirstInflatedWord;
    return i >= 0 && i < int64_t(words_.size()) ? uint32_t(words_[size_t(i)]) : 0;
  }
  bool in_listing(int64_t a) const { return a >= kFirstWord && a < end_; }
  // Unlike in_listing, end_ itself may carry a label, which is printed after the last word.
  bool labelable(int64_t a) const { return a >= kFirstWord && a <= end_; }
  bool is_start(int64_t a) const { return in_listing(a) && start_[size_t(a - kFirstWord)]; }
  void name(int64_t a, const std::string& n) {
    // The first name given to an address wins: main and template are named before any jump target,
    // so those names are kept.
    if (labelable(a) && !labels_.count(a)) labels_[a] = n;
  }
  // private_data is taken as two words whatever the opcode table says.
  static int length(int op) { return op == qor::op_private_data ? 2 : qor::kOpcodeInfo[op].words; }

  void trace();
  std::string operand(int op, int index, uint32_t v, bool in_word) const;
  std::string string_hint(uint32_t v) const;
  void emit_header(std::string& o);
  void emit_instruction(std::string& o, int64_t a);
  int64_t emit_data(std::string& o, int64_t a);
  void put(std::string& o, int64_t a, const std::string& line) const;

  const ImageParts& p_;
  std::vector<int32_t> words_;
  int64_t inflated_end_ = 0, end_ = 0;
  std::vector<bool> start_;
  std::map<int64_t, std::string> labels_;
  bool addresses_ = false;
};

// One listing line that places words from `a` on. With addresses, the
// word address ends the line as a comment (so the listing still
// assembles), before the comment the line already has.
void Disassembler::put(std::string& o, int64_t a, const std::string& line) const {
  if (!addresses_) {
    o += line + "\n";
    return;
  }
  // Our lines hold no ';' before their comment: operands are names and numbers.
  const size_t semi = line.find(" ; ");
  // When no " ; " is found, semi is npos and the whole line counts as code.
  std::string code = line.substr(0, semi);
  // Pads the code to column 40, with at least one space before the ';': at word 2000, "    push 5
  // ; \"hi\"" becomes the padded code, then "; 2000  \"hi\"".
  code.resize(std::max<size_t>(code.size() + 1, 40), ' ');
  o += code + "; " + std::to_string(a);
  if (semi != std::string::npos) o += "  " + line.substr(semi + 3);
  o += "\n";
}

// Depth-first worklist walk from the main process: from each address reached, it runs forward
// instruction by instruction, marking starts, until it meets a marked word, leaves the listing, or
// reaches an instruction after which control does not fall through.
void Disassembler::trace() {
  std::vector<int64_t> work;
  auto reach = [&](int64_t a) {
    if (in_listing(a) && !is_start(a)) work.push_back(a);
  };
  name(p_.header[1], "main");
  name(p_.header[2], "template");
  reach(p_.header[1]);
  while (!work.empty()) {
    int64_t a = work.back();
    work.pop_back();
    while (in_listing(a) && !is_start(a)) {
      int op = int(word(a) & 0xFF);
      int len = length(op);
      // An instruction whose operands would run past end_ is left unmarked, so its words are
      // listed as data.
      if (a + len > end_) break;
      start_[size_t(a - kFirstWord)] = true;
      if (is_code_ref(op)) {
        // The operand is read as signed, so a negative target falls outside the listing and is
        // neither named nor followed.
        int64_t k = int32_t(word(a + 1));
        // call_process targets are named "proc_N" and every other code reference "LN", where N is
        // the word address.
        name(k, op == qor::op_call_process ? "proc_" + std::to_string(k) : "L" + std::to_string(k));
        reach(k);
      }
      // Control does not fall through these opcodes, so the next word is code only if something
      // else refers to it.
      if (op == qor::op_jump || op == qor::op_private_data || op == qor::op_end_process ||
          op == qor::op_return_value)
        break;
      a += len;
    }
  }
}

// Gives a push operand a comment with the text it points to: byte i is read from word v + i/4, low
// byte first, for up to 64 bytes or until a zero byte. Words holding 'h','i',0 give ` ; "hi"`; a
// control character, a byte above 126 or running off the data gives no hint.
std::string Disassembler::string_hint(uint32_t v) const {
  if (int64_t(v) < kFirstWord || int64_t(v) >= inflated_end_) return "";
  std::string s;
  for (int64_t i = 0; i < 64; i++) {
    int64_t a = int64_t(v) + i / 4;
    if (a >= inflated_end_) return "";
    uint8_t c = uint8_t(word(a) >> (8 * (i % 4)));
    if (c == 0) break;
    if (c < 32 || c > 126) return "";
    // Quotes and backslashes are escaped so the comment reads like a string literal.
    if (c == '"' || c == '\\') s += '\\';
    s += char(c);
  }
  return s.empty() ? "" : " ; \"" + s + "\"";
}

// `in_word`: the operand goes into a .word line, where built-in names mean nothing.
std::string Disassembler::operand(int op, int index, uint32_t v, bool in_word) const {
  // An operand is shown by the first rule that fits: a label, a built-in name, a record field
  // name, a system variable name, otherwise a number.
  int64_t sv = int32_t(v);
  if (is_code_ref(op) && index == 0) {
    auto it = labels_.find(sv);
    if (it != labels_.end()) return it->second;
  }
  if ((op == qor::op_call_builtin || op == qor::op_call_builtin_drop) && v < qor::kBuiltinCount &&
      !in_word)
    return qor::fname[v];
  if (is_local_offset_operand(op) && v < uint32_t(qor::kRecordFieldCount))
    return qor::kRecordFieldNames[v];
  if (op == qor::op_push_global) {
    std::string n = system_variable_name(sv);
    if (!n.empty()) return n;
  }
  return number(sv);
}

void Disassembler::emit_instruction(std::string& o, int64_t a) {
  uint32_t w = word(a);
  int op = int(w & 0xFF);
  int len = length(op);
  const char* mnemonic = qor::kOpcodeInfo[op].name;
  // A word with bits above the opcode byte, or an opcode with no mnemonic, cannot be written as a
  // mnemonic without losing bytes.
  const bool odd = w > 0xFF || !mnemonic;
  std::string ops;
  // The operand count comes from the opcode's length even for odd encodings, so the operand words
  // follow on the same .word line.
  for (int i = 1; i < len; i++) ops += (i > 1 ? ", " : "") + operand(op, i - 1, word(a + i), odd);
  if (odd) {
    // Odd encodings keep their exact opcode word.
    char buf[16];
    // The word 0x00000105 has a nonzero second byte, so it is printed as ".word 0x00000105"
    // followed by its operands and a comment naming the mnemonic of opcode 5.
    std::snprintf(buf, sizeof buf, "0x%08" PRIX32, w);
    std::string line = std::string("    .word ") + buf;
    if (!ops.empty()) line += ", " + ops;
    line += mnemonic ? std::string(" ; ") + mnemonic + " with opcode word " + buf
                     : " ; no-operation " + std::to_string(op);
    put(o, a, line);
    return;
  }
  std::string line = "    " + std::string(mnemonic);
  if (!ops.empty()) line += " " + ops;
  // Only push operands get a string hint.
  if (op == qor::op_push) line += string_hint(word(a + 1));
  put(o, a, line);
}

// Emits the data words from `a` up to the next instruction or label; returns
// the address after them.
int64_t Disassembler::emit_data(std::string& o, int64_t a) {
  // A data run ends at the next instruction start or label, so those always begin a line of their
  // own.
  int64_t stop = a + 1;
  while (stop < end_ && !is_start(stop) && !labels_.count(stop)) stop++;
  // The template spans header[6] words from header[2]; a negative count gives an empty span.
  const int64_t tmpl = p_.header[2], tmpl_end = tmpl + std::max<int64_t>(0, p_.header[6]);
  while (a < stop) {
    uint32_t v = word(a);
    // Template words are listed one per line, each with the record field or public local it fills.
    if (a >= tmpl && a < tmpl_end) {
      int64_t field = a - tmpl;
      put(o, a,
          "    .word " + number(int32_t(v)) + " ; " +
              (field < qor::kRecordFieldCount ? qor::kRecordFieldNames[field]
                                              : "public local " + std::to_string(field)));
      a++;
      continue;
    }
    int64_t zeros = 0;
    while (a + zeros < stop && word(a + zeros) == 0 && !(a + zeros >= tmpl && a + zeros < tmpl_end))
      zeros++;
    // Eight or more zero words become one .zero line; shorter runs are printed as ordinary .word
    // values.
    if (zeros >= 8) {
      put(o, a, "    .zero " + std::to_string(zeros));
      a += zeros;
      continue;
    }
    // Up to eight words, ending before the template or a long run of zeros.
    int64_t n = 0;
    std::string line = "    .word ";
    std::string text;
    bool printable = true;
    // String header words stand on a line of their own.
    auto string_header = [](uint32_t x) { return (x >> 20) == uint32_t(qor::kStringHeaderTag); };
    // A line holds at most eight words and ends before a template word or a run of eight zeros; a
    // string header word gets a line of its own.
    while (a + n < stop && n < 8 && !(a + n >= tmpl && a + n < tmpl_end)) {
      if (n > 0 && (string_header(word(a + n)) || string_header(v))) break;
      if (n > 0) {
        int64_t z = 0;
        while (a + n + z < stop && word(a + n + z) == 0 && z < 8) z++;
        if (z >= 8) break;
      }
      uint32_t x = word(a + n);
      line += (n ? ", " : "") + number(int32_t(x));
      for (int k = 0; k < 4; k++) {
        uint8_t c = uint8_t(x >> (8 * k));
        // A zero byte adds "\0" only when the text does not already end with it: the bytes
        // 'a',0,0,'b' give the text "a\0b".
        if (c == 0 && !(text.size() >= 2 && text.compare(text.size() - 2, 2, "\\0") == 0))
          text += "\\0";  // a run of zero bytes shows as one
        else if (c == 0) continue;
        else if (c >= 32 && c <= 126) text += char(c);
        else printable = false;
      }
      n++;
    }
    // A lone string header word is annotated with its low 20 bits as the limit.
    if (n == 1 && string_header(v))
      line += " ; string header, limit " + std::to_string(v & 0xFFFFF);
    else if (printable && text.find_first_not_of("\\0") != std::string::npos)
      line += " ; \"" + text + "\"";
    put(o, a, line);
    a += n;
  }
  return stop;
}

void Disassembler::emit_header(std::string& o) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "; Program image: format 0x%02X, %zu bytes of data, words %" PRId64
                "..%" PRId64 " listed.\n",
                p_.format, p_.data.size(), kFirstWord, end_ - 1);
  o += buf;
  o += ".raw\n";
  std::snprintf(buf, sizeof buf, ".format 0x%02X\n", p_.format);
  o += buf;
  static const char* const kHeaderNames[10] = {
      "options", "main process", "template", "max_processes", "not used by the runtime",
      "private locals", "public locals", "not used by the runtime", "data_end",
      "inflated bytes"};
  // Header words 0 to 7 are always written; words 8 and 9 only when they differ from the values
  // the listing itself implies.
  for (int i = 0; i < 8; i++) {
    int64_t v = p_.header[i];
    auto it = labels_.find(v);
    std::string value = (i == 1 || i == 2) && it != labels_.end() ? it->second : number(v);
    o += ".header " + std::to_string(i) + " = " + value + " ; " + kHeaderNames[i] + "\n";
  }
  if (p_.header[8] != end_) o += ".header 8 = " + number(p_.header[8]) + " ; data_end\n";
  if (int64_t(p_.header[9]) != int64_t(p_.data.size()))
    o += ".header 9 = " + number(p_.header[9]) + " ; inflated bytes\n";
  // The data length is pinned only when the data is not exactly the listed words' bytes, for
  // example when its size is not a multiple of four.
  if (int64_t(p_.data.size()) != (end_ - qor::image::kFirstInflatedWord) * 4)
    o += ".data_length " + std::to_string(p_.data.size()) + "\n";

  // Stub bytes that differ from ours, in 32-byte rows.
  std::vector<uint8_t> ours = default_stub(p_.format);
  // The stub is compared in 32-byte rows, and only rows that differ from default_stub are listed.
  for (size_t at = 0; at < p_.stub.size(); at += 32) {
    size_t n = std::min<size_t>(32, p_.stub.size() - at);
    if (!std::equal(p_.stub.begin() + at, p_.stub.begin() + at + n, ours.begin() + at))
      o += ".stub " + std::to_string(at) + " " + hex(p_.stub.data() + at, n) + "\n";
  }

  // The compressed bytes: a level of ours that reproduces them, or the bytes.
  int level = -1;
  // The default level is tried first so the common case needs no directive; the first level whose
  // output equals the stored stream is recorded.
  for (int l : {kDefaultCompression, 6, 1, 2, 3, 4, 5, 7, 8, 0}) {
    if (compress_data(p_.data, l) == p_.zstream) {
      level = l;
      break;
    }
  }
  if (level < 0) {
    o += "; The compressed stream is not one this assembler writes: it is kept as it is.\n";
    for (size_t at = 0; at < p_.zstream.size(); at += 32)
      o += ".zstream " + hex(p_.zstream.data() + at, std::min<size_t>(32, p_.zstream.size() - at)) +
           "\n";
  } else if (level != kDefaultCompression) {
    o += ".compression " + std::to_string(level) + "\n";
  }
  // Bytes after the zlib stream are pinned so reassembly appends them again.
  for (size_t at = 0; at < p_.tail.size(); at += 32)
    o += ".tail " + hex(p_.tail.data() + at, std::min<size_t>(32, p_.tail.size() - at)) + "\n";

  // System variables with an initial value.
  for (int64_t a = qor::image::kFirstInflatedWord; a < std::min(kFirstWord, inflated_end_); a++) {
    uint32_t v = word(a);
    if (v == 0) continue;
    std::string n = system_variable_name(a);
    o += ".set " + (n.empty() ? std::to_string(a) : n) + " = " + number(int32_t(v)) + "\n";
  }
}

std::string Disassembler::run() {
  trace();
  std::string o;
  emit_header(o);
  o += "\n";
  int64_t a = kFirstWord;
  // The loop runs to end_ inclusive so a label at end_ is still printed.
  while (a <= end_) {
    auto it = labels_.find(a);
    if (it != labels_.end()) o += it->second + ":\n";
    if (a == end_) break;
    if (is_start(a)) {
      int len = length(int(word(a) & 0xFF));
      // An instruction is printed as such only if it fits and none of its operand words is itself
      // a start or a label; otherwise its words go out as data, so every label keeps its own line.
      bool clear = a + len <= end_;
      for (int i = 1; i < len && clear; i++)
        clear = !is_start(a + i) && !labels_.count(a + i);
      if (clear) {
        emit_instruction(o, a);
        a += len;
        continue;
      }
    }
    a = emit_data(o, a);
  }
  return o;
}

}  // namespace

bool disassemble(const std::vector<uint8_t>& image, std::string* out, std::string* error,
                 bool addresses) {
  ImageParts parts;
  // A malformed image fails here with decode_image's message and no listing.
  if (!decode_image(image, &parts, error)) return false;
  Disassembler d(parts, addresses);
  *out = d.run();
  return true;
}

namespace {
// kVaries prints as "?".
std::string stack_count(int n) { return n == qor::kVaries ? "?" : std::to_string(n); }
}  // namespace

std::string opcode_reference() {
  std::string text = "code  mnemonic                 words  stack   meaning\n";
  char line[160];
  for (int op = 0; op < qor::kNamedOpcodes; op++) {
    const qor::OpcodeInfo& o = qor::kOpcodeInfo[size_t(op)];
    std::string stack = stack_count(o.pops) + " -> " + stack_count(o.pushes);
    std::snprintf(line, sizeof line, "%4d  %-24s %5d  %-6s  %s\n", op, o.name, o.words, stack.c_str(),
                  o.meaning);
    text += line;
  }
  // One table entry stands for every unnamed opcode from kNamedOpcodes to 255, and it is printed
  // as a single line.
  const qor::OpcodeInfo& rest = qor::kOpcodeInfo[qor::kNamedOpcodes];
  std::snprintf(line, sizeof line, "%d..255  (.word) %18d  %d -> %d  %s\n", qor::kNamedOpcodes,
                rest.words, rest.pops, rest.pushes, rest.meaning);
  text += line;
  return text;
}

}  // namespace qorasm
