// Files that cannot be used, named on the command lines of the runtime and
// of the tools: a directory, a device that never ends, a pipe that never
// ends, a file past the size limit, a path that cannot be resolved, damaged
// contents. Each is refused with a message naming the file and the reason
// and a fixed status, never by a crash, a hang or memory running out.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loader_support.h"

namespace {

using loadtest::Bytes;

const std::string kQorasm = QORASM_BIN;
const std::string kQorkit = QORKIT_BIN;

// The limits the documentation gives.
constexpr off_t kInputFileLimit = off_t(16) << 20;
constexpr off_t kToolInputLimit = off_t(256) << 20;

// A directory holding one file or folder for each way an input can be bad,
// and a few good ones to go with them. Removed at the end (its large files
// are sparse).
class BadFiles {
 public:
  BadFiles() : dir_(qortest::make_temp_dir()) {
    std::filesystem::create_directory(dir_ + "/folder");
    qortest::write_text(dir_ + "/empty", "");
    qortest::write_file(dir_ + "/garbage.bin", {0x01, 0x00, 0xFF, 0x7F, 'j', 0x00, 0x13, 0x37});
    sized("input_too_big", kInputFileLimit + 1);
    sized("input_at_limit", kInputFileLimit);
    sized("tool_too_big", kToolInputLimit + 1);
    EXPECT_EQ(symlink("loop", (dir_ + "/loop").c_str()), 0);
    Bytes game = qortest::assemble_or_fail(loadtest::exit_program("ran", 7));
    qortest::write_file(dir_ + "/game.qor", game);
    qortest::write_file(dir_ + "/truncated.qor", Bytes(game.begin(), game.begin() + 20));
    qortest::write_text(dir_ + "/game.qasm", loadtest::exit_program("ran", 7));
    qortest::write_text(dir_ + "/texts.txt", "100 \"Out of memory.\"\n");
    qortest::write_text(dir_ + "/colours.txt", "0 0 0\n255 255 255\n");
    qortest::write_text(dir_ + "/runtime", "a file standing for the runtime");
  }
  ~BadFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }

 private:
  void sized(const std::string& name, off_t size) {
    qortest::write_text(dir_ + "/" + name, "");
    EXPECT_EQ(truncate((dir_ + "/" + name).c_str(), size), 0);
  }
  std::string dir_;
};

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A command line run in `dir`; with `endless`, its standard input is a pipe
// fed for ever (`yes`), for arguments that name /dev/stdin.
qortest::CommandRun run(const std::vector<std::string>& argv, const std::string& dir, bool endless) {
  if (!endless) return qortest::run_command(argv, dir, loadtest::clean_env(), 60);
  std::vector<std::string> piped = {"sh", "-c", "yes | exec \"$@\"", "sh"};
  piped.insert(piped.end(), argv.begin(), argv.end());
  return qortest::run_command(piped, dir, loadtest::clean_env(), 60);
}

