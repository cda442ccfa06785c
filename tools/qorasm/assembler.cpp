// The assembler: source text to program image.
//
// Three phases. Parsing turns every line into items (runs of words that may
// still hold unresolved expressions) and declares names. Finishing builds
// what depends on the whole file: process prologues, the template, types,
// the main process. Layout then gives every item its address, and emission
// evaluates the expressions and writes the image.
//
// Layout of the words from 1597 up (the automatic layout):
//   data items (.global .array .string) | pooled string constants |
//   template (public_length words) | code items in source order
// With .raw every item is placed in source order, followed by the pool.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "names.h"
#include "qorasm.h"
#include "reference.h"
#include "core/builtin_names.h"
#include "core/data_area.h"
#include "core/image_format.h"
#include "core/opcodes.h"
#include "source.h"

namespace qorasm {

namespace {

// Word index at which both layouts start placing items; layout() starts its address counter here,
// so every label, global and process address is at least this value.
constexpr int64_t kFirstWord = qor::w::first_global;
constexpr int kFieldCount = qor::kRecordFieldCount;
// Most words the inflated data may hold: the byte limit divided by four bytes per word. It bounds
// .array lengths, .zero counts and, in layout(), the whole program.
constexpr int64_t kMaxWords = int64_t(kMaxInflatedBytes / 4);

// ---- Expressions -------------------------------------------------------------

struct Term {
  // Terms are only ever summed with their signs. kString carries a pool index and resolves to that
  // pooled constant's address. kTypeOf resolves to a block's type number, which finish() assigns.
  enum Kind { kNum, kName, kString, kTypeOf } kind = kNum;
  int sign = 1;
  int64_t num = 0;     // kNum; pool index for kString
  std::string name;    // kName, kTypeOf
};

// An expression is a signed sum of terms. For example, "x - 4 + @loop" has three terms with signs
// +1, -1 and +1. It is kept unevaluated so that names defined further down the file can still be
// resolved.
struct Expr {
  std::vector<Term> terms;
  int line = 0;
  // Set from current_ when parsed; -1 means outside any block, so only names of the whole file
  // resolve.
  int scope = -1;  // process block whose privates and @labels are visible
  // Set only by parse_instruction; eval_word uses it to turn an undefined single name into the
  // unknown built-in message with a suggestion.
  bool builtin = false;  // operand of call_builtin: an unknown name is an unknown built-in
};

// Finds the nearest built-in name for the message. best_d starts at 4 and only a strictly smaller
// distance replaces the best, so only names within distance 3 are suggested, and the first of
// equally close names wins.
std::string unknown_builtin(const std::string& name) {
  std::string best;
  int best_d = 4;
  for (int i = 0; i < qor::kBuiltinCount; i++) {
    int d = edit_distance(name, qor::fname[i]);
    if (d < best_d) best_d = d, best = qor::fname[i];
  }
  return "unknown built-in '" + name + "'" +
         (best.empty() ? "" : " (did you mean '" + best + "'?)");
}

// How an evaluation ended. kNotConstant: the value is an address, known
// only after layout.
enum class Eval { kOk, kNotConstant, kError };

// ---- Items -------------------------------------------------------------------

struct Cell {
  // kValue is a fixed word. kExpr is evaluated only at emission, after layout. kSelfPlus adds the
  // cell's own address to value at emission; the private_data skip offset uses it.
  enum Kind { kValue, kExpr, kSelfPlus } kind = kValue;
  int64_t value = 0;  // kValue; for kSelfPlus the cell's own address is added
  Expr expr;
};

// A run of words placed at one address. A label-only item has size zero, so its symbol gets the
// address of the next item in the layout order.
struct Item {
  int line = 0;
  std::string label;         // defines this symbol at the item's address
  std::vector<Cell> cells;
  // Trailing zero words are counted, not stored as cells; emit() leaves them at the zero the word
  // buffer starts with.
  int64_t zeros = 0;         // zero words after the cells
  // Index of the block whose prologue cells build_prologue appends to this item; -1 for all other
  // items.
  int prologue_of = -1;      // block whose prologue fills this item
  int64_t address = 0;
  int64_t size() const { return int64_t(cells.size()) + zeros; }
};

// One table holds all names: predefined record fields and system variables, .equ names, labels,
// globals, processes and local labels. Local labels are keyed "@name#block" so that blocks can
// reuse them.
struct Symbol {
  enum Kind { kField, kLocal, kSysVar, kEqu, kLabel, kGlobal, kProcess } kind = kLabel;
  // kField and kLocal: word offset in a record. kSysVar: word index. Labels, globals and
  // processes: address, written by layout(), which also sets placed.
  int64_t value = 0;  // offset or word index; addresses once placed
  bool placed = false;
  int line = 0;       // 0 for names known before the source
  int block = -1;     // kProcess
  Expr equ;
  // Set while this .equ's expression is being evaluated; meeting it set again means the definition
  // refers back to itself.
  bool busy = false;  // cycle check while evaluating an .equ
};

struct Private {
  std::string name;
  std::optional<Expr> init;
  int line = 0;
};

// One process or function as parsed. type is filled in finish(): from type_expr if given, else
// with the next unused number.
struct Block {
  std::string name;
  bool is_function = false;
  bool marked_main = false;
  std::optional<Expr> type_expr;
  int64_t type = 0;
  std::vector<std::pair<std::string, int>> params;  // name, line
  std::vector<Private> privates;
  int line = 0;
  bool code_started = false;
  bool closed = false;
};

// A header word override; evaluated in emit() after layout, so it may name an address.
struct HeaderSetting {
  Expr value;
  int line = 0;
};

struct TemplateSetting {
  std::string name;
  Expr value;
  int line = 0;
};

// A .set: both the word index and the value are expressions evaluated at emission.
struct WordSetting {
  Expr word, value;
  int line = 0;
};

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// Opcode with this (lower-case) mnemonic, or -1.
int opcode_of(const std::string& mnemonic) {
  for (int op = 0; op < 256; op++)
    if (qor::kOpcodeInfo[op].name && mnemonic == qor::kOpcodeInfo[op].name) return op;
  return -1;
}

// Used only to suggest the nearest directive when one is unknown.
const std::vector<std::string>& directive_names() {
  static const std::vector<std::string> names = {
      ".format", ".options", ".max_processes", ".header", ".set", ".global", ".array",
      ".string", ".word", ".zero", ".equ", ".local", ".template", ".raw", ".data_length",
      ".compression", ".stub", ".zstream", ".tail"};
  return names;
}

class Assembler {
 public:
  explicit Assembler(std::string filename) : file_(std::move(filename)) { predefine(); }

  Result run(const std::string& source);

 private:
  // ---- errors
  void error(int line, const std::string& msg) {
    // An empty message means the cause was already reported, for example a use of a name from a
    // failed line.
    if (msg.empty()) return;  // follows from an error already reported
    // After kMaxErrors messages, further errors are only counted; run() reports that count at the
    // end.
    if (errors_.size() >= kMaxErrors) {
      errors_left_out_++;
      return;
    }
    errors_.push_back(Error{line, file_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + msg});
  }
  // Names written on lines that failed: what was not declared there is
  // not reported again as undefined wherever it is used.
  void remember_failed_line() {
    for (const Token& t : lx_.tokens)
      if (t.kind == Token::kIdent) failed_names_.insert(t.text);
  }
  bool follows_from_failed_line(const std::string& name) const {
    return failed_names_.count(name) != 0;
  }
  // A call of a built-in this version cannot run assembles, but the game
  // would stop (or silently do nothing) only when it gets there.
  void warn_builtin(int line, int64_t operand) {
    // Operands outside the table are ignored, and no warnings are added once 50 have been
    // collected.
    const int n = int(operand & 0xFF);  // the dispatcher reads the low 8 bits
    if (n >= qor::kBuiltinCount || warnings_.size() >= 50) return;
    const std::string which = std::string("the built-in ") + qor::fname[n] + " (" + std::to_string(n) + ")";
    std::string why;
    switch (builtin_support(n)) {
      case BuiltinSupport::kImplemented: return;
      case BuiltinSupport::kMissing:
        why = which + " is not available in this version of Qorlune: the game stops when it calls it";
        break;
      case BuiltinSupport::kNameOnly:
        why = which + " has no implementation: the call does nothing and leaves its arguments on the stack";
        break;
    }
    warnings_.push_back(file_ + ":" + std::to_string(line) + ": warning: " + why);
  }

