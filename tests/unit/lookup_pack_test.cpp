// The pack file: finding it by fingerprint, reading entries by bare name,
// deleting entries, hostile directories, and the byte format itself.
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
#include "qorasm.h"
#include "core/data_area.h"
#include "runtime/loader.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Copies the characters only, with no terminating zero, so an entry's size equals the string's
// length.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Each test starts in a fresh directory with a new arena and fixed values in the first nine words
// of mem. Pack images can then carry the running program's fingerprint in ours_, or a value that
// differs from it.
class PackTest : public qortest::LookupDirTest {
 protected:
  void SetUp() override {
    LookupDirTest::SetUp();
    // The arena of 65536 bytes is created before mem's first nine words are written, so that the
    // fingerprint has something to read.
    ASSERT_TRUE(arena_create(1 << 16));
    // The words are 1000, 1037, 1074 and so on up to 1296; any fixed values work, since only their
    // fingerprint matters.
    for (int i = 0; i < 9; i++) mem[i] = 1000 + 37 * i;
    ours_ = program_fingerprint(mem);
  }

  // A pack image holding `items`, with fingerprints (other, ours, other)
  // unless told otherwise.
  std::vector<uint8_t> image(const std::vector<pack::Item>& items, bool foreign = false) {
    std::vector<uint8_t> out;
    std::string err;
    // Flipping the low bit changes the middle fingerprint, so it no longer matches; the outer two
    // (ours_+7 and ours_+9) never match.
    uint32_t fp = foreign ? ours_ ^ 1u : ours_;
    EXPECT_TRUE(pack::build({ours_ + 7u, fp, ours_ + 9u}, items, out, err)) << err;
    return out;
  }
  std::vector<pack::Item> hero_items() {
    return {{"HERO.FPG", bytes_of("hero from the pack")},
            {"LEVEL.MAP", bytes_of(std::string(5000, 'm'))}};
  }
  // Field `field` (0 offset, 1 packed, 2 size) of directory entry k.
  static void patch(std::vector<uint8_t>& img, int k, int field, int32_t value) {
    // The directory starts after the header, and each entry takes 28 bytes: 16 for the name, then
    // three 32-bit fields. For example, entry 1, field 2 is at kPackHeaderBytes + 28 + 16 + 8. The
    // value is written in host byte order.
    std::memcpy(img.data() + kPackHeaderBytes + 28 * k + 16 + 4 * field, &value, 4);
  }
  std::string read(const char* name, int32_t* result) {
    // read_packfile takes a writable buffer and may rewrite the name in place, so a copy that ends
    // in a zero is passed.
    std::vector<char> buf(name, name + std::strlen(name) + 1);
    *result = read_packfile(buf.data());
    // A positive result is the entry's byte count, and packptr then holds those bytes. Zero or
    // negative results return an empty string, so callers check *result.
    return *result > 0 ? std::string(packptr.begin(), packptr.end()) : std::string();
  }

  uint32_t ours_ = 0;
};

