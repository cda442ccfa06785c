// What the runtime tells people when a game does not start or stops on an
// error: the fixed line on standard output stays as it is, and one line on
// standard error names the file (or the process) and says why.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

const std::string kOk = exit_program("ok", 7);

Bytes first(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

TEST(StartupMessages, NameTheFileAndTheReason) {
  std::string dir = make_temp_dir();
  const Bytes image = assemble_or_fail(kOk);
  const size_t stub = header_at(image, 0);  // the format byte's stub length
  save(dir, "game.qor", image);
  mkdir((dir + "/folder.qor").c_str(), 0755);
  // The signature every PNG file starts with, then the start of its header chunk.
  save(dir, "picture.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  // An image whose format byte asks for the long stub, cut inside the stub.
  Bytes long_stub = first(image, 650);
  long_stub[2] = 0x90;
  save(dir, "short.qor", long_stub);
  save(dir, "headless.qor", first(image, stub + 20));
  save(dir, "cut.qor", first(image, stub + 40 + 5));
  save(dir, "tiny.qor", {0x4D, 0x5A});
  save(dir, "other.qor", with_header(image, 0, 2));
  struct Case {
    std::vector<std::string> args;
    std::string out;     // standard output: the contract's line
    std::string errors;  // standard error
  };
  const Case cases[] = {
      {{"missing.qor"}, kCannotOpen, "qorlune: missing.qor: No such file or directory\n"},
      {{"game"}, kCannotOpen, "qorlune: game: No such file or directory (did you mean game.qor?)\n"},
      {{"folder.qor"}, kCannotOpen, "qorlune: folder.qor: Is a directory\n"},
      {{"picture.png"}, kUnknownFormat, "qorlune: picture.png: not a program image: starts with 89 50 4E 47\n"},
      {{"short.qor"}, kNeedsImage, "qorlune: short.qor: truncated: 650 of 11984 bytes\n"},
      {{"headless.qor"}, kNeedsImage,
       "qorlune: headless.qor: truncated: " + std::to_string(stub + 20) + " of " + std::to_string(stub + 40) + " bytes\n"},
      {{"tiny.qor"}, kNeedsImage, "qorlune: tiny.qor: not a program image: 2 bytes long\n"},
      {{"other.qor"}, kNeedsImage, "qorlune: other.qor: made for another runtime: its options word is 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto run = run_runtime_split(c.args, dir);
    EXPECT_EQ(run.status, 26);
    EXPECT_EQ(run.output, c.out);
    EXPECT_EQ(run.errors, c.errors);
  }
  // Packed data cut short: the contract's out-of-memory line, and why.
  auto cut = run_runtime_split({"cut.qor"}, dir);
  EXPECT_EQ(cut.status, 26);
  EXPECT_EQ(cut.output, kOutOfMemory);
  EXPECT_EQ(cut.errors.rfind("qorlune: cut.qor: truncated or damaged", 0), 0u) << cut.errors;

  // No game at all: the banner and the line, then the usage for people.
  auto none = run_runtime_split({}, dir);
  EXPECT_EQ(none.status, 26);
  EXPECT_EQ(none.output.rfind(kBanner, 0), 0u);
  EXPECT_EQ(none.output.substr(none.output.find('\n') + 1), kNeedsImage);
  EXPECT_NE(none.errors.find("Usage: qorlune"), std::string::npos) << none.errors;
}

// A built-in that loads a file names it on standard error when it fails.
TEST(StartupMessages, FileErrorsNameTheFile) {
  std::string dir = make_temp_dir();
  qortest::write_text(dir + "/broken.fpg", "not a graphics file at all");
  for (const std::string name : {"missing.fpg", "broken.fpg"}) {
    SCOPED_TRACE(name);
    save(dir, "game.qor",
         assemble_or_fail("process main\n    push \"" + name +
                          "\"\n    call_builtin load_fpg\n    pop\n    push \"carried on\"\n"
                          "    push 0\n    call_builtin exit\nend\n"));
    auto run = run_runtime_split({"game.qor"}, dir);
    EXPECT_EQ(run.status, 26);
    EXPECT_NE(run.output.find("Error 1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("carried on"), std::string::npos);
    EXPECT_EQ(run.errors, "qorlune: the file was \"" + name + "\"\n");
  }
  // An error with no file involved says nothing more.
  save(dir, "key.qor", assemble_or_fail(kKeyZeroProgram));
  auto key = run_runtime_split({"key.qor"}, dir);
  EXPECT_EQ(key.output, error_report(101, "key"));
  EXPECT_EQ(key.errors, "");
}

// A fault names the process that ran: its id and its type.
TEST(StartupMessages, FaultsNameTheProcess) {
  std::string dir = make_temp_dir();
  const Bytes image = assemble_or_fail(
      "process main type 7\n    push 2000000000\n    call_builtin strlen\n    pop\nend\n");
  save(dir, "game.qor", image);
  // The main process's record follows the root's, both after the statics,
  // each of an even length and starting at an odd word.
  int32_t first_record = header_word(image, 8) | 1;
  int32_t len = header_word(image, 5) + header_word(image, 6);
  len += len & 1;
  auto run = run_runtime_split({"game.qor"}, dir);
  EXPECT_EQ(run.status, 26);
  EXPECT_NE(run.output.find("outside the data area"), std::string::npos) << run.output;
  EXPECT_EQ(run.errors, "qorlune: in process " + std::to_string(first_record + len) + " of type 7\n");
}

}  // namespace
}  // namespace loadtest