  // ---- parsing
  void predefine();
  void parse_line(const std::string& text, int line);
  void parse_statement(const std::string& text, int line);
  bool parse_expr(Expr* out);
  bool parse_values(std::vector<Cell>* out);
  bool parse_atom(Term* t);
  bool expect(const char* punct, const char* what);
  // pos_ indexes lx_.tokens; every parse helper advances it.
  bool at_end() const { return pos_ >= lx_.tokens.size(); }
  const Token* peek() const { return at_end() ? nullptr : &lx_.tokens[pos_]; }
  bool peek_punct(const char* p) const {
    const Token* t = peek();
    return t && t->kind == Token::kPunct && t->text == p;
  }
  bool take_punct(const char* p) {
    if (!peek_punct(p)) return false;
    pos_++;
    return true;
  }
  bool take_ident(std::string* name, const char* what);
  bool expect_end();
  std::string rest_of_line() const;
  int pool_string(const std::string& text);

  bool declare(const std::string& name, Symbol::Kind kind, int line);
  void define_label(const std::string& name, int line);
  Item& add_item(bool data);
  void mark_code();
  void parse_directive(const std::string& name);
  void parse_instruction(int opcode, const std::string& mnemonic);
  void parse_block_start(bool is_function);
  void parse_private();
  void parse_end();
  void parse_name_list(Symbol::Kind kind);
  bool const_value(const Expr& e, int64_t* out, const char* what);

  // ---- evaluation
  Eval eval(const Expr& e, bool full, int64_t* out, std::string* err);
  Eval eval_name(const std::string& name, int scope, bool full, int64_t* out, std::string* err);
  bool eval_word(const Expr& e, int64_t* out);

  // ---- finishing, layout, emission
  void finish();
  void build_prologue(int b);
  bool layout();
  std::vector<uint8_t> emit();

  struct Error {
    int line;  // 0: about the whole file
    std::string text;
  };
  static constexpr size_t kMaxErrors = 100;

  std::string file_;
  std::vector<Error> errors_;
  size_t errors_left_out_ = 0;
  std::set<std::string> failed_names_;
  // Lets parse_end stay quiet about a stray 'end' when a failed line, maybe the block's own
  // opening line, came before it.
  bool failed_since_end_ = false;  // a line failed after the last 'end' (a block's line, maybe)
  std::vector<std::string> warnings_;

  // per-line parser state
  LexedLine lx_;
  // Raw text after the directive word, set only for .stub, .zstream and .tail, which parse it
  // themselves instead of using tokens.
  std::string raw_operand_;  // text after a directive that reads hexadecimal bytes
  size_t pos_ = 0;
  int line_ = 0;

  std::unordered_map<std::string, Symbol> symbols_;
  // In .raw mode add_item puts data items in code_items_ too, so that all items keep source order.
  std::vector<Item> data_items_, code_items_, pool_items_;
  Item template_item_;
  std::vector<std::string> pool_;
  std::map<std::string, int> pool_index_;
  std::vector<Block> blocks_;
  // Index into blocks_ of the block being parsed, or -1 between blocks; parse_expr copies it into
  // each expression's scope.
  int current_ = -1;  // open block
  bool raw_ = false;
  // Set by every add_item; .raw is refused once it is true.
  bool placed_anything_ = false;

  // Parallel vectors indexed by public-local position: name, optional template value, declaring
  // line.
  std::vector<std::string> locals_;
  std::vector<std::optional<Expr>> local_inits_;
  std::vector<int> local_lines_;
  std::vector<TemplateSetting> template_settings_;
  std::vector<WordSetting> sets_;
  // Header words set by directives, indexed 0..9; emit() evaluates them last, so they override its
  // computed header values.
  std::optional<HeaderSetting> header_[10];
  uint8_t format_ = qor::image::kFormat6A;
  int format_line_ = 0;
  std::optional<int64_t> data_length_;
  int compression_ = kDefaultCompression;
  struct StubPatch {
    int64_t offset;
    std::vector<uint8_t> bytes;
    int line;
  };
  std::vector<StubPatch> stub_patches_;
  std::vector<uint8_t> zstream_, tail_;
  int zstream_line_ = 0;

