// Path splitting and joining, and the directory search of the current
// directory: order, dot names, masks, types, sizes and packed times.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "lookup_fixture.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

TEST(SplitPath, DirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"gfx/Hero.Fpg", "gfx/", "Hero", ".Fpg"},
      {"a.b.c", "", "a", ".b.c"},  // the extension starts at the first dot
      {"x.y/a.b.c", "x.y/", "a", ".b.c"},
      {"/root/file", "/root/", "file", ""},
      {"dir/", "dir/", "", ""},
      {".hidden", "", "", ".hidden"},
      {"name.", "", "name", "."},
      {"", "", "", ""},
      {"a\\b.c", "", "a\\b", ".c"},  // only slashes separate directories
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SplitPath s = _splitpath(c.path);
    EXPECT_EQ(s.dir, c.dir);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.ext, c.ext);
    EXPECT_EQ(_makepath("", s.dir, s.name, s.ext), c.path);
  }
  EXPECT_EQ(_makepath("d", "x/", "n", ".e"), "dx/n.e");
}

class DirSearchTest : public qortest::LookupDirTest {
 protected:
  // Every entry the search yields, as "name:attrib".
  static std::vector<std::string> search(const char* mask, int32_t type) {
    std::vector<std::string> out;
    FindRecord r;
    for (int32_t rc = _dos_findfirst(mask, type, r); rc == 0; rc = _dos_findnext(r))
      out.push_back(r.name + ":" + std::to_string(r.attrib));
    return out;
  }
};

TEST_F(DirSearchTest, MasksTypesAndDotNames) {
  for (const char* f : {"b.txt", "A.TXT", "c.dat", "noext", ".hidden.txt", "..odd.txt", "x[1].txt"})
    put(f, "x");
  fs::create_directories("sub.dir");
  fs::create_directories("zdir");
  using V = std::vector<std::string>;
  struct Case {
    const char* mask;
    int32_t type;
    V want;
  };
  const Case cases[] = {
      // Sorted by byte order; ".." and "..odd.txt" stay, single-dot names go.
      {"*.*", 0, V{"..odd.txt:0", "A.TXT:0", "b.txt:0", "c.dat:0", "x[1].txt:0"}},
      {"*", 0, V{"..odd.txt:0", "A.TXT:0", "b.txt:0", "c.dat:0", "noext:0", "x[1].txt:0"}},
      {"*.TXT", 0, V{"..odd.txt:0", "A.TXT:0", "b.txt:0", "x[1].txt:0"}},  // mask lower-cased
      {"?.txt", 0, V{"A.TXT:0", "b.txt:0"}},
      {"[ab].txt", 0, V{"A.TXT:0", "b.txt:0"}},
      {"x\\[1].txt", 0, V{}},  // backslash is no escape
      {"c.dat", 22, V{"c.dat:0"}},
      {"sub.dir", 0, V{}},  // directories never match as files
      // Type 16 with a star: every directory, names unchecked; no files.
      {"*.nothing", 16, V{"..:16", "sub.dir:16", "zdir:16"}},
      {"sub.dir", 16, V{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " type " + std::to_string(c.type));
    EXPECT_EQ(search(c.mask, c.type), c.want);
  }
}

TEST_F(DirSearchTest, ListsTheCurrentDirectoryWhateverTheMaskSays) {
  put("here.txt", "x");
  put("sub/there.txt", "x");
  EXPECT_EQ(search("sub/*.txt", 0), std::vector<std::string>{});
  EXPECT_EQ(search("*.txt", 0), std::vector<std::string>{"here.txt:0"});
}

TEST_F(DirSearchTest, SizeAndPackedModificationTime) {
  put("f.bin", std::string(1234, 'z'));
  std::tm tm{};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 11;  // December
  tm.tm_mday = 24;
  tm.tm_hour = 17;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  tm.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&tm);
  ASSERT_EQ(utime("f.bin", &times), 0);
  FindRecord r;
  ASSERT_EQ(_dos_findfirst("f.bin", 0, r), 0);
  EXPECT_EQ(r.size, 1234);
  EXPECT_EQ(r.date, (21 << 9) | (12 << 5) | 24);
  EXPECT_EQ(r.time, (17 << 11) | (45 << 5) | 15);
  EXPECT_NE(_dos_findnext(r), 0);
  EXPECT_NE(_dos_findnext(r), 0);  // stays at the end
}

TEST_F(DirSearchTest, NewSearchForgetsTheOldListing) {
  put("a.txt", "x");
  put("b.txt", "x");
  FindRecord r;
  ASSERT_EQ(_dos_findfirst("*.txt", 0, r), 0);
  put("c.txt", "x");
  EXPECT_EQ(search("*.txt", 0), (std::vector<std::string>{"a.txt:0", "b.txt:0", "c.txt:0"}));
  paths_reset();
  EXPECT_NE(_dos_findnext(r), 0);
}

}  // namespace
}  // namespace qor
