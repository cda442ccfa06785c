// Files a game replaces (save, enciphered and compressed files) under faults
// made from outside: a folder it may not write, a file-size limit that stops
// the writes (a full disk as the runtime sees it), and the process killed
// between its steps. Either the old content or the new one is there,
// whole, and the game sees its failure result. The kill comes from strace's
// fault injection, at the step between writing and renaming. Compressed files are also
// checked with zlib's own command-line tool (zlib-flate, from qpdf).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const uint8_t kCompressedMarker[8] = {'z', 'x', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};

Bytes text_of(size_t size) {
  std::string t;
  for (int k = 0; t.size() < size; k++)
    t += "Round " + std::to_string(k) + " score " + std::to_string(k * 7919 % 100000) + " lives 3\n";
  return Bytes(t.begin(), t.end());
}

Bytes compressed_file(const Bytes& plain) {
  Bytes z(compressBound(uLong(plain.size())));
  uLongf n = uLongf(z.size());
  if (compress(z.data(), &n, plain.data(), uLong(plain.size())) != Z_OK) return {};
  Bytes f(kCompressedMarker, kCompressedMarker + 8);
  for (int k = 0; k < 4; k++) f.push_back(uint8_t(plain.size() >> (8 * k)));
  f.insert(f.end(), z.begin(), z.begin() + long(n));
  return f;
}

// A game that calls `fn` with `args` once and ends with status 1 when the
// result was nonzero, 0 otherwise.
std::string game(const std::string& fn, const std::string& args) {
  return ".global r0\n.array buf 1000\n.set unit_size = 4\nprocess main\n    push r0\n" + args +
         "    call_builtin " + fn +
         "\n    store_pop\n    push \"done\"\n    push_global r0\n    push 0\n    ne\n    call_builtin exit\nend\n";
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

qortest::CommandRun shell(const std::string& script, const std::string& dir) {
  return qortest::run_command({"sh", "-c", script}, dir);
}

struct Replacement {
  const char* fn;
  const char* args;
  const char* file;
  Bytes old_content;
  bool errors;  // reports error 105 on failure (save only returns 0)
};

std::vector<Replacement> replacements() {
  return {
      {"save", "    push \"game.sav\"\n    push buf\n    push 1000\n", "game.sav", Bytes{}, false},
      {"encode_file", "    push \"level.dat\"\n    push \"key\"\n", "level.dat", text_of(4000), true},
      {"compress_file", "    push \"scores.txt\"\n", "scores.txt", text_of(300000), true},
      {"uncompress_file", "    push \"scores.txt\"\n", "scores.txt", compressed_file(text_of(300000)), true},
  };
}

class FileSafety : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = qortest::make_temp_dir();
    chmod(dir_.c_str(), 0777);
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0777);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Puts the game and the file it replaces (old content) in the folder.
  void prepare(const Replacement& r) {
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    Bytes old = r.old_content.empty() ? Bytes{'o', 'l', 'd'} : r.old_content;
    qortest::write_file(dir_ + "/game.qor", qortest::assemble_or_fail(game(r.fn, r.args)));
    qortest::write_file(dir_ + "/" + r.file, old);
    chmod((dir_ + "/" + r.file).c_str(), 0666);
    chmod((dir_ + "/game.qor").c_str(), 0644);
  }
  Bytes old_of(const Replacement& r) { return r.old_content.empty() ? Bytes{'o', 'l', 'd'} : r.old_content; }
  // `prefix` runs the game through another command (setpriv).
  std::string run_line(const std::string& prefix = "") {
    return "exec " + prefix + quoted(QORLUNE_BIN) + " game.qor";
  }
  // The names in the folder, the game's own two files aside.
  std::vector<std::string> others(const Replacement& r) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      if (n != "game.qor" && n != r.file) out.push_back(n);
    }
    return out;
  }
  // The game saw its failure result, the old content is whole and nothing
  // was left beside it.
  void expect_refused(const Replacement& r, const qortest::CommandRun& run) {
    if (r.errors) {
      EXPECT_EQ(run.status, 26) << run.output;
      EXPECT_NE(run.output.find("Error 105"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.status, 0) << run.output;
    }
    EXPECT_EQ(qortest::read_file(dir_ + "/" + r.file), old_of(r));
    EXPECT_TRUE(others(r).empty()) << others(r).front();
  }
  std::string dir_;
};

