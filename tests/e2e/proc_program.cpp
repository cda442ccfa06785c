// Macro expansion and runs for the process tests (see proc_program.h).
#include "proc_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "process_runner.h"

namespace proctest {

namespace {

// Turns a macro-laden test body into plain assembly and runs the assembled image under each
// dispatch loop. Expander::run splits each line with statements and peels leading labels with
// label_end. It copies plain statements through plain, which also expands `rec K`, and replaces
// each % macro with code that appends to the global string out. num and process_id format values
// with the scratch globals g_t0..g_t3 and numbered labels. program prepends the shared
// declarations, and expect_case assembles once, then compares output and status for the decoded,
// goto and switch loops.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Statements of one line: split at '|' outside quotes, comment dropped.
std::vector<std::string> statements(const std::string& line) {
  std::vector<std::string> parts;
  std::string cur;
  // quote holds the opening quote character inside a string and 0 outside it. Inside, a backslash
  // copies the next character too, so an escaped quote does not end the string.
  char quote = 0;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (quote) {
      cur += c;
      if (c == '\\' && i + 1 < line.size())
        cur += line[++i];
      else if (c == quote)
        quote = 0;
      continue;
    }
    // Outside quotes, ';' starts a comment and ends the line.
    if (c == ';') break;
    if (c == '|') {
      parts.push_back(trim(cur));
      cur.clear();
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    cur += c;
  }
  // The last piece is always pushed, so a line yields at least one statement, possibly empty. For
  // example, "%say '|'|frame" gives "%say '|'" and "frame".
  parts.push_back(trim(cur));
  return parts;
}

// Index of the ':' ending a label at the start of s, or 0.
size_t label_end(const std::string& s) {
  // A label is an optional '@', a letter or '_', then letters, digits or '_', then ':'. For
  // example, "@again: frame" gives 6. A colon can never sit at index 0, so 0 is free to mean no
  // label.
  size_t i = !s.empty() && s[0] == '@' ? 1 : 0;
  if (i >= s.size() || !(std::isalpha(uint8_t(s[i])) || s[i] == '_')) return 0;
  while (i < s.size() && (std::isalnum(uint8_t(s[i])) || s[i] == '_')) i++;
  return i < s.size() && s[i] == ':' ? i : 0;
}

// Holds the output text and the counter n_, which keeps the labels of each num and process_id
// expansion unique. One Expander serves one body.
class Expander {
 public:
  std::string run(const std::string& body) {
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> parts = statements(line);
      for (size_t i = 0; i < parts.size(); i++) {
        std::string s = parts[i];
        // Labels in front of a statement stand on their own line.
        for (size_t colon; (colon = label_end(s)) != 0; s = trim(s.substr(colon + 1)))
          plain(s.substr(0, colon + 1));
        // A statement that was only labels, or a blank one, adds nothing more.
        if (s.empty()) continue;
        if (s[0] != '%') {
          plain(s);
          continue;
        }
        std::string name = s.substr(0, s.find(' '));
        std::string arg = name.size() < s.size() ? trim(s.substr(name.size())) : "";
        // These macros take the rest of the line as their code: the argument plus every later
        // statement. Setting i to the end stops the loop over this line.
        if (name == "%num" || name == "%id" || name == "%put") {
          std::vector<std::string> code{arg};
          code.insert(code.end(), parts.begin() + long(i) + 1, parts.end());
          i = parts.size();
          if (name == "%num") num(code);
          if (name == "%id") process_id(code);
          if (name == "%put") put(code);
        } else if (name == "%say") {
          put({"push " + arg});
        } else if (name == "%set") {
          // For example, "%set x 7" gives push_local_address x, push 7, store_pop.
          std::string field = arg.substr(0, arg.find(' '));
          plain("push_local_address " + field);
          plain("push " + trim(arg.substr(field.size())));
          plain("store_pop");
        } else if (name == "%show") {
          plain("push out");
          // Without an argument the run exits with status 0.
          plain("push " + (arg.empty() ? std::string("0") : arg));
          plain("call_builtin exit");
        } else if (name == "%init") {
          // Stores main's parent in g_root and main's id minus that parent in g_len, the record
          // length. This makes the root record 0 and main record 1 for rec and %id.
          for (const char* l : {"push g_root", "push_local parent", "store_pop", "push g_len",
                                "push_id", "push_local parent", "sub", "store_pop"})
            plain(l);
        } else {
          ADD_FAILURE() << "unknown macro " << name;
        }
      }
    }
    return out_;
  }