  // Recomputed in finish() as fields plus public locals; private offsets in eval_name start at
  // this value.
  int64_t public_length_ = kFieldCount;
  int64_t max_privates_ = 0;
  int main_block_ = -1;
  // One past the last placed word, written by layout(); emit() sizes its buffer from it and writes
  // it to header word 8.
  int64_t data_end_ = kFirstWord;
};

// ---- Parsing -------------------------------------------------------------------

void Assembler::predefine() {
  for (int i = 0; i < kFieldCount; i++) {
    Symbol s;
    s.kind = Symbol::kField;
    s.value = i;
    symbols_[qor::kRecordFieldNames[i]] = s;
  }
  for (int i = 0; i < kSystemVariableCount; i++) {
    Symbol s;
    s.kind = Symbol::kSysVar;
    s.value = kSystemVariables[i].word;
    symbols_[kSystemVariables[i].name] = s;
  }
}

// Any existing entry, predefined or declared, makes the new name a duplicate. The text before '#'
// is printed, so a local label appears as written, without its block suffix.
bool Assembler::declare(const std::string& name, Symbol::Kind kind, int line) {
  auto it = symbols_.find(name);
  if (it != symbols_.end()) {
    const Symbol& s = it->second;
    std::string what = s.kind == Symbol::kField    ? "the name of a record field"
                       : s.kind == Symbol::kSysVar ? "the name of a system variable"
                                                   : "already defined on line " +
                                                         std::to_string(s.line);
    std::string noun = kind == Symbol::kLabel ? "duplicate label '" : "duplicate name '";
    error(line, noun + name.substr(0, name.find('#')) + "': it is " + what);
    return false;
  }
  Symbol s;
  s.kind = kind;
  s.line = line;
  symbols_[name] = s;
  return true;
}

// For example, "@loop" in block 2 becomes the key "@loop#2".
std::string local_label_key(const std::string& name, int block) {
  return name + "#" + std::to_string(block);
}

// A label is always a code item, so in the automatic layout it takes the address of the next code
// item, not of data.
void Assembler::define_label(const std::string& name, int line) {
  std::string key = name;
  if (name[0] == '@') {
    if (current_ < 0) {
      error(line, "local label '" + name + "' outside a process or function block");
      return;
    }
    key = local_label_key(name, current_);
  }
  // A duplicate still lets the line continue; only the label is dropped.
  if (!declare(key, Symbol::kLabel, line)) return;
  Item& it = add_item(false);
  it.label = key;
}

Item& Assembler::add_item(bool data) {
  placed_anything_ = true;
  // Returns a reference into the vector, which is valid only until the next add_item.
  std::vector<Item>& v = data && !raw_ ? data_items_ : code_items_;
  v.emplace_back();
  v.back().line = line_;
  return v.back();
}

void Assembler::mark_code() {
  if (current_ >= 0) blocks_[current_].code_started = true;
}

// Identical literals share one pool entry. For example, "hi" used twice gives index 0 both times,
// and so one pooled copy.
int Assembler::pool_string(const std::string& text) {
  auto it = pool_index_.find(text);
  if (it != pool_index_.end()) return it->second;
  int i = int(pool_.size());
  pool_.push_back(text);
  pool_index_[text] = i;
  return i;
}

bool Assembler::expect(const char* punct, const char* what) {
  if (take_punct(punct)) return true;
  const Token* t = peek();
  error(line_, std::string("expected ") + what +
                   (t ? " before '" + t->text + "'" : " at end of line"));
  return false;
}

bool Assembler::take_ident(std::string* name, const char* what) {
  const Token* t = peek();
  // Identifiers starting with '.' are directives, so they are refused as names.
  if (!t || t->kind != Token::kIdent || t->text[0] == '.') {
    error(line_, std::string("expected ") + what + (t ? ", found '" + t->text + "'" : ""));
    return false;
  }
  *name = t->text;
  pos_++;
  return true;
}

bool Assembler::expect_end() {
  if (at_end()) return true;
  error(line_, "unexpected '" + peek()->text + "' at end of statement");
  return false;
}

// Raw source text from the current token to the end of the line, with trailing whitespace
// stripped. Built-in calls use it for name lookup and error messages.
std::string Assembler::rest_of_line() const {
  if (at_end()) return "";
  std::string s = lx_.text.substr(peek()->offset);
  while (!s.empty() && std::isspace(uint8_t(s.back()))) s.pop_back();
  return s;
}

bool Assembler::parse_atom(Term* t) {
  // Leading unary signs fold into the term's sign: "- - 3" ends with sign +1.
  while (peek_punct("+") || peek_punct("-")) {
    if (peek()->text == "-") t->sign = -t->sign;
    pos_++;
  }
  const Token* tok = peek();
  if (!tok) {
    error(line_, "expected a value at end of line");
    return false;
  }
  pos_++;
  switch (tok->kind) {
    case Token::kNumber:
      t->kind = Term::kNum;
      t->num = tok->num;
      return true;
    case Token::kString:
      t->kind = Term::kString;
      t->num = pool_string(tok->text);
      return true;
    case Token::kIdent:
      if (tok->text[0] == '.') break;
      // "type" is only the type operator when '(' follows; otherwise it is an ordinary name.
      if (tok->text == "type" && take_punct("(")) {
        t->kind = Term::kTypeOf;
        return take_ident(&t->name, "a process name") && expect(")", "')'");
      }
      // Checked while parsing because a local label needs a block for its key.
      if (tok->text[0] == '@' && current_ < 0) {
        error(line_, "local label '" + tok->text + "' outside a process or function block");
        return false;
      }
      t->kind = Term::kName;
      t->name = tok->text;
      return true;
    case Token::kPunct:
      break;
  }
  error(line_, "expected a value, found '" + tok->text + "'");
  return false;
}

// Scope is taken at parse time, so private names and @labels resolve against the block open at
// this line, whenever the expression is evaluated.
bool Assembler::parse_expr(Expr* out) {
  out->line = line_;
  out->scope = current_;
  Term t;
  if (!parse_atom(&t)) return false;
  out->terms.push_back(t);
  // Only + and - join terms; there is no other operator or any grouping.
  while (peek_punct("+") || peek_punct("-")) {
    int sign = peek()->text == "-" ? -1 : 1;
    pos_++;
    Term u;
    if (!parse_atom(&u)) return false;
    u.sign *= sign;
    out->terms.push_back(u);
  }
  return true;
}

// value {, value}
bool Assembler::parse_values(std::vector<Cell>* out) {
  do {
    Expr e;
    if (!parse_expr(&e)) return false;
    out->push_back(Cell{Cell::kExpr, 0, std::move(e)});
  } while (take_punct(","));
  return true;
}

// Evaluates without addresses (full is false), so any label, global, process or string term makes
// it fail as not constant.
bool Assembler::const_value(const Expr& e, int64_t* out, const char* what) {
  std::string err;
  Eval r = eval(e, false, out, &err);
  if (r == Eval::kOk) return true;
  if (r == Eval::kNotConstant) err = std::string(what) + " must be a constant: " + err;
  error(e.line, err);
  return false;
}

void Assembler::parse_line(const std::string& text, int line) {
  // Counts dropped errors too, so a failed line is still detected after the error cap is reached.
  const size_t errors_before = errors_.size() + errors_left_out_;
  parse_statement(text, line);
  if (errors_.size() + errors_left_out_ != errors_before) {
    remember_failed_line();
    // Any error on the line, even in a label, marks the line as failed.
    failed_since_end_ = true;
  }
}

void Assembler::parse_statement(const std::string& text, int line) {
  line_ = line;
  pos_ = 0;
  lx_ = lex_line(text);
  const std::vector<Token>& tk = lx_.tokens;

  // Labels: NAME:
  while (pos_ + 1 < tk.size() && tk[pos_].kind == Token::kIdent && tk[pos_].text[0] != '.' &&
         tk[pos_ + 1].kind == Token::kPunct && tk[pos_ + 1].text == ":") {
    define_label(tk[pos_].text, line);
    pos_ += 2;
  }
  if (at_end()) {
    // A line holding only labels or nothing still reports a lexer error.
    if (!lx_.error.empty()) error(line, lx_.error);
    return;
  }
  const Token& head = tk[pos_];
  if (head.kind != Token::kIdent) {
    error(line, "expected an instruction or directive, found '" + head.text + "'");
    return;
  }
  std::string word = lower(head.text);
  // These directives read their own hexadecimal text, which the lexer need not accept.
  if (word == ".stub" || word == ".zstream" || word == ".tail") {
    // Takes the source text straight after the directive word, skipping the lexer's tokens and any
    // lexer error they would raise.
    raw_operand_ = lx_.text.substr(head.offset + head.text.size());
    parse_directive(word);
    return;
  }
  if (!lx_.error.empty()) {
    error(line, lx_.error);
    return;
  }
  // head is consumed here, so each handler starts at its first operand.
  pos_++;
  if (word[0] == '.') {
    parse_directive(word);
  } else if (word == "process" || word == "function") {
    parse_block_start(word == "function");
  } else if (word == "private") {
    parse_private();
  } else if (word == "end") {
    parse_end();
  } else if (int opcode = opcode_of(word); opcode >= 0) {
    parse_instruction(opcode, word);
  } else {
    std::string best;
    // A limit of 3 means suggestions come only from names within edit distance 2, among opcodes
    // and the block keywords.
    int best_d = 3;
    auto consider = [&](const std::string& cand) {
      int d = edit_distance(word, cand);
      if (d < best_d) best_d = d, best = cand;
    };
    for (int op = 0; op < 256; op++)
      if (qor::kOpcodeInfo[op].name) consider(qor::kOpcodeInfo[op].name);
    for (const char* k : {"process", "function", "private", "end"}) consider(k);
    std::string msg = "unknown instruction '" + head.text + "'";
    const Token* next = peek();
    // For example, "loop nop" has an unknown head followed by an opcode, so the hint is about the
    // missing colon instead of a spelling suggestion.
    if (next && next->kind == Token::kIdent && opcode_of(lower(next->text)) >= 0)
      msg += " (a label needs a colon: '" + head.text + ":')";
    else if (!best.empty()) msg += " (did you mean '" + best + "'?)";
    error(line, msg);
  }
}

void Assembler::parse_instruction(int opcode, const std::string& mnemonic) {
  // Operand count is the opcode's word count minus its opcode word.
  const int operands = qor::kOpcodeInfo[opcode].words - 1;
  const bool builtin = opcode == qor::op_call_builtin || opcode == qor::op_call_builtin_drop;
  std::vector<Cell> cells;
  cells.push_back(Cell{Cell::kValue, opcode, {}});
  // For a built-in call, the whole rest of the line, lower-cased, is first looked up as a built-in
  // name. A hit emits the number directly and skips expression parsing.
  int n = builtin && !at_end() ? qor::builtin_number(lower(rest_of_line()).c_str()) : -1;
  if (n >= 0) {
    cells.push_back(Cell{Cell::kValue, n, {}});
    warn_builtin(line_, n);
  } else {
    int got = 0;
    // Errors reported so far, not counting those dropped past the cap; a failed built-in operand
    // truncates back to this count and replaces them with one message.
    const size_t errors_before = errors_.size();
    const std::string operand_text = rest_of_line();
    while (!at_end()) {
      if (got > 0 && !expect(",", "',' between operands")) return;
      Expr e;
      if (!parse_expr(&e)) {
        // Only the first operand of a built-in call gets this message, because only it names the
        // built-in.
        if (builtin && got == 0) {
          errors_.resize(errors_before);
          error(line_, unknown_builtin(operand_text));
        }
        return;
      }
      e.builtin = builtin;
      cells.push_back(Cell{Cell::kExpr, 0, std::move(e)});
      got++;
    }
    // Checked only when the built-in name lookup did not already supply the operand.
    if (got != operands) {
      error(line_, "'" + mnemonic + "' takes " + std::to_string(operands) + " operand" +
                       (operands == 1 ? "" : "s") + ", got " + std::to_string(got));
      return;
    }
  }
  // The instruction item is added only when every operand parsed, so a failed line places no
  // partial instruction.
  add_item(false).cells = std::move(cells);
  mark_code();
}

void Assembler::parse_name_list(Symbol::Kind kind) {
  // NAME [= value] {, NAME [= value]}
  do {
    std::string name;
    if (!take_ident(&name, "a name")) return;
    std::optional<Expr> init;
    if (take_punct("=")) {
      Expr e;
      if (!parse_expr(&e)) return;
      init = std::move(e);
    }
    // The value is parsed before this check, so a bad value is reported before the @ rule.
    if (name[0] == '@') {
      error(line_, "'" + name + "': only labels may start with @");
      return;
    }
    // A duplicate name is skipped, but the rest of the list is still read.
    if (!declare(name, kind, line_)) continue;
    if (kind == Symbol::kGlobal) {
      // Each global is its own one-word data item: the value's expression, or a single zero word.
      Item& it = add_item(true);
      it.label = name;
      if (init) it.cells.push_back(Cell{Cell::kExpr, 0, std::move(*init)});
      else it.zeros = 1;
    } else {  // public local
      if (init && raw_) {
        error(line_, "template values need the automatic layout; in a .raw source write the "
                     "template with .word and set header 2");
        return;
      }
      // Public locals follow the record fields in order. For example, the first local gets offset
      // kFieldCount and the second kFieldCount + 1.
      symbols_[name].value = int64_t(kFieldCount + locals_.size());
      locals_.push_back(name);
      local_inits_.push_back(std::move(init));
      local_lines_.push_back(line_);
    }
  } while (take_punct(","));
  expect_end();
}

void Assembler::parse_directive(const std::string& name) {
  // Refuses a second setting of the same header word, whichever directive set the first.
  auto header_value = [&](int index) {
    Expr e;
    if (!parse_expr(&e) || !expect_end()) return;
    if (header_[index]) {
      error(line_, "header word " + std::to_string(index) + " is already set on line " +
                       std::to_string(header_[index]->line));
      return;
    }
    header_[index] = HeaderSetting{std::move(e), line_};
  };
  // A constant operand within lo..hi.
  auto constant = [&](const char* what, int64_t lo, int64_t hi, int64_t* v) {
    Expr e;
    if (!parse_expr(&e) || !expect_end() || !const_value(e, v, what)) return false;
    if (*v >= lo && *v <= hi) return true;
    error(line_, std::string(what) + " must be " + std::to_string(lo) + ".." + std::to_string(hi));
    return false;
  };

  if (name == ".format") {
    int64_t v;
    if (!constant("the format", 0, 255, &v)) return;
    if (v != qor::image::kFormat6A && v != qor::image::kFormat90) {
      error(line_, "format must be 0x6A or 0x90");
      return;
    }
    // A repeated .format is reported, yet the later value is still stored.
    if (format_line_)
      error(line_, "the format is already set on line " + std::to_string(format_line_));
    format_ = uint8_t(v);
    format_line_ = line_;
  } else if (name == ".options") {
    header_value(0);
  } else if (name == ".max_processes") {
    header_value(3);
  } else if (name == ".header") {
    const Token* t = peek();
    if (!t || t->kind != Token::kNumber || t->num > 9) {
      error(line_, "expected a header word number 0..9");
      return;
    }
    pos_++;
    // Between the number and the value an '=', a ',' or nothing is accepted.
    if (!take_punct("=")) take_punct(",");
    header_value(int(t->num));
  } else if (name == ".set") {
    WordSetting s;
    s.line = line_;
    if (!parse_expr(&s.word) || !expect("=", "'=' after the word") || !parse_expr(&s.value) ||
        !expect_end())
      return;
    sets_.push_back(std::move(s));
  } else if (name == ".global") {
    parse_name_list(Symbol::kGlobal);
  } else if (name == ".local") {
    parse_name_list(Symbol::kLocal);
  } else if (name == ".equ") {
    std::string n;
    if (!take_ident(&n, "a name")) return;
    // The '=' is optional: ".equ N 5" and ".equ N = 5" mean the same.
    take_punct("=");
    Expr e;
    if (!parse_expr(&e) || !expect_end()) return;
    if (!declare(n, Symbol::kEqu, line_)) return;
    // Stored unevaluated; eval_name evaluates it anew at each use, so it may name things defined
    // later.
    symbols_[n].equ = std::move(e);
  } else if (name == ".array") {
    std::string n;
    if (!take_ident(&n, "the array name")) return;
    // -1 means the length comes from the values, as when '=' follows the name directly.
    int64_t count = -1;
    if (!peek_punct("=")) {
      Expr e;
      if (!parse_expr(&e) || !const_value(e, &count, "the array length")) return;
      if (count < 0 || count > kMaxWords) {
        error(line_, "array length " + std::to_string(count) + " out of range");
        return;
      }
    }
    std::vector<Cell> values;
    if (take_punct("=") && !parse_values(&values)) return;
    if (!expect_end()) return;
    // For example, ".array a = 1,2,3" has 3 words, and ".array a 5 = 1,2" has 2 value cells plus 3
    // zero words.
    if (count < 0) count = int64_t(values.size());
    if (int64_t(values.size()) > count) {
      error(line_, "array '" + n + "' has " + std::to_string(count) + " words but " +
                       std::to_string(values.size()) + " values");
      return;
    }
    if (!declare(n, Symbol::kGlobal, line_)) return;
    Item& it = add_item(true);
    it.label = n;
    it.zeros = count - int64_t(values.size());
    it.cells = std::move(values);
  } else if (name == ".string") {
    std::string n;
    if (!take_ident(&n, "the string name")) return;
    Expr e;
    int64_t limit;
    if (!parse_expr(&e) || !const_value(e, &limit, "the string limit")) return;
    if (limit < 0 || limit > 0xFFFFF) {
      error(line_, "string limit must be 0..1048575");
      return;
    }
    std::string text;
    if (take_punct("=")) {
      const Token* t = peek();
      if (!t || t->kind != Token::kString) {
        error(line_, "expected a string literal after '='");
        return;
      }
      text = t->text;
      pos_++;
    }
    if (!expect_end()) return;
    if (int64_t(text.size()) > limit + 1) {
      error(line_, "initial text of '" + n + "' has " + std::to_string(text.size()) +
                       " characters, more than the " + std::to_string(limit + 1) + " it holds");
      return;
    }
    if (!declare(n, Symbol::kGlobal, line_)) return;
    // A header word holding the tag in the bits from 20 up and the limit below is placed just
    // before the body, and the name labels the body, so the header sits one word below the name's
    // address.
    add_item(true).cells.push_back(
        Cell{Cell::kValue, int64_t(uint32_t(qor::kStringHeaderTag) << 20 | uint32_t(limit)), {}});
    Item& body = add_item(true);
    body.label = n;
    // Enough words for limit + 2 bytes, rounded up. For example, limit 10 needs 12 bytes, which is
    // 3 words. Bytes are packed little-endian within each word.
    int64_t words = (limit + 2 + 3) / 4;
    for (int64_t i = 0; i < words; i++) {
      uint32_t v = 0;
      for (int k = 0; k < 4; k++) {
        size_t at = size_t(i * 4 + k);
        if (at < text.size()) v |= uint32_t(uint8_t(text[at])) << (8 * k);
      }
      // Once a word past the text is all zero, the remaining words become the zeros count. For
      // example, with text "abcd" and limit 10, word 0 holds the text and the other 2 words are
      // zeros.
      if (v == 0 && size_t(i * 4) >= text.size()) {
        body.zeros = words - i;
        break;
      }
      body.cells.push_back(Cell{Cell::kValue, v, {}});
    }
  } else if (name == ".word") {
    std::vector<Cell> cells;
    if (!parse_values(&cells) || !expect_end()) return;
    add_item(false).cells = std::move(cells);
    mark_code();
  } else if (name == ".zero") {
    int64_t n;
    // A .zero item starts code, like any other word-placing statement, so privates may not follow
    // it.
    if (!constant("the word count", 0, kMaxWords, &n)) return;
    Item& it = add_item(false);
    mark_code();
    it.zeros = n;
  } else if (name == ".template") {
    if (raw_) {
      error(line_, "template values need the automatic layout; in a .raw source write the "
                   "template with .word and set header 2");
      return;
    }
    // Each pair is stored now and checked in finish(), where the names of public locals declared
    // later are also known.
    do {
      TemplateSetting s;
      s.line = line_;
      if (!take_ident(&s.name, "a record field or public local") ||
          !expect("=", "'=' after the field") || !parse_expr(&s.value))
        return;
      template_settings_.push_back(std::move(s));
    } while (take_punct(","));
    expect_end();
  } else if (name == ".raw") {
    if (!expect_end()) return;
    // .raw must precede every item and local, because items already added would be in their
    // automatic-layout lists.
    if (placed_anything_ || !locals_.empty() || !template_settings_.empty()) {
      error(line_, ".raw must come before anything that places words or declares locals");
      return;
    }
    raw_ = true;
  } else if (name == ".data_length") {
    int64_t n;
    if (!constant("the data length", 0, int64_t(kMaxInflatedBytes), &n)) return;
    // emit() pads the data bytes with zeros or cuts them to this length.
    data_length_ = n;
  } else if (name == ".compression") {
    int64_t n;
    if (!constant("the compression level", 0, 9, &n)) return;
    compression_ = int(n);
  } else if (name == ".stub") {
    // .stub OFFSET HEXBYTES
    std::string rest = raw_operand_;
    // The offset comes first, followed by a space, tab or comma; a comma left at the start of the
    // hex text is also dropped.
    rest.erase(0, rest.find_first_not_of(" \t"));
    size_t sp = rest.find_first_of(" \t,");
    int64_t offset;
    std::vector<uint8_t> bytes;
    std::string hex = sp == std::string::npos ? "" : rest.substr(sp + 1);
    if (!hex.empty() && hex[0] == ',') hex.erase(0, 1);
    if (sp == std::string::npos || !parse_number(rest.substr(0, sp), &offset) ||
        !parse_hex_bytes(hex, &bytes)) {
      error(line_, "expected '.stub OFFSET HEXBYTES', like '.stub 64 4d5a9000'");
      return;
    }
    // Patches are checked against the stub's size and applied in emit(), in source order.
    stub_patches_.push_back(StubPatch{offset, std::move(bytes), line_});
  } else if (name == ".zstream" || name == ".tail") {
    std::vector<uint8_t>& dest = name == ".zstream" ? zstream_ : tail_;
    if (!parse_hex_bytes(raw_operand_, &dest)) {
      error(line_, "expected hexadecimal bytes after " + name);
      return;
    }
    // Only the first .zstream line is remembered, for the mismatch error in emit().
    if (name == ".zstream" && !zstream_line_) zstream_line_ = line_;
  } else {
    std::string best;
    int best_d = 3;
    // Suggestions come from directives within edit distance 2.
    for (const std::string& d : directive_names()) {
      int dist = edit_distance(name, d);
      if (dist < best_d) best_d = dist, best = d;
    }
    error(line_, "unknown directive '" + name + "'" +
                     (best.empty() ? "" : " (did you mean '" + best + "'?)"));
  }
}

void Assembler::parse_block_start(bool is_function) {
  const char* kind = is_function ? "function" : "process";
  // The open block is closed before the new one is opened, so the lines that follow belong to the
  // new block.
  if (current_ >= 0) {
    // Most likely the 'end' before it is missing: close the open block here,
    // so that the lines after this one are read as the new block's.
    error(line_, std::string(kind) + " inside '" + blocks_[current_].name + "' (line " +
                     std::to_string(blocks_[current_].line) + "): is an 'end' missing?");
    blocks_[current_].closed = true;
    current_ = -1;
  }
  Block b;
  b.is_function = is_function;
  b.line = line_;
  // A block whose line has an error is still opened, under a name no
  // program can use when its own cannot be: its private lines, local
  // labels and 'end' then read without errors of their own.
  bool named = take_ident(&b.name, std::string(std::string("the ") + kind + " name").c_str());
  bool ok = named;
  // Zero or more "main" and "type EXPR" modifiers, in any order; a bad type expression stops the
  // rest of the line being read.
  while (ok) {
    const Token* t = peek();
    if (t && t->kind == Token::kIdent && lower(t->text) == "main") {
      pos_++;
      b.marked_main = true;
    } else if (t && t->kind == Token::kIdent && lower(t->text) == "type") {
      pos_++;
      Expr e;
      if (!parse_expr(&e)) ok = false;
      else b.type_expr = std::move(e);
    } else {
      break;
    }
  }
  // With no '(' or with "()", the block has no parameters.
  if (ok && take_punct("(") && !take_punct(")")) {
    do {
      std::string p;
      if (!take_ident(&p, "a parameter name")) {
        ok = false;
        break;
      }
      b.params.emplace_back(p, line_);
    } while (take_punct(","));
    ok = ok && expect(")", "')' after the parameters");
  }
  if (ok) expect_end();
  // The fallback name is put straight into the table, bypassing declare, so it can never count as
  // a duplicate.
  if (!named || !declare(b.name, Symbol::kProcess, line_)) {
    b.name = "$block" + std::to_string(line_);
    symbols_[b.name].kind = Symbol::kProcess;
  }
  int index = int(blocks_.size());
  symbols_[b.name].block = index;
  blocks_.push_back(std::move(b));
  current_ = index;
  // The prologue item carries the block's label, so the process address is where its prologue
  // starts; build_prologue fills its cells once types and public_length_ are known.
  Item& it = add_item(false);
  it.label = blocks_[index].name;
  it.prologue_of = index;
}

void Assembler::parse_private() {
  if (current_ < 0) {
    error(line_, "'private' outside a process or function block");
    return;
  }
  Block& b = blocks_[current_];
  // code_started is set by mark_code when an instruction, .word or .zero is placed in this block.
  if (b.code_started) {
    error(line_, "private declarations must come right after the " +
                     std::string(b.is_function ? "function" : "process") +
                     " line, before any instruction");
    return;
  }
  do {
    Private p;
    p.line = line_;
    if (!take_ident(&p.name, "a private name")) return;
    if (take_punct("=")) {
      Expr e;
      if (!parse_expr(&e)) return;
      p.init = std::move(e);
    }
    // Duplicates are checked only within this block; clashes with names of the whole file are
    // checked in finish().
    for (const Private& q : b.privates) {
      if (q.name == p.name) {
        error(line_, "duplicate private '" + p.name + "' (first declared on line " +
                         std::to_string(q.line) + ")");
        return;
      }
    }
    b.privates.push_back(std::move(p));
  } while (take_punct(","));
  expect_end();
}

void Assembler::parse_end() {
  if (!expect_end()) return;
  if (current_ < 0) {
    // A stray 'end' is not reported if a line failed since the last 'end', because that line may
    // have been meant to open a block.
    if (!failed_since_end_) error(line_, "'end' without a process or function");
    failed_since_end_ = false;
    return;
  }
  failed_since_end_ = false;
  Item& it = add_item(false);
  // Every block, function or process, ends with op_end_process.
  it.cells.push_back(Cell{Cell::kValue, qor::op_end_process, {}});
  blocks_[current_].closed = true;
  current_ = -1;
}

// ---- Evaluation ----------------------------------------------------------------

Eval Assembler::eval_name(const std::string& name, int scope, bool full, int64_t* out,
                          std::string* err) {
  // The block's privates come first and shadow any other name. They get offsets after the public
  // part: for example, with public_length_ 20, the second private is 21.
  if (scope >= 0) {
    const Block& b = blocks_[scope];
    for (size_t i = 0; i < b.privates.size(); i++) {
      if (b.privates[i].name == name) {
        *out = public_length_ + int64_t(i);
        return Eval::kOk;
      }
    }
  }
  // "@name" is looked up under its block key, so a local label resolves only in its own block.
  std::string key = name[0] == '@' ? local_label_key(name, scope) : name;
  auto it = symbols_.find(key);
  if (it == symbols_.end()) {
    *err = follows_from_failed_line(name) ? ""
           : (name[0] == '@' ? "undefined local label '" : "undefined name '") + name + "'";
    return Eval::kError;
  }
  Symbol& s = it->second;
  switch (s.kind) {
    case Symbol::kField:
    case Symbol::kLocal:
    case Symbol::kSysVar:
      *out = s.value;
      return Eval::kOk;
    case Symbol::kEqu: {
      // Catches cycles such as ".equ a = b" with ".equ b = a"; busy is cleared again whatever the
      // result.
      if (s.busy) {
        *err = ".equ '" + name + "' refers to itself";
        return Eval::kError;
      }
      s.busy = true;
      Eval r = eval(s.equ, full, out, err);
      s.busy = false;
      return r;
    }
    case Symbol::kLabel:
    case Symbol::kGlobal:
    case Symbol::kProcess:
      // Addresses are known only when full evaluation is asked for and layout() has placed the
      // symbol.
      if (!full || !s.placed) {
        *err = "'" + name + "' is an address";
        return Eval::kNotConstant;
      }
      *out = s.value;
      return Eval::kOk;
  }
  return Eval::kError;
}

// Sums the terms with their signs. A term that is not constant does not stop the loop, so a later
// error still wins. The range check after each term keeps the sum within 2^40 either way.
Eval Assembler::eval(const Expr& e, bool full, int64_t* out, std::string* err) {
  int64_t sum = 0;
  Eval worst = Eval::kOk;
  for (const Term& t : e.terms) {
    int64_t v = 0;
    Eval r = Eval::kOk;
    switch (t.kind) {
      case Term::kNum:
        v = t.num;
        break;
      case Term::kString: {
        // A literal resolves to the pooled item "$strN", which finish() defines.
        r = eval_name("$str" + std::to_string(t.num), -1, full, &v, err);
        if (r == Eval::kNotConstant) *err = "a string literal is an address";
        break;
      }
      case Term::kName:
        r = eval_name(t.name, e.scope, full, &v, err);
        break;
      case Term::kTypeOf: {
        auto it = symbols_.find(t.name);
        if (it == symbols_.end() || it->second.kind != Symbol::kProcess) {
          *err = it == symbols_.end() && follows_from_failed_line(t.name)
                     ? ""
                     : "type(" + t.name + "): '" + t.name + "' is not a process or function";
          r = Eval::kError;
        } else {
          // Reads the type finish() assigned; evaluated before that, it gives the block's initial
          // type.
          v = blocks_[it->second.block].type;
        }
        break;
      }
    }
    if (r == Eval::kError) return r;
    if (r == Eval::kNotConstant) worst = r;
    sum += t.sign * v;
    if (sum > (int64_t(1) << 40) || sum < -(int64_t(1) << 40)) {
      *err = "value out of range";
      return Eval::kError;
    }
  }
  *out = sum;
  return worst;
}

bool Assembler::eval_word(const Expr& e, int64_t* out) {
  std::string err;
  // Full evaluation, used after layout, so addresses resolve.
  Eval r = eval(e, true, out, &err);
  if (r != Eval::kOk) {
    // An undefined single name as a built-in operand gets the unknown built-in message with a
    // suggestion. An empty message, from a failed line, stays empty.
    if (r == Eval::kError && e.builtin && e.terms.size() == 1 && e.terms[0].kind == Term::kName &&
        !err.empty())
      err = unknown_builtin(e.terms[0].name);
    error(e.line, err);
    return false;
  }
  // Allows INT32_MIN up to UINT32_MAX, so both signed and unsigned 32-bit writes fit; for example,
  // -1 is stored as 0xFFFFFFFF.
  if (*out < INT32_MIN || *out > int64_t(UINT32_MAX)) {
    error(e.line, "value " + std::to_string(*out) + " does not fit in 32 bits");
    return false;
  }
  return true;
}

// ---- Finishing ---------------------------------------------------------------

void Assembler::finish() {
  if (current_ >= 0) {
    const Block& b = blocks_[current_];
    error(b.line, std::string(b.is_function ? "function" : "process") + " '" + b.name +
                      "' is not closed with 'end'");
  }
  // Known only now, once every .local line has been read.
  public_length_ = kFieldCount + int64_t(locals_.size());

  // Template: the defaults a compiler emits, then .local and .template values.
  std::vector<Cell> tmpl(static_cast<size_t>(public_length_));
  tmpl[qor::f::status].value = qor::st_alive;
  tmpl[qor::f::size].value = 100;
  // Line of the first value set for each template word, used to report a second one; a .local
  // value counts as the first.
  std::vector<int> set_on(tmpl.size(), 0);
  for (size_t i = 0; i < locals_.size(); i++) {
    if (!local_inits_[i]) continue;
    tmpl[kFieldCount + i] = Cell{Cell::kExpr, 0, *local_inits_[i]};
    set_on[kFieldCount + i] = local_lines_[i];
  }
  for (const TemplateSetting& s : template_settings_) {
    auto it = symbols_.find(s.name);
    if (it == symbols_.end() && follows_from_failed_line(s.name)) continue;
    if (it == symbols_.end() ||
        (it->second.kind != Symbol::kField && it->second.kind != Symbol::kLocal)) {
      error(s.line, "'" + s.name + "' is not a record field or public local");
      continue;
    }
    // The offset of a field or public local, so it lies below public_length_ and indexes tmpl.
    size_t at = size_t(it->second.value);
    if (set_on[at]) {
      error(s.line, "template value of '" + s.name + "' is already set on line " +
                        std::to_string(set_on[at]));
      continue;
    }
    set_on[at] = s.line;
    tmpl[at] = Cell{Cell::kExpr, 0, s.value};
  }
  template_item_.cells = std::move(tmpl);
  template_item_.label = "$template";
  // Registering "$template" lets layout() record the template's address; emit() writes it to
  // header word 2.
  symbols_["$template"].kind = Symbol::kGlobal;

  // Types: explicit ones first, then the smallest unused numbers in source order.
  std::set<int64_t> used;
  // Only explicit types go into used; a failed type expression is reported and left out. For
  // example, with explicit types 1 and 3, three other blocks get 2, 4 and 5 in source order.
  for (Block& b : blocks_) {
    if (!b.type_expr) continue;
    if (const_value(*b.type_expr, &b.type, "a process type")) used.insert(b.type);
  }
  int64_t next = 1;
  for (Block& b : blocks_) {
    if (b.type_expr) continue;
    while (used.count(next)) next++;
    b.type = next++;
  }

  // The main process: marked `main`, or the one named main.
  std::vector<int> mains;
  for (size_t i = 0; i < blocks_.size(); i++)
    if (blocks_[i].marked_main) mains.push_back(int(i));
  // The name "main" is tried only when no block is marked main.
  if (mains.empty()) {
    for (size_t i = 0; i < blocks_.size(); i++)
      if (blocks_[i].name == "main") mains.push_back(int(i));
  }
  if (mains.size() > 1) {
    error(blocks_[mains[1]].line, "more than one main process ('" + blocks_[mains[0]].name +
                                      "' and '" + blocks_[mains[1]].name + "')");
  } else if (mains.size() == 1) {
    main_block_ = mains[0];
  } else if (!header_[1] && !follows_from_failed_line("main")) {
    auto it = symbols_.find("main");
    if (it == symbols_.end() || it->second.kind != Symbol::kLabel)
      error(0, "no main process: name a process 'main', mark one with 'process NAME main', "
               "or set '.header 1 = LABEL'");
  }

  // Privates must not hide names of the whole file.
  for (const Block& b : blocks_) {
    for (const Private& p : b.privates) {
      auto it = symbols_.find(p.name);
      // Any entry in the table counts, including labels, equs and process names, because a private
      // would shadow them inside its block.
      if (it != symbols_.end())
        error(p.line, "private '" + p.name + "' has the name of a " +
                          (it->second.kind == Symbol::kField ? std::string("record field")
                                                             : std::string("global name")) +
                          "; choose another name");
    }
    // The largest private count of any block becomes header word 5.
    max_privates_ = std::max(max_privates_, int64_t(b.privates.size()));
  }

  for (size_t b = 0; b < blocks_.size(); b++) build_prologue(int(b));

  // Pooled string constants: text, terminator, padding to whole words.
  for (size_t i = 0; i < pool_.size(); i++) {
    Item it;
    it.label = "$str" + std::to_string(i);
    symbols_[it.label].kind = Symbol::kGlobal;
    const std::string& s = pool_[i];
    // Always at least one terminating zero byte: "abc" takes 1 word and "abcd" takes 2.
    size_t words = s.size() / 4 + 1;
    for (size_t k = 0; k < words; k++) {
      uint32_t v = 0;
      for (size_t j = 0; j < 4; j++)
        if (k * 4 + j < s.size()) v |= uint32_t(uint8_t(s[k * 4 + j])) << (8 * j);
      it.cells.push_back(Cell{Cell::kValue, v, {}});
    }
    pool_items_.push_back(std::move(it));
  }
}

// Fills the block's prologue item: set_type with the type (plus a 0 word for functions), params
// with the count, then one take per parameter, then private_data with the initial values or
// skip_private.
void Assembler::build_prologue(int bi) {
  const Block& b = blocks_[bi];
  Item* item = nullptr;
  for (Item& it : code_items_)
    if (it.prologue_of == bi) item = &it;
  // Every block gets a prologue item when it opens, so a missing one only means no match was
  // found.
  if (!item) return;
  auto value = [](int64_t v) { return Cell{Cell::kValue, v, {}}; };
  std::vector<Cell>& c = item->cells;
  c.push_back(value(qor::op_set_type));
  c.push_back(value(b.type));
  if (b.is_function) c.push_back(value(0));  // callers wait for a function
  c.push_back(value(qor::op_params));
  c.push_back(value(int64_t(b.params.size())));

  // private_data when some initial value may be nonzero, else skip_private.
  bool any_nonzero = false;
  // An initial value that is an address or fails to evaluate counts as nonzero, so private_data is
  // used to write it.
  for (const Private& p : b.privates) {
    if (!p.init) continue;
    int64_t v;
    std::string err;
    Eval r = eval(*p.init, false, &v, &err);
    if (r == Eval::kError) error(p.init->line, err);
    if (r != Eval::kOk || v != 0) any_nonzero = true;
  }

  for (const auto& [name, line] : b.params) {
    bool is_private = false;
    for (size_t i = 0; i < b.privates.size(); i++) {
      if (b.privates[i].name != name) continue;
      is_private = true;
      // Reported because private_data would write the initial values over the parameter just
      // taken.
      if (any_nonzero)
        error(line, "parameter '" + name + "' is a private of '" + b.name +
                        "', and private_data (for the initial values) runs after the parameters "
                        "are taken and would overwrite it; give its privates no initial values "
                        "or take the parameter into a public local");
      c.push_back(value(qor::op_take_param_local));
      // The private's offset after the public part, as eval_name computes it.
      c.push_back(value(public_length_ + int64_t(i)));
    }
    if (is_private) continue;
    auto it = symbols_.find(name);
    if (it == symbols_.end()) {
      if (follows_from_failed_line(name)) continue;
      error(line, "undefined parameter '" + name +
                      "': declare it with .global, .local or as a private of the block");
      continue;
    }
    const Symbol& s = it->second;
    if (s.kind == Symbol::kField || s.kind == Symbol::kLocal) {
      c.push_back(value(qor::op_take_param_local));
      // Fields and public locals are taken straight into their record offset.
      c.push_back(value(s.value));
    } else if (s.kind == Symbol::kGlobal || s.kind == Symbol::kSysVar) {
      Expr e;
      e.line = line;
      // Globals and system variables: push the name's word, filled in at emission, then take the
      // parameter through it.
      e.terms.push_back(Term{Term::kName, 1, 0, name});
      c.push_back(value(qor::op_push));
      c.push_back(Cell{Cell::kExpr, 0, e});
      c.push_back(value(qor::op_take_param));
    } else {
      error(line, "parameter '" + name +
                      "' must be a record field, a public local, a private or a global");
    }
  }

  const int64_t n = int64_t(b.privates.size());
  if (any_nonzero) {
    c.push_back(value(qor::op_private_data));
    // The cell's address plus 1 + n is the word just past the n initial values. For example, at
    // address 100 with 2 privates, the values fill 101 and 102, and the cell holds 103.
    c.push_back(Cell{Cell::kSelfPlus, 1 + n, {}});
    for (const Private& p : b.privates)
      c.push_back(p.init ? Cell{Cell::kExpr, 0, *p.init} : value(0));
  } else if (n > 0) {
    c.push_back(value(qor::op_skip_private));
    // With every initial value zero, only the count is needed.
    c.push_back(value(n));
  }
}

// ---- Layout and emission -----------------------------------------------------

bool Assembler::layout() {
  std::vector<Item*> order;
  auto add = [&](std::vector<Item>& v) {
    for (Item& it : v) order.push_back(&it);
  };
  // The order here fixes the addresses, and emit() writes the lists in the same order.
  if (raw_) {
    add(code_items_);
    add(pool_items_);
  } else {
    add(data_items_);
    add(pool_items_);
    order.push_back(&template_item_);
    add(code_items_);
  }
  int64_t addr = kFirstWord;
  for (Item* it : order) {
    it->address = addr;
    // Unlabelled items only advance the address.
    if (!it->label.empty()) {
      Symbol& s = symbols_[it->label];
      s.value = addr;
      s.placed = true;
    }
    addr += it->size();
    // The size is counted from the first inflated word, since only words from there on go into the
    // data.
    if (addr - qor::image::kFirstInflatedWord > kMaxWords) {
      error(it->line, "program too large (more than " + std::to_string(kMaxWords) + " words)");
      return false;
    }
  }
  data_end_ = addr;
  return true;
}

std::vector<uint8_t> Assembler::emit() {
  // The buffer holds words 0 up to data_end_; words below kFirstWord are never written by items
  // and stay zero.
  std::vector<uint32_t> words(size_t(data_end_), 0);
  auto place = [&](std::vector<Item>& v) {
    for (Item& it : v) {
      int64_t a = it.address;
      for (const Cell& c : it.cells) {
        int64_t val = c.value;
        if (c.kind == Cell::kSelfPlus) val += a;
        // A word that fails to evaluate is reported and written as zero. A built-in operand that
        // evaluates is checked for support, like a named built-in at parse time.
        if (c.kind == Cell::kExpr && !eval_word(c.expr, &val)) val = 0;
        else if (c.kind == Cell::kExpr && c.expr.builtin) warn_builtin(c.expr.line, val);
        words[size_t(a++)] = uint32_t(val);
      }
    }
  };
  place(data_items_);
  place(pool_items_);
  if (!raw_) {
    // Wrapped in a one-element vector so that place can be reused.
    std::vector<Item> t{template_item_};
    place(t);
  }
  place(code_items_);

  std::set<int64_t> set_words;
  // .set runs after every item is written, so it overrides placed words. It is limited to the data
  // area, and each word may be set only once.
  for (const WordSetting& s : sets_) {
    int64_t w, v;
    if (!eval_word(s.word, &w) || !eval_word(s.value, &v)) continue;
    if (w < qor::image::kFirstInflatedWord || w >= data_end_) {
      error(s.line, ".set: word " + std::to_string(w) + " is outside the data area (9.." +
                        std::to_string(data_end_ - 1) + "); use .header for words 0..8");
      continue;
    }
    if (!set_words.insert(w).second) {
      error(s.line, ".set: word " + std::to_string(w) + " is set twice");
      continue;
    }
    words[size_t(w)] = uint32_t(v);
  }

  std::vector<uint8_t> data;
  data.reserve(size_t(data_end_ - 9) * 4);
  // Words are turned into bytes little-endian, starting at the first inflated word, because the
  // header holds the words below it.
  for (int64_t i = qor::image::kFirstInflatedWord; i < data_end_; i++)
    for (int k = 0; k < 4; k++) data.push_back(uint8_t(words[size_t(i)] >> (8 * k)));
  if (data_length_) data.resize(size_t(*data_length_), 0);

  int64_t header[10] = {};
  // A main block gives its process address. Otherwise a placed label named main is used, else
  // header 1 stays 0 unless a directive sets it.
  if (main_block_ >= 0) {
    header[1] = symbols_[blocks_[main_block_].name].value;
  } else {
    auto it = symbols_.find("main");
    if (it != symbols_.end() && it->second.placed) header[1] = it->second.value;
  }
  header[2] = raw_ ? 0 : template_item_.address;
  header[5] = max_privates_;
  header[6] = public_length_;
  header[8] = data_end_;
  header[9] = int64_t(data.size());
  // Directive settings are evaluated last and replace the computed values.
  for (int i = 0; i < 10; i++)
    if (header_[i]) eval_word(header_[i]->value, &header[i]);

  std::vector<uint8_t> stub = default_stub(format_);
  for (const StubPatch& p : stub_patches_) {
    // A patch must lie wholly inside the stub for this format, else it is reported and skipped.
    if (p.offset < 0 || p.offset + int64_t(p.bytes.size()) > int64_t(stub.size())) {
      error(p.line, ".stub: bytes " + std::to_string(p.offset) + ".." +
                        std::to_string(p.offset + int64_t(p.bytes.size()) - 1) +
                        " fall outside the " + std::to_string(stub.size()) + "-byte stub");
      continue;
    }
    std::copy(p.bytes.begin(), p.bytes.end(), stub.begin() + p.offset);
  }

  std::vector<uint8_t> z;
  if (!zstream_.empty()) {
    // Pinned compressed bytes (from a disassembly): they must still hold the data.
    ImageParts parts;  // decode_image reads whole images: wrap the stream in one
    // The header is left as zeros; only the decoded data and tail are compared.
    std::vector<uint8_t> fake = default_stub(qor::image::kFormat6A);
    fake.resize(fake.size() + qor::image::kHeaderBytes, 0);
    fake.insert(fake.end(), zstream_.begin(), zstream_.end());
    std::string err;
    // The pinned stream must inflate to exactly this data, with no trailing bytes; otherwise it is
    // reported, but still used.
    if (!decode_image(fake, &parts, &err) || parts.data != data || !parts.tail.empty())
      error(zstream_line_, "the .zstream bytes no longer hold the data of this source; "
                           "delete the .zstream lines to compress afresh");
    z = zstream_;
  } else {
    z = compress_data(data, compression_);
  }

  ImageParts parts;
  parts.stub = std::move(stub);
  // Each value is truncated to 32 bits and stored as signed.
  for (int i = 0; i < 10; i++) parts.header[i] = int32_t(uint32_t(header[i]));
  parts.zstream = std::move(z);
  parts.tail = tail_;
  std::vector<uint8_t> image = encode_image(parts);
  return image;
}

Result Assembler::run(const std::string& source) {
  int line = 0;
  size_t start = 0;
  while (start <= source.size()) {
    size_t nl = source.find('\n', start);
    if (nl == std::string::npos) nl = source.size();
    ++line;
    parse_line(source.substr(start, nl - start), line);
    start = nl + 1;
  }
  // Line numbers used after parsing refer to the last line.
  line_ = line;
  // Every phase runs even after errors, so that one round reports them all:
  // names are only looked up once every line has been read.
  finish();
  std::vector<uint8_t> image;
  // Emission runs only when the program fits, and its errors join the rest.
  if (layout()) image = emit();
  Result r;
  // Warnings are returned even when there are errors.
  for (size_t i = 0; i < warnings_.size(); i++) r.warnings += (i ? "\n" : "") + warnings_[i];
  if (!errors_.empty()) {
    // In line order; those about the whole file last.
    std::stable_sort(errors_.begin(), errors_.end(), [](const Error& a, const Error& b) {
      return (a.line ? a.line : INT_MAX) < (b.line ? b.line : INT_MAX);
    });
    for (size_t i = 0; i < errors_.size(); i++) r.error += (i ? "\n" : "") + errors_[i].text;
    if (errors_left_out_)
      r.error += "\n" + file_ + ": " + std::to_string(errors_left_out_) + " more error" +
                 (errors_left_out_ == 1 ? "" : "s") + " not shown";
    return r;
  }
  r.ok = true;
  r.image = std::move(image);
  return r;
}

}  // namespace

// Each call uses a fresh Assembler, so no state carries over between sources.
Result assemble(const std::string& source, const std::string& filename) {
  Assembler a(filename);
  return a.run(source);
}

}  // namespace qorasm
