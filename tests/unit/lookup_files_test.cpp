// Resource names to open files: the disk candidates in their order, the
// traces, and fetch_resource over the pack file and the disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "resources/lookup.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using qortest::LookupDirTest;

class QorOpenFileTest : public LookupDirTest {};

// The candidates tried for gfx/Hero.Fpg, in order.
const char* const kHeroCandidates[] = {
    "gfx/Hero.Fpg", "Fpg/gfx/Hero.Fpg", "FPG/GFX/HERO.FPG", "Hero.Fpg",
    "HERO.FPG",     "hero.fpg",         "Fpg/Hero.Fpg",     "fpg/hero.fpg",
};

TEST_F(QorOpenFileTest, EarliestExistingCandidateWins) {
  // With candidates k..8 on disk, candidate k is the one that opens.
  for (size_t k = 0; k < std::size(kHeroCandidates); k++) {
    SCOPED_TRACE(kHeroCandidates[k]);
    enter_fresh_dir();
    for (size_t j = k; j < std::size(kHeroCandidates); j++)
      put(kHeroCandidates[j], std::string("candidate ") + std::to_string(j + 1));
    char name[] = "gfx/Hero.Fpg";
    std::FILE* f = qor_open_file(name);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(full, kHeroCandidates[k]);
    EXPECT_EQ(read_all(f), "candidate " + std::to_string(k + 1));
    std::fclose(f);
  }
}

TEST_F(QorOpenFileTest, CandidateDerivedFromTheName) {
  struct Case {
    const char* name;
    const char* on_disk;
  };
  const Case cases[] = {
      {"hero.fpg", "fpg/hero.fpg"},        // candidate 7
      {"HERO.FPG", "fpg/hero.fpg"},        // candidate 8, lower-cased
      {"/Hero.Fpg", "FPG/HERO.FPG"},       // a leading slash: no extra slash after E
      {"a.b.c", "b.c/a.b.c"},              // the extension starts at the first dot
      {"x/y/MAP.Pcx", "Pcx/x/y/MAP.Pcx"},  // directories kept in candidate 2
      {"sub/readme", "readme"},            // no extension: N alone
      {"data\\lvl.dat", "dat/data/lvl.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter_fresh_dir();
    put(c.on_disk, "x");
    std::vector<char> name(c.name, c.name + std::strlen(c.name) + 1);
    std::FILE* f = qor_open_file(name.data());
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(full, c.on_disk);
    std::fclose(f);
  }
}

TEST_F(QorOpenFileTest, BackslashesAreRewrittenInTheCallersString) {
  char name[] = "gfx\\hero.fpg";
  testing::internal::CaptureStdout();
  std::FILE* f = qor_open_file(name);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(f, nullptr);
  EXPECT_STREQ(name, "gfx/hero.fpg");
  // The trace shows the name as given, before the rewrite.
  EXPECT_EQ(out.rfind("trying to load [gfx\\hero.fpg]\n", 0), 0u) << out;
}

TEST_F(QorOpenFileTest, EmptyNameOpensNothingAndSaysNothing) {
  std::strcpy(full, "previous");
  char name[] = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(qor_open_file(name), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(full, "previous");
}

TEST_F(QorOpenFileTest, MissingNameReportsTheLastDiskCandidateAndEmptiesFull) {
  char name[] = "gfx/Hero.Fpg";
  testing::internal::CaptureStdout();
  EXPECT_EQ(qor_open_file(name), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("failed to load fpg/hero.fpg\n"), std::string::npos) << out;
  EXPECT_STREQ(full, "");
}

TEST_F(QorOpenFileTest, DirectoriesAreNotOpenedAsFiles) {
  fs::create_directories("hero.fpg");
  put("fpg/hero.fpg", "file");
  char name[] = "hero.fpg";
  std::FILE* f = qor_open_file(name);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(full, "fpg/hero.fpg");
  std::fclose(f);
}

TEST_F(QorOpenFileTest, CandidatesTooLongForFullAreSkipped) {
  // A 150-character directory part: candidates 1 to 3 do not fit, N does.
  std::string dir(150, 'd');
  std::string n = dir + "/hero.fpg";
  put("hero.fpg", "short");
  std::vector<char> name(n.begin(), n.end());
  name.push_back(0);
  std::FILE* f = qor_open_file(name.data());
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(full, "hero.fpg");
  std::fclose(f);
}

// "x..." has the extension "..": taken as a folder it would read "../x...",
// outside the game's folder. Such an extension is never a folder, so only
// the name itself, here, is found.
TEST_F(QorOpenFileTest, ExtensionsThatAreNotFolderNamesStayInTheCurrentFolder) {
  const char* const names[] = {"x...", "/x...", "sub/x...", "x..", "sub\\x.."};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    enter_fresh_dir();
    const std::string last = fs::path(std::string(n)).filename().string();
    const std::string bare = last.substr(last.rfind('\\') + 1);
    put("../" + bare, "parent");
    put("../sub/" + bare, "parent");
    std::vector<char> name(n, n + std::strlen(n) + 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(qor_open_file(name.data()), nullptr);
    testing::internal::GetCapturedStdout();

    put(bare, "here");
    name.assign(n, n + std::strlen(n) + 1);
    std::FILE* f = qor_open_file(name.data());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "here");
    EXPECT_STREQ(full, bare.c_str());
    std::fclose(f);
    fs::remove("../" + bare);
    fs::remove_all("../sub");
  }
}

TEST_F(QorOpenFileTest, FetchReadsTheWholeDiskFile) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
  put("fpg/hero.fpg", big);
  char name[] = "HERO.FPG";
  std::vector<uint8_t> bytes;
  ASSERT_EQ(fetch_resource(name, bytes), Fetch::ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
  char missing[] = "nothing.map";
  EXPECT_EQ(fetch_resource(missing, bytes), Fetch::not_found);
}

}  // namespace
}  // namespace qor