TEST_F(PackTest, DiscoveryTakesTheFirstOwnPackInNameOrder) {
  struct File {
    const char* name;
    enum { ours, foreign, no_entries, text, short_dir, directory } kind;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    const char* want;  // "" = no pack file
  };
  const Case cases[] = {
      {"foreign fingerprint skipped", {{"a.dat", File::foreign}, {"b.dat", File::ours}}, "b.dat"},
      {"plain file skipped", {{"a.txt", File::text}, {"z.pak", File::ours}}, "z.pak"},
      {"empty pack skipped", {{"a.dat", File::no_entries}, {"b.dat", File::ours}}, "b.dat"},
      {"short directory stops the search", {{"a.dat", File::short_dir}, {"b.dat", File::ours}}, ""},
      {"first of two own packs", {{"m.dat", File::ours}, {"c.dat", File::ours}}, "c.dat"},
      {"a name without a dot is not listed", {{"pack", File::ours}}, ""},
      {"hidden names are not listed", {{".pack.dat", File::ours}}, ""},
      {"directories are not packs", {{"a.dir", File::directory}, {"b.dat", File::ours}}, "b.dat"},
      {"nothing at all", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter_fresh_dir();
    lookup_reset();
    for (const File& f : c.files) {
      // Every file starts as a valid two-entry image; only the foreign kind changes the
      // fingerprint. The other kinds then damage or replace it.
      std::vector<uint8_t> img = image(hero_items(), f.kind == File::foreign);
      switch (f.kind) {
        case File::no_entries: {
          int32_t zero = 0;
          // Bytes 20 to 23 of the header hold the entry count; the count tests below patch the
          // same place.
          std::memcpy(img.data() + 20, &zero, 4);
          break;
        }
        case File::text: img = bytes_of("just some text that is long enough to be read"); break;
        // Only the first directory entry is kept, although the count still says two. This stops
        // the whole search, not just this file.
        case File::short_dir: img.resize(kPackHeaderBytes + 28); break;
        // continue skips put, so what exists under this name is a directory, not a file.
        case File::directory: fs::create_directories(f.name); continue;
        default: break;
      }
      put(f.name, img);
    }
    busca_packfile();
    EXPECT_STREQ(packfile, c.want);
    // hero_items has two entries, so a found pack reports 2; no pack reports 0.
    EXPECT_EQ(npackfiles, *c.want ? 2 : 0);
  }
}

TEST_F(PackTest, AnyOfTheThreeFingerprintsAccepts) {
  for (int slot = 0; slot < 3; slot++) {
    SCOPED_TRACE(slot);
    enter_fresh_dir();
    lookup_reset();
    // XOR with 1, 2 and 3 gives three distinct values, none equal to ours_, before one slot is set
    // to ours_.
    std::array<uint32_t, 3> fps{ours_ ^ 1u, ours_ ^ 2u, ours_ ^ 3u};
    fps[static_cast<size_t>(slot)] = ours_;
    std::vector<uint8_t> img;
    std::string err;
    ASSERT_TRUE(pack::build(fps, hero_items(), img, err)) << err;
    put("game.dat", img);
    busca_packfile();
    EXPECT_STREQ(packfile, "game.dat");
  }
}

TEST_F(PackTest, LookupIgnoresDirectoriesAndCase) {
  put("game.dat", image({{"HERO.FPG", bytes_of("first")},
                         {"OTHER.PAL", bytes_of("pal")},
                         {"hero.fpg", bytes_of("second")}}));
  busca_packfile();
  // All three entries count, even the two names that differ only in case.
  ASSERT_EQ(npackfiles, 3);
  struct Case {
    const char* name;
    int32_t result;
    const char* bytes;
  };
  // Results are byte counts ("first" is 5). -1 means no entry; the name must match a whole entry
  // name, so a shorter prefix misses.
  const Case cases[] = {
      {"a/b/Hero.fpg", 5, "first"},  // the first of two same names wins
      {"HERO.FPG", 5, "first"},
      {"gfx\\hero.fpg", 5, "first"},
      {"other.pal", 3, "pal"},
      {"hero.fp", -1, ""},
      {"hero", -1, ""},
      {"gfx/", -1, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t r = 0;
    EXPECT_EQ(read(c.name, &r), c.bytes);
    EXPECT_EQ(r, c.result);
  }
}

TEST_F(PackTest, BackslashesRewrittenAndNameCopiedToFull) {
  put("game.dat", image(hero_items()));
  busca_packfile();
  char name[] = "gfx\\Hero.fpg";
  // 18 is the length of "hero from the pack"; the name buffer and full both end up with '/' in
  // place of '\\'.
  EXPECT_EQ(read_packfile(name), 18);
  EXPECT_STREQ(name, "gfx/Hero.fpg");
  EXPECT_STREQ(full, "gfx/Hero.fpg");
}

TEST_F(PackTest, NoPackFileMeansMinusOne) {
  put("hero.fpg", "disk");
  busca_packfile();
  int32_t r = 0;
  read("hero.fpg", &r);
  EXPECT_EQ(r, -1);
}

TEST_F(PackTest, DeletedEntryIsGoneInMemoryAndOnDisk) {
  put("game.dat", image(hero_items()));
  put("hero.fpg", "hero from the disk");
  busca_packfile();
  // The directory part and the case of the name are ignored when matching, just as in reading.
  packfile_del("gfx/HERO.fpg");
  int32_t r = 0;
  read("hero.fpg", &r);
  EXPECT_EQ(r, -1);
  std::vector<uint8_t> bytes;
  char name[] = "hero.fpg";
  // With the pack entry gone, fetch_resource falls back to the file on disk.
  ASSERT_EQ(fetch_resource(name, bytes), Fetch::ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hero from the disk");

  // The other entry still reads, and the file on disk carries the deletion.
  EXPECT_EQ(read("level.map", &r), std::string(5000, 'm'));
  std::vector<uint8_t> img = qortest::read_file("game.dat");
  pack::Parsed parsed;
  std::string err;
  ASSERT_TRUE(pack::parse(img.data(), img.size(), parsed, err)) << err;
  // Deletion clears only the first byte of the stored name, so the rest stays on disk.
  EXPECT_EQ(parsed.entries[0].name[0], 0);
  EXPECT_EQ(std::string(parsed.entries[0].name + 1), "ERO.FPG");
  EXPECT_EQ(pack::entry_name(parsed.entries[1]), "LEVEL.MAP");

  // A later run finds the pack file without the entry.
  lookup_reset();
  busca_packfile();
  // The count still includes the cleared entry; it just no longer matches any name.
  ASSERT_EQ(npackfiles, 2);
  read("hero.fpg", &r);
  EXPECT_EQ(r, -1);
}

TEST_F(PackTest, DeleteLeavesEverythingWhenThePackCannotBeUpdated) {
  put("game.dat", image(hero_items()));
  busca_packfile();
  fs::remove("game.dat");
  packfile_del("hero.fpg");
  // The file is gone, so the rewrite fails and the entry in memory keeps its first letter.
  EXPECT_EQ(packdir[0].name[0], 'H');
}

TEST_F(PackTest, BackslashNamesDeleteTheSameEntry) {
  // A save file named with a backslash must not stay shadowed by the pack.
  put("game.dat", image(hero_items()));
  busca_packfile();
  packfile_del("gfx\\hero.fpg");
  int32_t r = 0;
  read("hero.fpg", &r);
  EXPECT_EQ(r, -1);
}

TEST_F(PackTest, FetchMapsPackResults) {
  std::vector<uint8_t> img = image({{"HERO.FPG", bytes_of("pack")}, {"EMPTY.FNT", {}},
                                    {"BAD.PAL", bytes_of("damaged")}});
  // Spoil the third entry's stream.
  int32_t off;
  // This reads the offset field of entry 2 (the third), where that entry's compressed stream
  // begins.
  std::memcpy(&off, img.data() + kPackHeaderBytes + 2 * 28 + 16, 4);
  // Flipping one byte inside the stream spoils decompression. The table below expects this to show
  // as no_memory.
  img[static_cast<size_t>(off) + 3] ^= 0xFF;
  put("game.dat", img);
  // The disk file exists, yet the case below expects the pack's bytes, so the pack is tried first.
  put("hero.fpg", "disk");
  busca_packfile();
  struct Case {
    const char* name;
    Fetch want;
    const char* bytes;
  };
  const Case cases[] = {
      {"hero.fpg", Fetch::ok, "pack"},
      {"empty.fnt", Fetch::empty_entry, ""},
      {"bad.pal", Fetch::no_memory, ""},
      {"none.map", Fetch::not_found, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> name(c.name, c.name + std::strlen(c.name) + 1);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fetch_resource(name.data(), bytes), c.want);
    if (c.want == Fetch::ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
  }
}

TEST_F(PackTest, HostileEntriesGiveMinusTwo) {
  struct Case {
    const char* what;
    int field;  // 0 offset, 1 packed, 2 size
    int64_t value;  // relative to the file size when `from_end`
    bool from_end;
  };
  const Case cases[] = {
      {"offset past the end", 0, 1, true},
      {"offset at the end", 0, 0, true},
      {"negative offset", 0, -5, false},
      {"packed past the end", 1, 1, true},
      {"negative packed", 1, -1, false},
      {"huge packed", 1, INT32_MAX, false},
      {"negative size", 2, -1, false},
      {"huge size", 2, INT32_MAX, false},
      {"size beyond what zlib can expand", 2, 1 << 24, false},
      {"size larger than the data", 2, 19, false},
      {"size smaller than the data", 2, 17, false},
      {"zero packed", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter_fresh_dir();
    lookup_reset();
    std::vector<uint8_t> img = image(hero_items());
    // For from_end cases, the value is counted from the file size: +1 is one byte past the end, 0
    // is exactly at it.
    int64_t v = c.from_end ? static_cast<int64_t>(img.size()) + c.value : c.value;
    if (c.field == 1 && c.from_end) {
      int32_t off;
      std::memcpy(&off, img.data() + kPackHeaderBytes + 16, 4);
      // The packed length is measured from the entry's offset. Subtracting the offset makes offset
      // + packed land 1 byte past the file's end.
      v -= off;
    }
    patch(img, 0, c.field, static_cast<int32_t>(v));
    put("game.dat", img);
    busca_packfile();
    ASSERT_EQ(npackfiles, 2);
    int32_t r = 0;
    read("hero.fpg", &r);
    // -2 means the entry exists but cannot be read, as opposed to -1 for no entry. The other entry
    // must still read, so the damage stays inside one entry.
    EXPECT_EQ(r, -2);
    EXPECT_EQ(read("level.map", &r), std::string(5000, 'm'));
  }
}

TEST_F(PackTest, HostileCountsLeaveNoPackFile) {
  // 3 asks for more entries than the two-entry directory kept; 0, -1 and INT32_MIN are not
  // positive counts.
  for (int32_t count : {INT32_MAX, 3, -1, INT32_MIN, 0}) {
    SCOPED_TRACE(count);
    enter_fresh_dir();
    lookup_reset();
    std::vector<uint8_t> img = image(hero_items());
    std::memcpy(img.data() + 20, &count, 4);
    // The file holds the header and two directory entries but no data, so only the count decides.
    img.resize(kPackHeaderBytes + 2 * 28);  // directory of two, no data
    put("game.dat", img);
    busca_packfile();
    EXPECT_EQ(npackfiles, 0);
    EXPECT_STREQ(packfile, "");
    EXPECT_TRUE(packdir.empty());
  }
}

TEST_F(PackTest, UnterminatedEntryNameIsReadWithinItsSixteenBytes) {
  std::vector<uint8_t> img = image(hero_items());
  // All sixteen name bytes are filled with no zero. The name is still read as exactly those
  // sixteen characters, so a seventeenth character no longer matches.
  std::memcpy(img.data() + kPackHeaderBytes, "ABCDEFGHIJKL.MNO", 16);
  put("game.dat", img);
  busca_packfile();
  int32_t r = 0;
  EXPECT_EQ(read("abcdefghijkl.mno", &r), "hero from the pack");
  read("abcdefghijkl.mnop", &r);
  EXPECT_EQ(r, -1);
}

TEST_F(PackTest, PackMissingFromDiskLaterGivesMinusOne) {
  put("game.dat", image(hero_items()));
  busca_packfile();
  fs::remove("game.dat");
  int32_t r = 0;
  read("hero.fpg", &r);
  // The pack was found earlier but is gone now, so this counts as not found (-1), not as damage
  // (-2).
  EXPECT_EQ(r, -1);
}

// ---- The byte format -----------------------------------------------------------

TEST(PackFormat, BuildThenParseAndExtractEveryEntry) {
  std::vector<pack::Item> items = {
      {"hero.fpg", bytes_of("abc")},
      {"EMPTY.X", {}},
      {"Big.Map", std::vector<uint8_t>(100000, 0x5A)},
  };
  std::vector<uint8_t> img;
  std::string err;
  ASSERT_TRUE(pack::build({1, 2, 3}, items, img, err)) << err;
  pack::Parsed p;
  ASSERT_TRUE(pack::parse(img.data(), img.size(), p, err)) << err;
  EXPECT_EQ(p.header.fingerprints, (std::array<uint32_t, 3>{1, 2, 3}));
  ASSERT_EQ(p.header.count, 3);
  const char* names[] = {"HERO.FPG", "EMPTY.X", "BIG.MAP"};
  for (size_t i = 0; i < items.size(); i++) {
    // Stored names are upper case, whatever case they were given in.
    EXPECT_EQ(pack::entry_name(p.entries[i]), names[i]);
    EXPECT_EQ(p.entries[i].size, static_cast<int32_t>(items[i].bytes.size()));
    std::vector<uint8_t> out;
    ASSERT_TRUE(pack::extract(img.data(), img.size(), p.entries[i], out, err)) << err;
    EXPECT_EQ(out, items[i].bytes);
  }
  // Entry data follows the directory without overlapping.
  EXPECT_EQ(p.entries[0].offset, kPackHeaderBytes + 3 * 28);
  // Each stream follows the previous one with no gap, the empty entry included.
  EXPECT_EQ(p.entries[1].offset, p.entries[0].offset + p.entries[0].packed);
}

TEST(PackFormat, BuildRefusesBadNames) {
  for (const char* name : {"", "A/B.FPG", "A\\B.FPG", "SIXTEEN_CHARS.XY"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> img;
    std::string err;
    EXPECT_FALSE(pack::build({0, 0, 0}, {{name, bytes_of("x")}}, img, err));
    EXPECT_NE(err.find("bad entry name"), std::string::npos);
  }
  std::vector<uint8_t> img;
  std::string err;
  // A pack with no items is refused as well.
  EXPECT_FALSE(pack::build({0, 0, 0}, {}, img, err));
  EXPECT_TRUE(pack::build({0, 0, 0}, {{"FIFTEEN_CHARS.X", bytes_of("x")}}, img, err)) << err;
}

TEST(PackFormat, ParseNamesWhatIsWrong) {
  std::vector<uint8_t> good;
  std::string err;
  ASSERT_TRUE(pack::build({0, 0, 0}, {{"A.B", bytes_of("hello")}}, good, err));
  struct Case {
    const char* what;
    size_t keep;       // bytes kept
    int patch_at;      // -1: none
    int32_t value;
    const char* error;
  };
  const Case cases[] = {
      {"too short", 10, -1, 0, "shorter than"},
      {"magic", good.size(), 0, 0x00746164, "wrong magic"},
      {"zero count", good.size(), 20, 0, "no entries"},
      {"negative count", good.size(), 20, -3, "no entries"},
      {"count past the end", good.size(), 20, 1000, "past the end"},
      {"data cut off", good.size() - 1, -1, 0, "outside the file"},
      {"negative size", good.size(), 24 + 24, -1, "negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a copy of the good image, cut to keep bytes, before the optional
    // 4-byte patch.
    std::vector<uint8_t> img(good.begin(), good.begin() + static_cast<ptrdiff_t>(c.keep));
    if (c.patch_at >= 0) std::memcpy(img.data() + c.patch_at, &c.value, 4);
    pack::Parsed p;
    err.clear();
    EXPECT_FALSE(pack::parse(img.data(), img.size(), p, err));
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

TEST(PackFormat, FingerprintDependsOnEveryWordAndItsPlace) {
  int32_t h[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint32_t base = program_fingerprint(h);
  for (int i = 0; i < 9; i++) {
    int32_t m[9];
    std::memcpy(m, h, sizeof m);
    // Flipping bit 8 of a single word must change the fingerprint, whichever of the nine words it
    // is in.
    m[i] ^= 0x100;
    EXPECT_NE(program_fingerprint(m), base) << i;
  }
  int32_t swapped[9] = {2, 1, 3, 4, 5, 6, 7, 8, 9};
  // Swapping two words must change it too, so the fingerprint depends on where each word is, not
  // only on which words there are.
  EXPECT_NE(program_fingerprint(swapped), base);
}

TEST(PackFormat, ImageAndLoadedProgramGiveTheSameFingerprint) {
  // Word 0 carries option bits that the loader clears once read.
  for (const char* header : {"", ".header 0 = 640\n", ".header 0 = 129\n"}) {
    SCOPED_TRACE(header);
    qorasm::Result img =
        qorasm::assemble(std::string(header) + "process main\n    push 0\n    push 0\n    call_builtin exit\nend\n", "t");
    ASSERT_TRUE(img.ok) << img.error;
    uint32_t from_image = 0;
    ASSERT_TRUE(image_fingerprint(img.image.data(), img.image.size(), from_image));
    runtime_reset();
    ASSERT_EQ(load_program(img.image.data(), img.image.size(), 0, nullptr), LoadResult::ok);
    // The fingerprint taken from the raw image must equal the one taken from mem after loading,
    // whatever option bits header word 0 carries.
    EXPECT_EQ(program_fingerprint(mem), from_image);
    runtime_reset();
  }
  uint32_t fp = 0;
  const uint8_t junk[700] = {0, 0, 0x6A};
  // The image must be long enough: 2 and 630 bytes are refused, while 638 bytes are accepted.
  EXPECT_FALSE(image_fingerprint(junk, 2, fp));
  EXPECT_FALSE(image_fingerprint(junk, 630, fp));  // ends inside the header words
  EXPECT_TRUE(image_fingerprint(junk, 638, fp));
  const uint8_t unknown[700] = {0, 0, 0x55};
  // The same length with a different third byte is refused.
  EXPECT_FALSE(image_fingerprint(unknown, sizeof unknown, fp));
}

}  // namespace
}  // namespace qor
