// Creating the files a game writes: the extension folder first, then the
// current directory; the pack entry of that name is forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "process_runner.h"
#include "resources/fingerprint.h"
#include "resources/lookup.h"
#include "resources/pack_format.h"
#include "core/data_area.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

class SaveFileTest : public qortest::LookupDirTest {
 protected:
  // Creates `name` and writes `text`; returns the path that was created
  // ("" when none) and the trace in `out`.
  static std::string save(const char* name, const std::string& text, std::string* out = nullptr) {
    std::string buf = name;
    testing::internal::CaptureStdout();
    WriteResult r = open_save_file(buf.data(), [&](std::FILE* f) {
      return std::fwrite(text.data(), 1, text.size(), f) == text.size();
    });
    std::string trace = testing::internal::GetCapturedStdout();
    if (out) *out = trace;
    if (!r.ok()) return "";
    return full;
  }
};

TEST_F(SaveFileTest, ExtensionFolderWhenItExistsElseTheCurrentDirectory) {
  struct Case {
    const char* name;
    const char* folder;  // made before saving; "" = none
    const char* created;
  };
  const Case cases[] = {
      {"data/game.sav", "sav", "sav/game.sav"},
      {"data/game.sav", "", "game.sav"},
      {"data\\game.sav", "sav", "sav/game.sav"},
      {"/abs/dir/score.dat", "", "score.dat"},  // the directory part is never used
      {"noext", "", "noext"},
      {"a.b.c", "b.c", "b.c/a.b.c"},
      // E/N cannot be made (it is a folder): N here instead.
      {"game.sav", "sav/game.sav", "game.sav"},
      // "." and ".." are never folders: the bare name here.
      {"x...", "", "x..."},
      {"sub/x..", "", "x.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter_fresh_dir();
    if (*c.folder) fs::create_directories(c.folder);
    EXPECT_EQ(save(c.name, "payload"), c.created);
    EXPECT_EQ(qortest::read_file(c.created).size(), 7u);
  }
}

// Saved under "../x...", the file would land outside the game's folder.
TEST_F(SaveFileTest, ExtensionsThatAreNotFolderNamesNeverLeaveTheFolder) {
  const char* const names[] = {"x...", "x..", "/abs/x...", "a\\x..."};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    enter_fresh_dir();
    const std::string parent = fs::current_path().parent_path().string();
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(parent)) before.push_back(entry.path().string());
    testing::internal::CaptureStderr();
    std::string created = save(n, "payload");
    std::string note = testing::internal::GetCapturedStderr();
    const std::string bare = std::string(n).substr(std::string(n).find_last_of("/\\") + 1);
    EXPECT_EQ(created, bare);
    EXPECT_EQ(qortest::read_file(bare).size(), 7u);
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(parent)) after.push_back(entry.path().string());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_NE(note.find("cannot name a folder"), std::string::npos) << note;
  }
}

// A writer that gives up replaces nothing: the old file stays, and no
// temporary or empty file is left beside it.
TEST_F(SaveFileTest, AWriterThatGivesUpLeavesTheOldFile) {
  put("sav/game.sav", "old save");
  char name[] = "game.sav";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  WriteResult r = open_save_file(name, [](std::FILE* f) {
    std::fputs("half", f);
    return false;
  });
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, WriteStatus::abandoned);
  EXPECT_STREQ(full, "");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator("."))
    left.push_back(entry.path().generic_string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"./sav", "./sav/game.sav"}));
  auto old = qortest::read_file("sav/game.sav");
  EXPECT_EQ(std::string(old.begin(), old.end()), "old save");
}

TEST_F(SaveFileTest, TraceShowsTheRewrittenName) {
  std::string out;
  save("data\\game.sav", "x", &out);
  EXPECT_EQ(out, "Looking for save file: data/game.sav\n");
}

TEST_F(SaveFileTest, NothingCreatableEmptiesFull) {
  fs::create_directories("game.sav");  // N is a directory, and there is no sav/
  std::strcpy(full, "old");
  EXPECT_EQ(save("game.sav", "x"), "");
  EXPECT_STREQ(full, "");
}

TEST_F(SaveFileTest, SavingDropsThePackEntrySoTheDiskFileIsRead) {
  ASSERT_TRUE(arena_create(1 << 16));
  for (int i = 0; i < 9; i++) mem[i] = 5 * i + 1;
  uint32_t fp = program_fingerprint(mem);
  std::vector<uint8_t> img;
  std::string err;
  ASSERT_TRUE(pack::build({fp, 0, 0}, {{"GAME.SAV", {'o', 'l', 'd'}}}, img, err)) << err;
  put("res.dat", img);
  busca_packfile();
  ASSERT_EQ(npackfiles, 1);
  char name[] = "game.sav";
  std::vector<uint8_t> bytes;
  ASSERT_EQ(fetch_resource(name, bytes), Fetch::ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");

  EXPECT_EQ(save("saves/GAME.SAV", "new"), "GAME.SAV");
  ASSERT_EQ(fetch_resource(name, bytes), Fetch::ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
}

}  // namespace
}  // namespace qor
