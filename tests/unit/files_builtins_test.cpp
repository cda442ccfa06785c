// The file built-ins run by a program: handles, modes, transfers in units,
// buffer checks, listings, file details and directory changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "game_files.h"
#include "process_runner.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

using FilesTest = LookupDirTest;

// Wraps a name in double quotes so that the assembled program sees a string literal.
std::string q(const std::string& s) { return "\"" + s + "\""; }

// Traced: the opens give 1 and then 3, and closing 1 returns 1. Reopening gives 1 again. fclose(0)
// returns 0 and leaves both 1 and 3 closed, since the next open is 1. The missing file gives 0
// without an error. With 170 ignored, closing 3 (already shut) and 2 (even) both return 0.
TEST_F(FilesTest, HandlesAreOddSlotsAndComeBackAfterClose) {
  write_text("a.txt", "a");
  VmRun run = run_body(call("r0", "fopen", {q("a.txt"), q("r")}) +
                       call("r1", "fopen", {q("a.txt"), q("r")}) + call("r2", "fclose", {"1"}) +
                       call("r3", "fopen", {q("a.txt"), q("r")}) + call("r4", "fclose", {"0"}) +
                       call("r5", "fopen", {q("a.txt"), q("r")}) + call("r6", "fopen", {q("none.txt"), q("r")}) +
                       ignoring({170}) + call("r7", "fclose", {"3"}) + call("r8", "fclose", {"2"}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  const int32_t want[] = {1, 3, 1, 1, 0, 1, 0, 0, 0};
  for (int k = 0; k < 9; k++) EXPECT_EQ(r(k), want[k]) << "r" << k;
}

// The name is tried as given, then under a folder named by its extension, then as its last
// component alone, then as that component under the extension folder. Doubled backslashes reach
// the game as single ones and act as separators, and a drive prefix is dropped.
TEST_F(FilesTest, OpenTriesTheNameThenTheExtensionFolderThenTheLastComponent) {
  struct Case {
    const char* name;
    const char* present;  // the one file there
    bool found;
  };
  const Case cases[] = {
      {"sub/a.txt", "sub/a.txt", true},
      {"sub/a.txt", "txt/sub/a.txt", true},
      {"sub/a.txt", "a.txt", true},
      {"sub/a.txt", "txt/a.txt", true},
      {"/nowhere/a.txt", "txt/nowhere/a.txt", true},
      {"sub\\\\a.txt", "sub/a.txt", true},
      {"C:\\\\sub\\\\a.txt", "sub/a.txt", true},
      {"sub/a", "a", true},
      {"sub/a.txt", "SUB/A.TXT", false},  // no case variants
      {"sub/a.txt", "b.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.present);
    enter_fresh_dir();
    put(c.present, "Q");
    // The fread runs only when fopen returned a handle; jump_false skips to @none otherwise.
    VmRun run = run_body(set("unit_size", 1) + call("r0", "fopen", {q(c.name), q("r")}) +
                         "    push_global r0\n    jump_false @none\n" + call("r1", "fread", {"buf", "1", "*r0"}) +
                         "@none:\n");
    ASSERT_TRUE(run.loaded) << run.asm_error;
    EXPECT_EQ(error_of(run), 0) << run.output;
    EXPECT_EQ(r(0) != 0, c.found);
    if (c.found) {
      EXPECT_EQ(word(kBuf) & 0xFF, 'Q');
    }
  }
}

// "rw" acts as plain read and leaves "old" alone, while "x", "wx" and "rb" give 166. With r+, "xy"
// overwrites the first two bytes of "old" and gives "xyd". Errors 122 and 124 are ignored so that
// writing through a read-only handle does not end the run.
TEST_F(FilesTest, ModesAreMadeOfReadWriteAppendAndPlus) {
  struct Case {
    const char* mode;
    bool exists;  // the file is there before
    int error;    // error reported, 0 for none
    bool opened;
    const char* after;  // the file's content after writing "xy" (if opened)
  };
  const Case cases[] = {
      {"r", true, 0, true, "old"},   {"w", true, 0, true, "xy"},      {"a", true, 0, true, "oldxy"},
      {"r+", true, 0, true, "xyd"},  {"w+", false, 0, true, "xy"},    {"a+", true, 0, true, "oldxy"},
      {"r", false, 0, false, ""},    {"rw", true, 0, true, "old"},    {"x", true, 166, false, "old"},
      {"wx", true, 166, false, "old"}, {"rb", true, 166, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    enter_fresh_dir();
    if (c.exists) write_text("f.dat", "old");
    VmRun run = run_body(ignoring({122, 124}) + call("r0", "fopen", {q("f.dat"), q(c.mode)}) +
                         set("buf", 'x' | 'y' << 8) + set("unit_size", 1) +
                         "    push_global r0\n    jump_false @skip\n" +
                         call("r1", "fwrite", {"buf", "2", "*r0"}) + "    push r2\n    push_global r0\n" +
                         "    call_builtin fclose\n    store_pop\n@skip:\n");
    ASSERT_TRUE(run.loaded) << run.asm_error;
    EXPECT_EQ(error_of(run), c.error) << run.output;
    // After a mode error, none of the later checks apply to this case.
    if (c.error) continue;
    EXPECT_EQ(r(0) != 0, c.opened);
    if (c.exists || c.opened) {
      std::vector<uint8_t> got = read_file("f.dat");
      EXPECT_EQ(std::string(got.begin(), got.end()), c.after);
    }
  }
}

// A game that opened every slot could empty a file while being refused.
TEST_F(FilesTest, EveryHandleInUseRefusesBeforeTouchingTheFile) {
  write_text("a.txt", "a");
  write_text("keep.txt", "precious");
  std::string open_all;
  // Thirty-two opens take every slot; the last one is handle 2 * 31 + 1 = 63, which is why closing
  // 63 returns 1.
  for (int k = 0; k < 32; k++) open_all += call("", "fopen", {q("a.txt"), q("r")});
  // Opening with "w" would empty keep.txt, so the refusal (169) must come before the file is
  // opened.
  const std::string last = call("r0", "fopen", {q("keep.txt"), q("w")}) + call("r1", "fclose", {"63"});
  VmRun run = run_body(open_all + ignoring({169}) + last);
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(r(0), 0);
  EXPECT_EQ(r(1), 1);
  EXPECT_EQ(read_file("keep.txt"), text_bytes("precious"));

  // Without ignoring, the error is reported and the content is still intact.
  VmRun reported = run_body(open_all + last);
  EXPECT_EQ(error_of(reported), 169) << reported.output;
  EXPECT_EQ(read_file("keep.txt"), text_bytes("precious"));
}

// Traced: 10 bytes in units of 4 with count 3 asks for 12, fills 10 and zeroes 2. With 8 bytes the
// third unit has no byte at all, giving error 127. A unit of 0 or -3 is stored as 1. Bytes past
// the filled and zeroed ones keep 0x5A, the buffer's content before the read.
TEST_F(FilesTest, ReadCountsPartialUnitsAndZeroesTheirMissingBytes) {
  struct Case {
    int file_bytes;
    int unit;
    int count;
    int error;
    int filled;  // bytes of buf taken from the file
    int zeroed;  // bytes after them set to 0
  };
  const Case cases[] = {
      {10, 4, 3, 0, 10, 2}, {8, 4, 3, 127, 0, 0}, {10, 1, 10, 0, 10, 0}, {10, 1, 11, 127, 0, 0},
      {10, 0, 4, 0, 4, 0},  {10, -3, 4, 0, 4, 0}, {10, 3, 4, 0, 10, 2},  {10, 4, 0, 0, 0, 0},
  };
  std::vector<uint8_t> content;
  for (int k = 0; k < 10; k++) content.push_back(uint8_t(0xA0 + k));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_bytes << " bytes, unit " << c.unit << ", count " << c.count);
    enter_fresh_dir();
    write_file("in.dat", std::vector<uint8_t>(content.begin(), content.begin() + c.file_bytes));
    VmRun run = run_body(set("unit_size", c.unit) + call("r0", "fopen", {q("in.dat"), q("r")}) +
                         call("r1", "fread", {"buf", std::to_string(c.count), "*r0"}) +
                         call("r2", "ftell", {"*r0"}));
    ASSERT_TRUE(run.loaded) << run.asm_error;
    EXPECT_EQ(error_of(run), c.error) << run.output;
    if (c.error) continue;
    // fread returns 1 even when its last unit was partial.
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(word(qor::w::unit_size), c.unit > 0 ? c.unit : 1);
    // 8 words give the 32 bytes checked below.
    std::vector<uint8_t> got = bytes_at(kBuf, 8);
    for (int k = 0; k < 32; k++) {
      uint8_t want = k < c.filled ? content[size_t(k)] : k < c.filled + c.zeroed ? 0 : 0x5A;
      EXPECT_EQ(got[size_t(k)], want) << "byte " << k;
    }
  }
}

// Traced: reading 5 bytes leaves the position at byte 5, which is 2 units of 4 when rounded up,
// and the length is 10 bytes, or 3 units. fseek counts in units: 1 from the start (whence 0) is
// byte 4. -1 from the end (whence 2) is byte 6. -2 from the current place (whence 1) in units of 1
// gives 4.
TEST_F(FilesTest, PositionAndLengthAreRoundedUpToUnits) {
  write_text("in.dat", "0123456789");
  VmRun run = run_body(set("unit_size", 1) + call("r0", "fopen", {q("in.dat"), q("r")}) +
                       call("", "fread", {"buf", "5", "*r0"}) + set("unit_size", 4) +
                       call("r1", "ftell", {"*r0"}) + call("r2", "filelength", {"*r0"}) +
                       call("r3", "ftell", {"*r0"}) + call("", "fseek", {"*r0", "1", "0"}) +
                       call("r4", "ftell", {"*r0"}) + call("", "fseek", {"*r0", "-1", "2"}) +
                       set("unit_size", 1) + call("r5", "ftell", {"*r0"}) + call("", "fseek", {"*r0", "-2", "1"}) +
                       call("r6", "ftell", {"*r0"}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  EXPECT_EQ(r(1), 2);  // 5 bytes = 2 units of 4
  EXPECT_EQ(r(2), 3);  // 10 bytes
  EXPECT_EQ(r(3), 2);  // the position is kept
  EXPECT_EQ(r(4), 1);
  EXPECT_EQ(r(5), 6);  // 10 - 4
  EXPECT_EQ(r(6), 4);
}

TEST_F(FilesTest, InvalidHandlesAreError170) {
  // 0, an even handle, 65 past the last handle 63, -1, and 5, which is odd but was never opened.
  const char* const handles[] = {"0", "2", "65", "-1", "5"};
  for (const char* fn : {"ftell", "filelength"})
    for (const char* h : handles) {
      SCOPED_TRACE(std::string(fn) + " " + h);
      VmRun run = run_body(call("r0", fn, {h}));
      EXPECT_EQ(error_of(run), 170) << run.output;
    }
}

// The end of a transfer is measured in bytes, and both ends lie in one area.
TEST_F(FilesTest, TransfersMustFitOneAreaWhole) {
  // At 100000 bytes the file never limits a transfer, so only the buffer checks decide.
  write_file("in.dat", std::vector<uint8_t>(100000, 7));
  struct Case {
    const char* what;
    bool in_block;   // the buffer is the 10-word block plus `at`, else word `at`
    int64_t at;
    int unit, count;
    bool fits;
  };
  // Units of 3 with count 13 are 39 bytes, which fit the 40-byte block, while count 14 is 42 bytes
  // and does not. Starting 6000 words before the block with 6005 words would end inside it, but
  // spans two areas.
  const Case cases[] = {
      {"10 words into a 10-word block", true, 0, 4, 10, true},
      {"one word further", true, 1, 4, 10, false},
      {"39 bytes in units of 3", true, 0, 3, 13, true},
      {"42 bytes in units of 3 (42/4 truncated would pass)", true, 0, 3, 14, false},
      {"a negative count", false, kBuf, 4, -1, false},
      {"word 0", false, 0, 4, 1, false},
      {"from the program part into the block", true, -6000, 4, 6005, false},
      {"past the end of the program part", false, 0x7FFFFFF0, 1, 1, false},
      {"nothing at the block's end", true, 10, 4, 0, true},
  };
  for (const char* fn : {"fread", "fwrite"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fn) + ": " + c.what);
      // Builds the buffer address into r2: either the block base r9 plus `at`, or `at` itself.
      std::string buffer = "    push r2\n";
      buffer += c.in_block ? "    push_global r9\n    push " + std::to_string(c.at) + "\n    add\n"
                           : "    push " + std::to_string(c.at) + "\n";
      buffer += "    store_pop\n";
      VmRun run = run_body(call("r9", "malloc", {"10"}) + call("r0", "fopen", {q("in.dat"), q("r+")}) +
                           set("unit_size", c.unit) + buffer +
                           "    push r1\n    push_global r2\n    push " + std::to_string(c.count) +
                           "\n    push_global r0\n    call_builtin " + fn + "\n    store_pop\n");
      ASSERT_TRUE(run.loaded) << run.asm_error;
      // A refused fread is reported as 125 and a refused fwrite as 122.
      const int refused = std::string(fn) == "fread" ? 125 : 122;
      EXPECT_EQ(error_of(run), c.fits ? 0 : refused) << run.output;
      if (c.fits) {
        EXPECT_EQ(r(1), 1);
      }
      // The word before the block is never written.
      ASSERT_GT(r(9), 0);
      EXPECT_EQ(word(r(9) - 1), 0);
    }
}

// Names starting with a dot are left out, and "*.*" needs a dot, so "noext" is missing there. Byte
// order puts "C.TXT" before the lower-case names. Type 16 lists folders, including "..". The long
// name appears in no list.
TEST_F(FilesTest, ListingsSkipHiddenNamesAndSortThem) {
  for (const char* f : {"b.txt", "a.dat", "noext", ".hidden", "C.TXT", "averyverylongname.txt"}) write_text(f, "x");
  fs::create_directories("sub1");
  fs::create_directories("sub2.d");
  struct Case {
    const char* mask;
    int type;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.*", 0, {"C.TXT", "a.dat", "b.txt"}},
      {"*", 0, {"C.TXT", "a.dat", "b.txt", "noext"}},
      {"*.txt", 0, {"C.TXT", "b.txt"}},
      {"[ab]*", 0, {"a.dat", "b.txt"}},
      {"?.*", 0, {"C.TXT", "a.dat", "b.txt"}},
      {"*", 16, {"..", "sub1", "sub2.d"}},
      {"sub1", 16, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mask << " type " << c.type);
    // Notes printed to stderr during the listing are captured and discarded.
    testing::internal::CaptureStderr();
    VmRun run = run_body(call("r0", "get_dirinfo", {q(c.mask), std::to_string(c.type)}));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run.loaded) << run.asm_error;
    // The dirinfo area holds the count, then one string address per name, then a terminating 0.
    ASSERT_EQ(r(0), int32_t(c.names.size()));
    ASSERT_EQ(word(qor::w::dirinfo), int32_t(c.names.size()));
    for (size_t k = 0; k < c.names.size(); k++) EXPECT_EQ(string_at(word(qor::w::dirinfo + 1 + int32_t(k))), c.names[k]);
    EXPECT_EQ(word(qor::w::dirinfo + 1 + int32_t(c.names.size())), 0);
  }
}

TEST_F(FilesTest, ListingsNeverOverflowTheirAreas) {
  // 1100 short names plus one long one. Only 1025 are listed (f10000 to f11024), and stderr names
  // the long file and the limit.
  for (int k = 0; k < 1100; k++) write_text("f" + std::to_string(10000 + k) + ".x", "");
  write_text("a_name_of_twenty.txt", "");
  testing::internal::CaptureStderr();
  VmRun run = run_body(call("r0", "get_dirinfo", {q("*"), "0"}), ".set fileinfo = 0x600DF00D\n");
  std::string note = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  EXPECT_EQ(r(0), 1025);
  // fileinfo was set to a marker before the run; it is unchanged, so the listing did not spill
  // into it.
  EXPECT_EQ(word(qor::w::fileinfo), 0x600DF00D);
  EXPECT_EQ(string_at(word(qor::w::dirinfo + 1)), "f10000.x");
  EXPECT_EQ(string_at(word(qor::w::dirinfo + 1025)), "f11024.x");
  EXPECT_NE(note.find("a_name_of_twenty.txt"), std::string::npos) << note;
  EXPECT_NE(note.find("1025"), std::string::npos) << note;
}

TEST_F(FilesTest, FileInfoGivesPartsSizeDateAndType) {
  write_text("x.txt", "0123456789");
  write_text("abcdefghijklmnop.longextension", "");
  fs::create_directories("sub");
  write_text("sub/x.txt", "");
  std::tm tm{};
  tm.tm_year = 2021 - 1900, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 5, tm.tm_min = 6, tm.tm_sec = 9;
  // With -1, mktime decides daylight saving itself, so the time read back is still 05:06 local.
  tm.tm_isdst = -1;
  utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(utime("x.txt", &times), 0);
  VmRun run = run_body(set("unit_size", 4) + call("r0", "get_fileinfo", {q("x.txt")}) +
                       call("r1", "get_fileinfo", {q("sub/x.txt")}) + call("r2", "get_fileinfo", {q("none")}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(r(0), 1);
  EXPECT_EQ(r(1), 0);
  EXPECT_EQ(r(2), 0);
  const int32_t fi = qor::w::fileinfo;
  EXPECT_EQ(string_at(fi + 1), "X.TXT");
  EXPECT_EQ(string_at(fi + 67), "");
  EXPECT_EQ(string_at(fi + 132), "X");
  EXPECT_EQ(string_at(fi + 136), ".TXT");
  // Traced: 10 bytes in units of 4 is 3 units. The date follows as day 4, month 3 (tm_mon 2 + 1)
  // and year 2021. The time follows as 5, 6 and 8, since 9 seconds come back as 8. The type is 0
  // for a file.
  const int32_t want[] = {3, 4, 3, 2021, 5, 6, 8, 0};  // size in units, date, time (even seconds), type
  for (int k = 0; k < 8; k++) EXPECT_EQ(word(fi + 138 + k), want[k]) << "word " << 138 + k;

  // Parts longer than their fields are cut inside them.
  VmRun cut = run_body(call("r0", "get_fileinfo", {q("a*.longextension")}), ".set fileinfo+135 = 77\n");
  EXPECT_EQ(r(0), 1);
  EXPECT_EQ(string_at(fi + 1), "A*.LONGEXTENSION");
  EXPECT_EQ(string_at(fi + 132), "A*");
  EXPECT_EQ(string_at(fi + 136), ".LONGEX");
  EXPECT_EQ(word(fi + 135), 77);
  EXPECT_EQ(word(fi + 138), 0);
  (void)cut;
}

// mkdir makes every level and accepts a trailing slash or doubled backslashes. remove with "*.tmp"
// takes "y.TMP" too, and the empty folder, but not the folder with a file in it. chdir returns 1
// or 0, and the later mkdir is relative to a/b.
TEST_F(FilesTest, MakeChangeAndRemoveDirectories) {
  write_text("x.tmp", "");
  write_text("y.TMP", "");
  write_text("z.txt", "");
  fs::create_directories("empty");
  put("full/inside.txt", "");
  const fs::path here = fs::current_path();
  VmRun run = run_body(call("", "mkdir", {q("a/b/c/")}) + call("", "mkdir", {q("d\\\\e")}) +
                       call("", "remove", {q("*.tmp")}) + call("r0", "chdir", {q("a/b")}) +
                       call("r1", "chdir", {q("missing")}) + call("", "mkdir", {q("made_in_b")}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  // Run in-process, the game's chdir stays in force after it.
  EXPECT_EQ(fs::current_path(), here / "a/b");
  // The test's own directory is restored before the remaining checks, which use relative paths.
  fs::current_path(here);
  EXPECT_TRUE(fs::is_directory("a/b/c"));
  EXPECT_TRUE(fs::is_directory("d/e"));
  EXPECT_FALSE(fs::exists("x.tmp"));
  EXPECT_FALSE(fs::exists("y.TMP"));
  EXPECT_TRUE(fs::exists("z.txt"));
  EXPECT_FALSE(fs::exists("empty"));  // the star lists every folder too
  EXPECT_TRUE(fs::exists("full/inside.txt"));
  EXPECT_EQ(r(0), 1);
  EXPECT_EQ(r(1), 0);
  EXPECT_TRUE(fs::is_directory("a/b/made_in_b"));
}

TEST_F(FilesTest, MkdirDropsTheTrailingSlashOfTheGamesString) {
  // The game's own 20-word string is read back after the call, and it has lost its final slash.
  VmRun run = run_body("    push dir\n    call_builtin_drop mkdir\n", ".string dir 20 = \"a/b/\"\n");
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(string_at(kBuf2 + kBufWords + 1), "a/b");
  EXPECT_TRUE(fs::is_directory("a/b"));
}

}  // namespace
}  // namespace qortest
