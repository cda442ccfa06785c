// Files the runtime writes, under faults injected from outside: a small file
// system filled to the brim, and a file-size limit. Whatever fails, the file
// that was there keeps every byte, no temporary or empty file is left, the
// game hears of it as a run-time error, and the run goes on. Save names
// whose extension is "." or ".." never reach the parent folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loader_support.h"
#include "process_runner.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every path under `dir`, relative to it and sorted.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    out.push_back(entry.path().lexically_relative(dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

Bytes pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 31 + size_t(seed));
  return b;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A 64 KiB file system of its own, mounted for one test.
class SmallFileSystem {
 public:
  SmallFileSystem() : dir_(qortest::make_temp_dir()) {
    auto r = qortest::run_command({"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", dir_});
    mounted_ = r.status == 0;
    why_ = r.output;
  }
  ~SmallFileSystem() {
    if (mounted_) qortest::run_command({"umount", dir_});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }
  // Takes every byte that is left.
  void fill() {
    std::FILE* f = std::fopen((dir_ + "/fill").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    const Bytes chunk(512, 0xEE);
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
    }
    while (std::fputc(0xEE, f) != EOF) {
    }
    std::fclose(f);
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

#define MOUNT_OR_SKIP(fsys)                                                              \
  if (!(fsys).mounted())                                                                 \
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (it needs root): " << (fsys).why()

// Makes a 100 x 50 map (6394 bytes as a MAP file), saves it over save.map
// and shot.pcx, and ends with status 40 + 2 * save_map's result + save_pcx's.
std::string saving_program(bool ignore_123) {
  std::string s = ".global code, r_map, r_pcx\nprocess main\n";
  if (ignore_123) s += "    push 123\n    call_builtin_drop ignore_error\n";
  s += R"(    push code
    push 100
    push 50
    push 50
    push 25
    push 7
    call_builtin new_map
    store_pop
    push r_map
    push 0
    push_global code
    push "save.map"
    call_builtin save_map
    store_pop
    push r_pcx
    push 0
    push_global code
    push "shot.pcx"
    call_builtin save_pcx
    store_pop
    push "went on"
    push 40
    push_global r_map
    push 2
    mul
    add
    push_global r_pcx
    add
    call_builtin exit
end
)";
  return s;
}

const std::vector<std::string> kHeadless = {QORLUNE_BIN, "--headless", "--fixed-clock",
                                            "--no-splash"};

// The old files both saves replace, bigger than the 1 KiB limit used below;
// both new files are bigger than it too (the PCX is about 1.7 KiB).
const Bytes kOldMap = pattern(8192, 1);
const Bytes kOldPcx = pattern(5000, 2);

struct SaveFault {
  const char* name;
  bool full_disk;   // else a 1 KiB file-size limit on a roomy disk
  bool ignore_123;  // the game ignores error 123 and carries on
  const char* reason;
};

const SaveFault kSaveFaults[] = {
    {"full_disk_ignored", true, true, "No space left on device"},
    {"full_disk_reported", true, false, "No space left on device"},
    {"size_limit_ignored", false, true, "File too large"},
    {"size_limit_reported", false, false, "File too large"},
};

class SaveUnderFault : public testing::TestWithParam<SaveFault> {};

TEST_P(SaveUnderFault, OldFileStaysWholeAndTheGameIsTold) {
  const SaveFault& c = GetParam();
  std::optional<SmallFileSystem> small;
  std::optional<qortest::ScratchDir> roomy;
  std::string dir;
  if (c.full_disk) {
    small.emplace();
    MOUNT_OR_SKIP(*small);
    dir = small->dir();
  } else {
    dir = roomy.emplace().path();
  }
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(saving_program(c.ignore_123)));
  qortest::write_file(dir + "/save.map", kOldMap);
  qortest::write_file(dir + "/shot.pcx", kOldPcx);
  std::vector<std::string> argv = kHeadless;
  if (c.full_disk)
    small->fill();
  else
    argv.insert(argv.begin(), {"prlimit", "--fsize=1024", "--"});
  argv.push_back("game.qor");
  qortest::CommandRun run = qortest::run_command(argv, dir);