 private:
  void plain(const std::string& s) {
    if (s.rfind("rec ", 0) == 0) {
      // id of record K = root + K * record length
      for (const std::string& l : {std::string("push_global g_root"), std::string("push_global g_len"),
                                   "push " + trim(s.substr(4)), std::string("mul"), std::string("add")})
        out_ += l + "\n";
      return;
    }
    out_ += s + "\n";
  }
  void code(const std::vector<std::string>& c) {
    for (const std::string& s : c)
      if (!s.empty()) plain(s);
  }
  void put(const std::vector<std::string>& c) {
    plain("push out");
    code(c);
    // The final pop drops what string_append leaves, so the stack ends as it began.
    plain("string_append");
    plain("pop");
  }
  // Gives names such as qm3_loop, numbered by n_, which each num and process_id call bumps first.
  std::string label(const char* what) { return "qm" + std::to_string(n_) + "_" + what; }

  // Decimal digits of g_t0, leading zeros dropped, then a space.
  void num(const std::vector<std::string>& c) {
    // The value goes to g_t0 first, so CODE runs once and must leave just that value.
    n_++;
    std::string pos = label("pos"), loop = label("loop"), skip = label("skip"), done = label("done");
    plain("push g_t0");
    code(c);
    plain("store_pop");
    for (const char* l : {"push_global g_t0", "push 0", "lt"}) plain(l);
    // Non-negative values skip the sign. A negative one appends '-' and is negated in place.
    plain("jump_false " + pos);
    put({"push '-'"});
    for (const char* l : {"push g_t0", "push_global g_t0", "neg", "store_pop"}) plain(l);
    plain(pos + ":");
    // g_t1 is the place value, starting at 1000000000, and g_t2 notes that a digit has been
    // written.
    for (const char* l : {"push g_t1", "push 1000000000", "store_pop", "push g_t2", "push 0",
                          "store_pop"})
      plain(l);
    plain(loop + ":");
    // a digit is written once one was written, when it is not 0, or for the units
    for (const char* l : {"push_global g_t0", "push_global g_t1", "quot", "push 0", "ne",
                          "push_global g_t2", "or", "push_global g_t1", "push 1", "eq", "or"})
      plain(l);
    plain("jump_false " + skip);
    // The digit is g_t0 / g_t1 plus 48, the character code of '0'.
    put({"push_global g_t0", "push_global g_t1", "quot", "add_const 48"});
    for (const char* l : {"push g_t2", "push 1", "store_pop"}) plain(l);
    plain(skip + ":");
    // Then the remainder is kept and the place value divided by 10, until the units place is done.
    // For 1210, places down to 10000 are skipped and 1, 2, 1, 0 are written. For 0, only the units
    // 0 is written.
    for (const char* l : {"push g_t0", "push_global g_t0", "push_global g_t1", "mod", "store_pop",
                          "push g_t1", "push_global g_t1", "push 10", "quot", "store_pop",
                          "push_global g_t1", "push 0", "ne"})
      plain(l);
    plain("jump_false " + done);
    plain("jump " + loop);
    plain(done + ":");
    put({"push ' '"});
  }