TEST_F(FileSafety, AReadOnlyFolderKeepsTheOldContent) {
  // Permissions do not stop root: the game then runs as an ordinary user.
  const std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  for (const Replacement& r : replacements()) {
    SCOPED_TRACE(r.fn);
    prepare(r);
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    qortest::CommandRun run = shell(run_line(as_user), dir_);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    expect_refused(r, run);
  }
}

TEST_F(FileSafety, AFullDiskKeepsTheOldContent) {
  for (const Replacement& r : replacements()) {
    SCOPED_TRACE(r.fn);
    prepare(r);
    // Writes beyond 512 bytes fail (the signal that would end the process is ignored).
    qortest::CommandRun run = shell("trap '' XFSZ; ulimit -f 1; " + run_line(), dir_);
    expect_refused(r, run);
  }
}

TEST_F(FileSafety, AProcessKilledBeforeItsRenameKeepsTheOldContent) {
  for (const Replacement& r : replacements()) {
    SCOPED_TRACE(r.fn);
    prepare(r);
    // strace ends the process at its rename: the new content is written
    // beside the old file, and never took its name.
    qortest::CommandRun run = shell(
        "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
        "-e inject=rename,renameat,renameat2:signal=SIGKILL " + run_line().substr(5), dir_);
    ASSERT_EQ(run.output.find("strace: not found"), std::string::npos) << "strace is needed: " << run.output;
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.status, 1) << run.output;
    EXPECT_EQ(run.output.find("done"), std::string::npos) << run.output;
    EXPECT_EQ(qortest::read_file(dir_ + "/" + r.file), old_of(r));
  }
}

TEST_F(FileSafety, WithoutFaultsTheNewContentIsThere) {
  for (const Replacement& r : replacements()) {
    SCOPED_TRACE(r.fn);
    prepare(r);
    qortest::CommandRun run = shell(run_line(), dir_);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(qortest::read_file(dir_ + "/" + r.file), old_of(r));
    EXPECT_TRUE(others(r).empty()) << others(r).front();
  }
}

TEST_F(FileSafety, ZlibFlateExpandsWhatCompressFileWrote) {
  const Bytes plain = text_of(300000);
  qortest::write_file(dir_ + "/game.qor", qortest::assemble_or_fail(game("compress_file", "    push \"scores.txt\"\n")));
  qortest::write_file(dir_ + "/scores.txt", plain);
  qortest::CommandRun run = shell(run_line(), dir_);
  ASSERT_EQ(run.status, 1) << run.output;
  Bytes packed = qortest::read_file(dir_ + "/scores.txt");
  ASSERT_GT(packed.size(), 12u);
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 8), Bytes(kCompressedMarker, kCompressedMarker + 8));
  EXPECT_EQ(packed[8] | packed[9] << 8 | packed[10] << 16 | uint32_t(packed[11]) << 24, plain.size());
  qortest::CommandRun flate = shell("tail -c +13 scores.txt | zlib-flate -uncompress > expanded", dir_);
  ASSERT_EQ(flate.status, 0) << "zlib-flate (Debian package qpdf) is needed: " << flate.output;
  EXPECT_EQ(qortest::read_file(dir_ + "/expanded"), plain);
}

TEST_F(FileSafety, UncompressFileExpandsWhatZlibFlateWrote) {
  const Bytes plain = text_of(300000);
  qortest::write_file(dir_ + "/plain", plain);
  qortest::write_file(dir_ + "/head", Bytes(kCompressedMarker, kCompressedMarker + 8));
  qortest::CommandRun flate = shell("zlib-flate -compress < plain > stream", dir_);
  ASSERT_EQ(flate.status, 0) << "zlib-flate (Debian package qpdf) is needed: " << flate.output;
  Bytes file = qortest::read_file(dir_ + "/head");
  for (int k = 0; k < 4; k++) file.push_back(uint8_t(plain.size() >> (8 * k)));
  Bytes stream = qortest::read_file(dir_ + "/stream");
  file.insert(file.end(), stream.begin(), stream.end());
  qortest::write_file(dir_ + "/scores.txt", file);
  qortest::write_file(dir_ + "/game.qor", qortest::assemble_or_fail(game("uncompress_file", "    push \"scores.txt\"\n")));
  qortest::CommandRun run = shell(run_line(), dir_);
  ASSERT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(qortest::read_file(dir_ + "/scores.txt"), plain);
}

}  // namespace