  EXPECT_EQ(qortest::read_file(dir + "/save.map"), kOldMap);
  EXPECT_EQ(qortest::read_file(dir + "/shot.pcx"), kOldPcx);
  std::vector<std::string> want = {"game.qor", "save.map", "shot.pcx"};
  if (c.full_disk) want.insert(want.begin(), "fill");
  EXPECT_EQ(listing(dir), want) << "no temporary is left";
  EXPECT_TRUE(contains(run.output, std::string("Cannot write save.map (") + c.reason + ")"))
      << run.output;
  if (c.ignore_123) {
    // Both saves returned 0 and the game went on to its own end.
    EXPECT_EQ(run.status, 40) << run.output;
    EXPECT_TRUE(contains(run.output, "went on\n")) << run.output;
    EXPECT_TRUE(contains(run.output, std::string("Cannot write shot.pcx (") + c.reason + ")"))
        << run.output;
  } else {
    EXPECT_EQ(run.status, 26) << run.output;
    EXPECT_TRUE(contains(run.output, loadtest::error_report(123, "save_map"))) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(FileWrites, SaveUnderFault, testing::ValuesIn(kSaveFaults),
                         [](const auto& p) { return std::string(p.param.name); });

// Ctrl+Alt+P at frame 2, Ctrl+Alt+0 (recording) from frame 3, a PNG of
// frame 1 and of every frame: on a roomy disk every picture is there, on a
// full one none is, not even empty, and the run still reaches its end.
TEST(FileWrites, PicturesOnAFullDiskLeaveNothingAndTheRunGoesOn) {
  const std::string input =
      "2 key down 29\n2 key down 56\n2 key down 25\n"
      "3 key up 25\n3 key down 11\n"
      "4 key up 11\n4 key up 56\n4 key up 29\n";
  const std::vector<std::string> pictures = {"SNAP0000.PCX", "frame.png", "frames/frame000001.png",
                                             "qorlune-recording/out00008.bmp"};
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "roomy disk");
    std::optional<SmallFileSystem> small;
    std::optional<qortest::ScratchDir> roomy;
    std::string dir;
    if (full) {
      small.emplace();
      MOUNT_OR_SKIP(*small);
      dir = small->dir();
    } else {
      dir = roomy.emplace().path();
    }
    qortest::write_file(dir + "/game.qor",
                        qortest::assemble_or_fail(loadtest::frame_counter_program(12)));
    qortest::write_text(dir + "/input.txt", input);
    if (full) small->fill();
    std::vector<std::string> argv = kHeadless;
    argv.insert(argv.end(), {"--input", "input.txt", "--dump-frame", "1=frame.png",
                             "--dump-frames", "frames", "game.qor"});
    qortest::CommandRun run = qortest::run_command(argv, dir);
    EXPECT_EQ(run.status, 12) << run.output;
    for (const std::string& p : pictures) {
      SCOPED_TRACE(p);
      if (!full) {
        EXPECT_GT(qortest::read_file(dir + "/" + p).size(), 100u);
        continue;
      }
      EXPECT_FALSE(fs::exists(dir + "/" + p));
      EXPECT_TRUE(contains(run.output, "Cannot write " + p + " (No space left on device)"))
          << run.output;
    }
    if (full) {
      // Only what was there, and the two folders the runtime made, empty.
      EXPECT_EQ(listing(dir), (std::vector<std::string>{"fill", "frames", "game.qor", "input.txt",
                                                        "qorlune-recording"}));
    }
  }
}

// "x..." has the extension "..": as a folder it would put the file into the
// parent. The runtime writes and reads such names in the game's own folder.
TEST(FileWrites, SaveNamesNeverEscapeTheirFolder) {
  qortest::ScratchDir root;
  const std::string game = root.path() + "/game";
  fs::create_directory(game);
  qortest::write_file(root.path() + "/y...", pattern(1394 + 4, 3));
  const char* program = R"(
.global code, r_map, r_pcx, r_load
process main
    push 143
    call_builtin_drop ignore_error
    push code
    push 4
    push 3
    push 2
    push 1
    push 9
    call_builtin new_map
    store_pop
    push r_map
    push 0
    push_global code
    push "x..."
    call_builtin save_map
    store_pop
    push r_pcx
    push 0
    push_global code
    push "dir\\p.."
    call_builtin save_pcx
    store_pop
    push r_load
    push "y..."
    call_builtin load_map/pcx
    store_pop
    push "saved"
    push_global r_map
    push_global r_pcx
    push 2
    mul
    add
    push_global r_load
    push 4
    mul
    add
    call_builtin exit
end
)";
  qortest::write_file(game + "/game.qor", qortest::assemble_or_fail(program));
  std::vector<std::string> argv = kHeadless;
  argv.push_back("game.qor");
  qortest::CommandRun run = qortest::run_command(argv, game);
  // Both saves succeeded (1 + 2) and "y..." was not found beside the game.
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(listing(root.path()),
            (std::vector<std::string>{"game", "game/game.qor", "game/p..", "game/x...", "y..."}));
  EXPECT_EQ(qortest::read_file(game + "/x...").size(), 1394u + 12u);
  EXPECT_TRUE(contains(run.output, "The extension of x... cannot name a folder")) << run.output;
  EXPECT_TRUE(contains(run.output, "The extension of dir/p.. cannot name a folder")) << run.output;
}

}  // namespace
