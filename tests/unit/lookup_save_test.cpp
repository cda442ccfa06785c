// Creating the files a game writes: the extension folder first, then the
// current directory; the pack entry of that name is forgotten.
#include <gtest/gtest.h>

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
    std::FILE* f = call_quietly(open_save_file, name, out);
    if (!f) return "";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter_fresh_dir();
    if (*c.folder) fs::create_directories(c.folder);
    EXPECT_EQ(save(c.name, "payload"), c.created);
    EXPECT_EQ(qortest::read_file(c.created).size(), 7u);
  }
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
