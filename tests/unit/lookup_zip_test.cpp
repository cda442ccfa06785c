// The zip archive: entries made by the zip command, found by bare name or
// under their extension's folder without regard to case; the archive
// appended to a self-contained game; hostile archives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "lookup_fixture.h"
#include "process_runner.h"
#include "qorasm.h"
#include "resources/lookup.h"
#include "runtime/loader.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

struct Entry {
  const char* path;
  std::string text;
};

const std::vector<Entry> kEntries = {
    {"FPG/HERO.FPG", "hero"},
    {"Level1.MAP", std::string(3000, 'L')},
    {"pal/Game.Pal", "palette"},
    {"readme", "no extension"},
    {"deep/x/y.txt", "too deep"},
    {"empty.fnt", ""},
};

class ZipTest : public qortest::LookupDirTest {
 protected:
  // The bytes of an archive of `entries`, made by the zip command.
  std::vector<uint8_t> zip_of(const std::vector<Entry>& entries) {
    std::string stage = root_ + "/stage" + std::to_string(dirs_++);
    std::vector<std::string> argv = {"zip", "-q", "-X", "-r", "../out.zip"};
    for (const Entry& e : entries) {
      fs::create_directories(fs::path(stage + "/" + e.path).parent_path());
      qortest::write_text(stage + "/" + e.path, e.text);
      argv.push_back(e.path);
    }
    fs::remove(root_ + "/out.zip");
    qortest::CommandRun r = qortest::run_command(argv, stage);
    EXPECT_EQ(r.status, 0) << r.output;
    fs::remove_all(stage);
    return qortest::read_file(root_ + "/out.zip");
  }
  // Opens `name` through qor_open_file and reads it all; "<none>" when
  // nothing opened.
  static std::string load(const char* name, std::string* trace = nullptr) {
    std::FILE* f = call_quietly(qor_open_file, name, trace);
    if (!f) return "<none>";
    std::string s = read_all(f);
    std::fclose(f);
    return s;
  }
};

TEST_F(ZipTest, EntriesFoundByNameOrUnderTheirExtensionFolder) {
  put("data.qor", zip_of(kEntries));
  struct Case {
    const char* name;
    const char* want;
  };
  const std::string level(3000, 'L');
  const Case cases[] = {
      {"hero.fpg", "hero"},  // second try: fpg/hero.fpg against FPG/HERO.FPG
      {"gfx\\HERO.FPG", "hero"},
      {"level1.map", level.c_str()},  // first try, case folded
      {"maps/LEVEL1.map", level.c_str()},
      {"game.pal", "palette"},
      {"README", "no extension"},
      {"y.txt", "<none>"},  // only the bare name and E/N are asked for
      {"deep/x/y.txt", "<none>"},
      {"missing.fpg", "<none>"},
      {"empty.fnt", "<none>"},  // nothing read counts as missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.name), c.want);
  }
}

TEST_F(ZipTest, TracesOfAnArchiveLookup) {
  put("data.qor", zip_of(kEntries));
  std::string trace;
  ASSERT_EQ(load("Hero.Fpg", &trace), "hero");
  // full keeps the last disk candidate.
  EXPECT_STREQ(full, "fpg/hero.fpg");
  const std::regex want(
      "trying to load \\[Hero.Fpg\\]\n"
      "qorz open file: \\[Hero.Fpg\\]\n"
      "loaded zip: [0-9a-f]+  0\n"
      "Looking for Hero.Fpg\n"
      "qorz open file: \\[fpg/hero.fpg\\]\n"
      "loaded zip: [0-9a-f]+  0\n"
      "Looking for fpg/hero.fpg\n"
      "FOUND IT!Read 4 of 4 byte\n"
      "zipptr [0-9a-f]+, len: 4\n");
  EXPECT_TRUE(std::regex_match(trace, want)) << trace;

  ASSERT_EQ(load("nothing", &trace), "<none>");
  const std::regex missing(
      "trying to load \\[nothing\\]\n"
      "qorz open file: \\[nothing\\]\n"
      "loaded zip: [0-9a-f]+  0\n"
      "Looking for nothing\n"
      "qorz open file: \\[nothing\\]\n"
      "loaded zip: [0-9a-f]+  0\n"
      "Looking for nothing\n"
      "failed to load nothing\n");
  EXPECT_TRUE(std::regex_match(trace, missing)) << trace;
  EXPECT_STREQ(full, "");
}

TEST_F(ZipTest, NoArchiveReadsNothing) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(qorz_open_file("hero.fpg"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "qorz open file: [hero.fpg]\nloaded zip: 0  0\nLooking for hero.fpg\n");
}

TEST_F(ZipTest, DiskCandidatesComeBeforeTheArchive) {
  put("data.qor", zip_of(kEntries));
  put("fpg/hero.fpg", "disk");
  EXPECT_EQ(load("hero.fpg"), "disk");
}