  // Stores the value in g_t3. 0 prints "0 ". A value on the record grid prints 'p' and its record
  // number through num, and anything else prints '?' and the raw value. For example, root + 3 *
  // len gives "p3 ". In the number branches num supplies the trailing space.
  void process_id(const std::vector<std::string>& c) {
    n_++;
    std::string zero = label("zero"), raw = label("raw"), done = label("done");
    plain("push g_t3");
    code(c);
    plain("store_pop");
    for (const char* l : {"push_global g_t3", "push 0", "ne"}) plain(l);
    plain("jump_false " + zero);
    // a record id: at or above the root, a whole number of records from it
    for (const char* l : {"push_global g_t3", "push_global g_root", "sub", "push_global g_len", "mod",
                          "push 0", "eq", "push_global g_t3", "push_global g_root", "ge", "and"})
      plain(l);
    plain("jump_false " + raw);
    put({"push 'p'"});
    num({"push_global g_t3", "push_global g_root", "sub", "push_global g_len", "quot"});
    plain("jump " + done);
    plain(raw + ":");
    put({"push '?'"});
    num({"push_global g_t3"});
    plain("jump " + done);
    plain(zero + ":");
    put({"push \"0 \""});
    plain(done + ":");
  }

  std::string out_;
  int n_ = 0;
};

}  // namespace

const char* const kWalker = R"(
process walker(letter)
@again: push out|push_local letter|string_append|pop
    frame|jump @again
end
)";

const char* const kIdler = R"(
process idler
@again: frame|jump @again
end
)";

std::string with_walker(const std::string& body) { return ".local letter\n" + body + kWalker; }

std::string program(const std::string& body) {
  // Every program gets the 4000-character record string out and all globals the macros and
  // programs use, ahead of the expanded body.
  return ".string out 4000\n.global g_root, g_len, g_t0, g_t1, g_t2, g_t3\n"
         ".global g_a, g_b, g_c, g_d, g_e, g_f\n" +
         Expander().run(body);
}

Outcome run_image(const std::vector<uint8_t>& image, const std::string& dispatch, int frames) {
  // Each run gets its own temporary directory holding the image as game.qor.
  std::string dir = qortest::make_temp_dir();
  std::string path = dir + "/game.qor";
  qortest::write_file(path, image);
  // The host options for test runs, where the runtime knows them already.
  qortest::CommandRun r = qortest::run_command(
      {QORLUNE_BIN, "--dispatch", dispatch, "--frames", std::to_string(frames), path}, dir,
      {{"QORLUNE_HEADLESS", "1"}, {"QORLUNE_FIXED_CLOCK", "1"}, {"QORLUNE_NO_SPLASH", "1"}}, 30);
  std::error_code ec;
  // Passing an error_code keeps a failed removal from throwing.
  std::filesystem::remove_all(dir, ec);
  // Video lines are stripped before the output is compared.
  return {r.status, qortest::without_video_lines(r.output)};
}

void expect_case(const Case& c) {
  SCOPED_TRACE(c.name);
  // Assembly happens once per case; an empty image ends the case without any run.
  std::vector<uint8_t> image = qortest::assemble_or_fail(program(c.body));
  if (image.empty()) return;
  // The same image must give the same output and status under each loop, and SCOPED_TRACE names
  // the loop in any failure.
  for (const char* dispatch : {"decoded", "goto", "switch"}) {
    SCOPED_TRACE(dispatch);
    Outcome o = run_image(image, dispatch, c.frames);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.status, c.status);
  }
}

void expect_error(const std::string& body, const std::string& message) {
  std::vector<uint8_t> image = qortest::assemble_or_fail(program(body));
  if (image.empty()) return;
  for (const char* dispatch : {"decoded", "goto", "switch"}) {
    SCOPED_TRACE(dispatch);
    Outcome o = run_image(image, dispatch);
    // rfind at position 0 checks that the output starts with message.
    EXPECT_EQ(o.output.rfind(message, 0), 0u) << o.output;
    EXPECT_EQ(o.status, 26);
  }
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) expect_case(c);
}

}  // namespace proctest
