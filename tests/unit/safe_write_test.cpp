// Writing a file through a temporary beside it: the target changes only when
// everything was written, and nothing is left behind otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"
#include "resources/safe_write.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::string& path) {
  auto b = qortest::read_file(path);
  return std::string(b.begin(), b.end());
}

// Every path under the current folder, sorted.
std::vector<std::string> listing() {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator("."))
    out.push_back(entry.path().lexically_relative(".").generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

FileWriter writes(const std::string& text) {
  return [text](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(SafeWrite, ReplacesTheOldFileAndKeepsItsPermissions) {
  qortest::ScratchDir dir;
  qortest::write_text("game.sav", "old content, longer than the new");
  ASSERT_EQ(chmod("game.sav", 0640), 0);
  WriteResult r = write_file_safely("game.sav", writes("new"));
  EXPECT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(text_of("game.sav"), "new");
  EXPECT_EQ(mode_of("game.sav"), mode_t(0640));
  EXPECT_EQ(listing(), std::vector<std::string>{"game.sav"});
}

TEST(SafeWrite, ANewFileGetsWhatCreatingItWouldGive) {
  qortest::ScratchDir dir;
  fs::create_directory("sav");
  mode_t old_mask = umask(027);
  WriteResult r = write_file_safely("sav/new.sav", writes("data"));
  umask(old_mask);
  EXPECT_TRUE(r.ok()) << r.reason();
  EXPECT_EQ(text_of("sav/new.sav"), "data");
  EXPECT_EQ(mode_of("sav/new.sav"), mode_t(0640));
  EXPECT_EQ(listing(), (std::vector<std::string>{"sav", "sav/new.sav"}));
}

TEST(SafeWrite, WritesThroughASymbolicLink) {
  qortest::ScratchDir dir;
  qortest::write_text("real.sav", "old");
  fs::create_symlink("real.sav", "link.sav");
  EXPECT_TRUE(write_file_safely("link.sav", writes("new")).ok());
  EXPECT_TRUE(fs::is_symlink("link.sav"));
  EXPECT_EQ(text_of("real.sav"), "new");
}

// Places where no file can be made: the writer is never called and nothing
// appears.
TEST(SafeWrite, NothingIsMadeWhereNoFileCanBe) {
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"folder", EISDIR},         // the target is a folder
      {"missing/x.sav", ENOENT},  // its folder does not exist
      {"plain/x.sav", ENOTDIR},   // its "folder" is a file
      {"folder/", EISDIR},        // no name at all
      {"folder/..", EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    qortest::ScratchDir dir;
    fs::create_directory("folder");
    qortest::write_text("plain", "p");
    bool called = false;
    WriteResult r = write_file_safely(c.path, [&](std::FILE*) { return called = true; });
    EXPECT_EQ(r.status, WriteStatus::not_created);
    EXPECT_EQ(r.error, c.error) << r.reason();
    EXPECT_FALSE(called);
    EXPECT_EQ(listing(), (std::vector<std::string>{"folder", "plain"}));
  }
}

// A failing write or flush (here the stream's descriptor is taken away under
// it) and a writer that gives up: the old file stays whole and no temporary
// is left.
TEST(SafeWrite, AFailureLeavesTheOldFileWhole) {
  struct Case {
    const char* name;
    size_t bytes;  // written after the descriptor is gone; 0 = give up instead
    WriteStatus status;
    int error;
  };
  const Case cases[] = {
      {"the flush fails", 10, WriteStatus::not_written, EBADF},
      {"a write fails", 1 << 20, WriteStatus::not_written, EBADF},
      {"the writer gives up", 0, WriteStatus::abandoned, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::ScratchDir dir;
    qortest::write_text("pic.pcx", "the old picture");
    WriteResult r = write_file_safely("pic.pcx", [&](std::FILE* f) {
      std::fputs("start", f);
      if (c.bytes == 0) return false;
      close(fileno(f));
      std::string more(c.bytes, 'x');
      std::fwrite(more.data(), 1, more.size(), f);
      return true;
    });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error) << r.reason();
    EXPECT_EQ(text_of("pic.pcx"), "the old picture");
    EXPECT_EQ(listing(), std::vector<std::string>{"pic.pcx"});
  }
}

}  // namespace
}  // namespace qor