TEST_F(ZipTest, EachStreamKeepsItsOwnBytes) {
  put("data.qor", zip_of(kEntries));
  char a[] = "hero.fpg", b[] = "game.pal";
  testing::internal::CaptureStdout();
  std::FILE* fa = qor_open_file(a);
  std::FILE* fb = qor_open_file(b);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  ASSERT_NE(zipptr, nullptr);
  EXPECT_EQ(std::string(zipptr->begin(), zipptr->end()), "palette");
  // Seeking works as on a file.
  ASSERT_EQ(std::fseek(fa, 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(fa), 4);
  EXPECT_NE(std::fseek(fa, 10, SEEK_SET), 0);
  std::rewind(fa);
  EXPECT_EQ(read_all(fa), "hero");
  EXPECT_EQ(read_all(fb), "palette");
  std::fclose(fa);
  std::fclose(fb);
}

TEST_F(ZipTest, ArchiveAppendedToTheRuntimeIsReadThroughItsWindow) {
  std::vector<uint8_t> archive = zip_of(kEntries);
  // A decoy data.qor in the current directory must not be used.
  put("data.qor", zip_of({{"FPG/HERO.FPG", "decoy"}}));
  qorasm::Result img = qorasm::assemble("process main\n    push 0\n    push 0\n    call_builtin exit\nend\n", "t");
  ASSERT_TRUE(img.ok) << img.error;
  std::vector<uint8_t> runtime(5000, 0xCC);
  std::vector<uint8_t> game = qorasm::make_self_contained(runtime, img.image, archive);
  put("game", game);
  exebin = "game";
  datastartpos = static_cast<int64_t>(runtime.size() + img.image.size());
  EXPECT_EQ(load("hero.fpg"), "hero");
  EXPECT_EQ(load("level1.map"), std::string(3000, 'L'));
  std::string trace;
  load("game.pal", &trace);
  EXPECT_NE(trace.find(" game " + std::to_string(datastartpos) + "\n"), std::string::npos) << trace;
}

TEST_F(ZipTest, WindowEndsBeforeTheTrailer) {
  // The trailer carries a false end-of-directory signature; the reader must
  // not see it.
  std::vector<uint8_t> file(777, 'J');
  std::vector<uint8_t> archive = zip_of(kEntries);
  file.insert(file.end(), archive.begin(), archive.end());
  const uint8_t trailer[10] = {'P', 'K', 5, 6, 0xFF, 0xFF, 0xFF, 0xFF, 'Q', 'Z'};
  file.insert(file.end(), trailer, trailer + 10);
  put("selfcontained.bin", file);
  exebin = "selfcontained.bin";
  datastartpos = 777;
  EXPECT_EQ(load("hero.fpg"), "hero");
  // A window that starts past the end of the file is no archive.
  datastartpos = static_cast<int64_t>(file.size());
  EXPECT_EQ(load("hero.fpg"), "<none>");
}

// Little-endian field of `bytes` at `at`.
void set32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets of every header with signature PK c d.
std::vector<size_t> headers(const std::vector<uint8_t>& z, uint8_t c, uint8_t d) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 4 <= z.size(); i++)
    if (z[i] == 'P' && z[i + 1] == 'K' && z[i + 2] == c && z[i + 3] == d) at.push_back(i);
  return at;
}

TEST_F(ZipTest, DeclaredSizesAreNotBelievedBeyondTheArchive) {
  struct Case {
    const char* what;
    uint32_t size;
    const char* want;
  };
  const Case cases[] = {
      {"huge", 0xFFFFFFF0u, "<none>"},
      {"beyond what the archive could expand to", 1u << 27, "<none>"},
      {"smaller than the data", 3, "hero"},  // no more than declared is read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter_fresh_dir();
    std::vector<uint8_t> z = zip_of({{"HERO.FPG", std::string(200, 'h')}});
    // Uncompressed size: byte 22 of the local header, 24 of the central one.
    for (size_t at : headers(z, 3, 4)) set32(z, at + 22, c.size);
    for (size_t at : headers(z, 1, 2)) set32(z, at + 24, c.size);
    put("data.qor", z);
    std::string got = load("hero.fpg");
    if (std::string(c.want) == "<none>")
      EXPECT_EQ(got, "<none>");
    else
      EXPECT_EQ(got, std::string(c.size, 'h'));
  }
}

TEST_F(ZipTest, DamagedArchivesOpenNothing) {
  std::vector<uint8_t> good = zip_of({{"HERO.FPG", std::string(5000, 'q')}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
  std::vector<uint8_t> bad_dir = good;
  for (size_t at : headers(bad_dir, 5, 6)) set32(bad_dir, at + 16, 0x7FFFFFFF);  // directory offset
  std::vector<uint8_t> bad_data = good;
  for (size_t at : headers(bad_data, 3, 4))
    for (size_t i = at + 60; i < at + 80 && i < bad_data.size(); i++) bad_data[i] ^= 0x5A;
  const Case cases[] = {
      {"empty file", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"cut in half", cut},
      {"directory offset outside", bad_dir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter_fresh_dir();
    put("data.qor", c.bytes);
    EXPECT_EQ(load("hero.fpg"), "<none>");
  }
  // Damaged compressed data never reads past the entry's declared size.
  enter_fresh_dir();
  put("data.qor", bad_data);
  std::string got = load("hero.fpg");
  EXPECT_TRUE(got == "<none>" || got.size() <= 5000) << got.size();
}

}  // namespace
}  // namespace qor