TEST(BadInputFiles, RecordedInputThatCannotBeReadStopsTheRuntime) {
  BadFiles files;
  struct Case {
    std::string file;
    std::string reason;  // as the C library words it, or the documented limit
    bool endless = false;
  };
  const Case cases[] = {
      {"missing", "No such file or directory"},
      {"folder", "Is a directory"},
      {"loop", "Too many levels of symbolic links"},
      {"game.qor/x", "Not a directory"},
      {"/dev/zero", "Not a regular file or a pipe"},
      {"input_too_big", "File too large (more than 16 MiB)"},
      {"/dev/stdin", "File too large (more than 16 MiB)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    qortest::CommandRun r =
        run({loadtest::kRuntime, "--headless", "--no-splash", "--input", c.file, "game.qor"},
            files.dir(), c.endless);
    EXPECT_EQ(r.status, 26) << r.output;
    EXPECT_NE(r.output.find("qorlune: input file \"" + c.file + "\": " + c.reason + "\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Error: input file \"" + c.file + "\", cannot read it\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("ran"), std::string::npos) << "the game must not start";
  }
  // A file of exactly the limit is read (its zero bytes then make line 1 bad).
  qortest::CommandRun at_limit = run(
      {loadtest::kRuntime, "--headless", "--no-splash", "--input", "input_at_limit", "game.qor"},
      files.dir(), false);
  EXPECT_EQ(at_limit.status, 26);
  EXPECT_NE(at_limit.output.find("Error: input file \"input_at_limit\", line 1: longer than 4 KiB\n"),
            std::string::npos)
      << at_limit.output;
}

TEST(BadInputFiles, ToolsRefuseFilesTheyCannotUse) {
  BadFiles files;
  struct Case {
    std::vector<std::string> argv;
    std::string message;  // the tool's message names the file and why
    bool endless = false;
  };
  // The tools share one bounded reader: one endless pipe (256 MiB read, then
  // refused) shows its bound; devices and large files show each tool uses it.
  const std::string big = "tool_too_big: File too large (more than 256 MiB)";
  const Case cases[] = {
      {{kQorasm, "folder"}, "qorasm: cannot read 'folder': Is a directory"},
      {{kQorasm, "-d", "folder"}, "qorasm: cannot read 'folder': Is a directory"},
      {{kQorasm, "missing.qasm"}, "qorasm: cannot read 'missing.qasm': No such file or directory"},
      {{kQorasm, "loop"}, "qorasm: cannot read 'loop': Too many levels of symbolic links"},
      {{kQorasm, "-d", "/dev/zero"}, "qorasm: cannot read '/dev/zero': Not a regular file or a pipe"},
      {{kQorasm, "tool_too_big", "-o", "out"}, "qorasm: cannot read 'tool_too_big': File too large (more than 256 MiB)"},
      {{kQorasm, "-d", "/dev/stdin"}, "qorasm: cannot read '/dev/stdin': File too large (more than 256 MiB)", true},
      {{kQorasm, "-d", "truncated.qor", "-o", "out"}, "qorasm: truncated.qor: program image truncated"},
      {{kQorasm, "-d", "garbage.bin", "-o", "out"}, "qorasm: garbage.bin: not a program image"},
      {{kQorasm, "garbage.bin", "-o", "out"}, "qorasm: 'garbage.bin' looks like a program image"},
      {{kQorasm, "--self-contained", "folder", "game.qasm", "-o", "out"}, "qorasm: cannot read 'folder': Is a directory"},
      {{kQorasm, "--self-contained", "runtime", "--data", "/dev/zero", "game.qasm", "-o", "out"},
       "qorasm: cannot read '/dev/zero': Not a regular file or a pipe"},
      {{kQorasm, "--self-contained", "runtime", "truncated.qor", "-o", "out"}, "qorasm: truncated.qor: program image truncated"},

      {{kQorkit, "pal", "out", "folder"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "pal", "out", "/dev/zero"}, "qorkit: /dev/zero: Not a regular file or a pipe"},
      {{kQorkit, "pal", "out", "garbage.bin"}, "qorkit: garbage.bin: "},
      {{kQorkit, "fpg", "out", "1=folder"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "fpg", "out", "1=tool_too_big"}, "qorkit: " + big},
      {{kQorkit, "map", "out", "loop"}, "qorkit: loop: Too many levels of symbolic links"},
      {{kQorkit, "map", "out", "empty"}, "qorkit: empty: "},
      {{kQorkit, "fnt", "out", "/dev/zero"}, "qorkit: /dev/zero: Not a regular file or a pipe"},
      {{kQorkit, "fnt", "out", "garbage.bin"}, "qorkit: garbage.bin: "},
      {{kQorkit, "pack", "create", "out", "folder", "texts.txt"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "pack", "create", "out", "truncated.qor", "texts.txt"}, "qorkit: truncated.qor: not a program image"},
      {{kQorkit, "pack", "create", "out", "game.qor", "folder"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "pack", "create", "out", "game.qor", "/dev/zero"}, "qorkit: /dev/zero: Not a regular file or a pipe"},
      {{kQorkit, "pack", "list", "folder"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "pack", "list", "garbage.bin"}, "qorkit: garbage.bin: not a usable pack file"},
      {{kQorkit, "pack", "extract", "truncated.qor", "out"}, "qorkit: truncated.qor: not a usable pack file"},
      {{kQorkit, "pack", "extract", "/dev/zero", "out"}, "qorkit: /dev/zero: Not a regular file or a pipe"},
      {{kQorkit, "bundle", "out", "folder", "game.qor"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "bundle", "out", "runtime", "missing.qor"}, "qorkit: missing.qor: No such file or directory"},
      {{kQorkit, "bundle", "out", "runtime", "garbage.bin"}, "qorkit: garbage.bin: not a program image"},
      {{kQorkit, "bundle", "out", "runtime", "game.qor", "empty"}, "qorkit: empty: not a folder"},

      {{loadtest::kQortexts, "write", "folder", "out"}, "qortexts: cannot read folder: Is a directory"},
      {{loadtest::kQortexts, "write", "/dev/zero", "out"}, "qortexts: cannot read /dev/zero: Not a regular file or a pipe"},
      {{loadtest::kQortexts, "write", "tool_too_big", "out"}, "qortexts: cannot read " + big},
      {{loadtest::kQortexts, "write", "missing.txt", "out"}, "qortexts: cannot read missing.txt: No such file or directory"},
      {{loadtest::kQortexts, "write", "garbage.bin", "out"}, "qortexts: garbage.bin: not a text file (a zero byte at offset 1)"},
      {{loadtest::kQortexts, "append", "folder", "texts.txt"}, "qortexts: folder: not a regular file"},
      {{loadtest::kQortexts, "append", "/dev/null", "texts.txt"}, "qortexts: /dev/null: not a regular file"},
      {{loadtest::kQortexts, "append", "missing", "texts.txt"}, "qortexts: cannot open: missing"},
      {{loadtest::kQortexts, "append", "runtime", "loop"}, "qortexts: cannot read loop: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (size_t k = 1; k < c.argv.size(); k++) line += c.argv[k] + " ";
    SCOPED_TRACE(line);
    qortest::CommandRun r = run(c.argv, files.dir(), c.endless);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(exists(files.dir() + "/out")) << "nothing is written after a refusal";
  }
}

// A wrong command line is status 2 for every tool, with a message on what
// is wrong.
TEST(BadInputFiles, ToolsRefuseWrongCommandLinesWithStatusTwo) {
  BadFiles files;
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  const Case cases[] = {
      {{kQorasm}, "usage:"},
      {{kQorasm, "--bogus", "game.qasm"}, "qorasm: unknown option '--bogus'"},
      {{kQorasm, "game.qasm", "texts.txt"}, "qorasm: more than one input file"},
      {{kQorasm, "game.qasm", "-o"}, "qorasm: -o needs a file name"},
      {{kQorasm, "-d", "--self-contained", "runtime", "game.qor"}, "do not go together"},
      {{kQorasm, "--data", "texts.txt", "game.qasm"}, "--data only goes with --self-contained"},
      {{kQorkit}, "qorkit: no command given"},
      {{kQorkit, "pack", "unpack", "x"}, "qorkit: unknown pack command unpack"},
      {{loadtest::kQortexts}, "qortexts: no command given"},
      {{loadtest::kQortexts, "frob", "a", "b"}, "qortexts: unknown command: frob"},
      {{loadtest::kQortexts, "write", "texts.txt"}, "qortexts: missing file name"},
      {{loadtest::kQortexts, "write", "texts.txt", "out", "--key"}, "qortexts: --key needs a value"},
      {{loadtest::kQortexts, "write", "texts.txt", "out", "--encipher", "--key", "ABC"}, "four characters"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (size_t k = 1; k < c.argv.size(); k++) line += c.argv[k] + " ";
    SCOPED_TRACE(line);
    qortest::CommandRun r = run(c.argv, files.dir(), false);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(exists(files.dir() + "/out"));
  }
}

// Good inputs and an output that cannot be written (a folder stands in its
// place): status 1, naming the output.
TEST(BadInputFiles, ToolsThatCannotWriteTheirOutputEndWithStatusOne) {
  BadFiles files;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{kQorasm, "game.qasm", "-o", "folder"}, "qorasm: cannot write 'folder': Is a directory"},
      {{kQorasm, "-d", "game.qor", "-o", "folder"}, "qorasm: cannot write 'folder': Is a directory"},
      {{kQorkit, "pal", "folder", "colours.txt"}, "qorkit: folder: Is a directory"},
      {{kQorkit, "pack", "create", "folder", "game.qor", "colours.txt"}, "qorkit: folder: Is a directory"},
      {{loadtest::kQortexts, "write", "texts.txt", "folder"}, "qortexts: cannot open for writing: folder"},
  };
  for (const auto& [argv, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(argv));
    qortest::CommandRun r = run(argv, files.dir(), false);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
  }
}

}  // namespace
