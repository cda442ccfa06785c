// qorkit's pack files (fingerprint, names, listing, extraction of damaged
// or hostile files), resource archives and self-contained games.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unzip.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "process_runner.h"
#include "qorasm.h"
#include "qorkit.h"
#include "resources/fingerprint.h"
#include "resources/pack_format.h"

namespace {

using qorkit::Bytes;

// Source for a minimal program that only exits. The number after .options is the only thing that
// varies, so two images built from it differ only in that value.
std::string program(int options) {
  return ".options " + std::to_string(options) +
         "\nprocess main\n    push \"x\"\n    push 0\n    call_builtin exit\nend\n";
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Decodes the image and hashes its unmasked header with the loader's own function. EXPECT rather
// than ASSERT lets the caller go on after a decode failure and report its own mismatch.
uint32_t header_fingerprint(const Bytes& image) {
  qorasm::ImageParts parts;
  std::string error;
  EXPECT_TRUE(qorasm::decode_image(image, &parts, &error)) << error;
  return qor::program_fingerprint(parts.header.data());
}

// Options 128, 512 and 640 set bit 7, bit 9 and both. Each must give the same fingerprint as
// options 0, while bit 0 must not be ignored.
TEST(QorkitPack, FingerprintIsTheOneTheLoaderSees) {
  // The loader takes bits 7 and 9 out of word 0 before the pack search.
  const uint32_t plain = header_fingerprint(qortest::assemble_or_fail(program(0)));
  // 128 is bit 7, 512 is bit 9 and 640 is both. With those bits taken out, every one of these must
  // match the fingerprint of the options-0 header.
  for (int options : {0, 128, 512, 640}) {
    SCOPED_TRACE(options);
    uint32_t fp = 0;
    std::string error;
    ASSERT_TRUE(qorkit::image_fingerprint(qortest::assemble_or_fail(program(options)), &fp, &error))
        << error;
    EXPECT_EQ(fp, plain);
  }
  uint32_t one = 0;
  std::string error;
  // Options 1 sets bit 0, which the fingerprint keeps, so the value must differ from the options-0
  // one.
  ASSERT_TRUE(qorkit::image_fingerprint(qortest::assemble_or_fail(program(1)), &one, &error));
  EXPECT_NE(one, plain) << "other header words do count";
  // Bytes that do not decode as a program image make image_fingerprint fail with a readable error
  // rather than a fingerprint.
  EXPECT_FALSE(qorkit::image_fingerprint(text_bytes("not an image at all"), &one, &error));
  EXPECT_NE(error.find("not a program image"), std::string::npos) << error;
}

TEST(QorkitPack, CreateListExtractRoundTrip) {
  const std::string dir = qortest::make_temp_dir();
  mkdir((dir + "/gfx").c_str(), 0755);
  // Names cover mixed case, a file inside a subfolder, a 15-character name and an empty file.
  const std::map<std::string, Bytes> files = {
      {dir + "/game.pal", text_bytes(std::string(1352, 'p'))},
      {dir + "/gfx/Hero.Fpg", text_bytes("hero bytes")},
      {dir + "/ABCDEFGHIJK.PNG", Bytes{}},  // 15 characters, and empty
  };
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : files) {
    qortest::write_file(path, bytes);
    paths.push_back(path);
  }
  const Bytes image = qortest::assemble_or_fail(program(512));
  Bytes pack;
  std::string error;
  // The image is passed so the pack can carry its fingerprint, which is checked against
  // image_fingerprint below.
  ASSERT_TRUE(qorkit::make_pack(image, paths, &pack, &error)) << error;

  qor::pack::Parsed parsed;
  ASSERT_TRUE(qor::pack::parse(pack.data(), pack.size(), parsed, error)) << error;
  uint32_t fp = 0;
  ASSERT_TRUE(qorkit::image_fingerprint(image, &fp, &error));
  // Every fingerprint slot in the header must hold the same value, the one computed from the
  // image.
  for (uint32_t stored : parsed.header.fingerprints) EXPECT_EQ(stored, fp);
  std::vector<std::string> names;
  for (const qor::PackEntry& e : parsed.entries) names.push_back(qor::pack::entry_name(e));
  // Stored names are upper-cased and keep no folder part: gfx/Hero.Fpg becomes HERO.FPG.
  EXPECT_EQ(names, (std::vector<std::string>{"ABCDEFGHIJK.PNG", "GAME.PAL", "HERO.FPG"}));

  std::string listing;
  ASSERT_TRUE(qorkit::list_pack(pack, &listing, &error)) << error;
  char first[64];
  // rfind with position 0 is a starts-with test: the listing must open with the three stored
  // fingerprints as 8 hex digits each.
  std::snprintf(first, sizeof first, "fingerprints %08x %08x %08x\n", fp, fp, fp);
  EXPECT_EQ(listing.rfind(first, 0), 0u) << listing;
  for (const qor::PackEntry& e : parsed.entries) {
    char line[64];
    // One line per entry: the name padded on the right to 15 columns, then size and packed size
    // right-aligned in 10 columns each. For example, GAME.PAL shows size 1352.
    std::snprintf(line, sizeof line, "%-15s %10d %10d\n", e.name, e.size, e.packed);
    EXPECT_NE(listing.find(line), std::string::npos) << listing;
  }

  const std::string out = dir + "/out";
  std::vector<std::string> written;
  // Extraction writes under the upper-cased stored names, so each file is read back by that name
  // and compared with the bytes first written.
  ASSERT_TRUE(qorkit::extract_pack(pack, out, &written, &error)) << error;
  EXPECT_EQ(written.size(), 3u);
  EXPECT_EQ(qortest::read_file(out + "/GAME.PAL"), files.at(dir + "/game.pal"));
  EXPECT_EQ(qortest::read_file(out + "/HERO.FPG"), files.at(dir + "/gfx/Hero.Fpg"));
  EXPECT_EQ(qortest::read_file(out + "/ABCDEFGHIJK.PNG"), Bytes{});
}

TEST(QorkitPack, BadFileListsAreRefused) {
  const std::string dir = qortest::make_temp_dir();
  // a.pal and A.PAL share the pack name A.PAL once upper-cased. abcdefghijkl.png has 16
  // characters, one over the limit.
  for (const char* name : {"a.pal", "A.PAL", "abcdefghijkl.png"})
    qortest::write_file(dir + "/" + name, {1});
  mkdir((dir + "/sub").c_str(), 0755);
  qortest::write_file(dir + "/sub/a.pal", {2});
  const Bytes image = qortest::assemble_or_fail(program(0));
  struct Case {
    std::vector<std::string> files;
    std::string error;
  };
  // sub/a.pal collides with a.pal because the folder is dropped. A path ending in a slash has no
  // file name part, and an empty list has nothing to pack.
  const std::vector<Case> cases = {
      {{dir + "/abcdefghijkl.png"}, "ABCDEFGHIJKL.PNG is too long for a pack file (at most 15"},
      {{dir + "/a.pal", dir + "/A.PAL"}, "a second file named A.PAL"},
      {{dir + "/a.pal", dir + "/sub/a.pal"}, "a second file named A.PAL"},
      {{dir + "/missing.fpg"}, "missing.fpg: No such file"},
      {{dir + "/sub/"}, "no file name"},
      {{}, "at least one file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Bytes pack;
    std::string error;
    // Only part of each error is compared, so extra wording around it does not break the test.
    EXPECT_FALSE(qorkit::make_pack(image, c.files, &pack, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A pack built from `items`, then changed by `edit` (entry i's 28 bytes).
Bytes edited_pack(const std::vector<qor::pack::Item>& items,
                  void (*edit)(Bytes& pack, qor::PackEntry& e, size_t i)) {
  Bytes pack;
  std::string error;
  // The pack is built with the format library directly, which accepts the duplicate names used in
  // a later test.
  EXPECT_TRUE(qor::pack::build({1, 2, 3}, items, pack, error)) << error;
  for (size_t i = 0; i < items.size(); i++) {
    // The entry table starts right after the pack header, kEntryBytes per entry. Entry i is
    // decoded, handed to edit, then encoded back in place, so edit may change fields or the stored
    // data bytes.
    uint8_t* at = pack.data() + qor::kPackHeaderBytes + qor::pack::kEntryBytes * i;
    qor::PackEntry e = qor::pack::decode_entry(at);
    edit(pack, e, i);
    qor::pack::encode_entry(e, at);
  }
  return pack;
}

TEST(QorkitPack, ExtractRefusesHostileOrDamagedFilesBeforeWriting) {
  const std::vector<qor::pack::Item> items = {{"A.PAL", text_bytes("aaaa")},
                                              {"B.PAL", text_bytes("bbbbbbbb")}};
  struct Case {
    const char* name;
    Bytes pack;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a name with a path",
       edited_pack(items, [](Bytes&, qor::PackEntry& e, size_t i) {
         // A name holding a slash and a parent-folder step must be refused before anything is
         // created outside the output folder.
         if (i == 1) std::strcpy(e.name, "../EVIL");
       }),
       "not a plain file name"},
      {"a name that is a parent folder",
       edited_pack(items, [](Bytes&, qor::PackEntry& e, size_t i) {
         if (i == 1) std::strcpy(e.name, "..");
       }),
       "not a plain file name"},
      {"damaged data",
       edited_pack(items, [](Bytes& p, qor::PackEntry& e, size_t i) {
         // Flips bits in the fourth stored byte of B.PAL's data. The error must name the entry.
         if (i == 1) p[size_t(e.offset) + 3] ^= 0x55;
       }),
       "entry B.PAL: damaged data"},
      {"a size that is not the stored one",
       edited_pack(items, [](Bytes&, qor::PackEntry& e, size_t i) {
         // B.PAL stores 8 bytes, so a recorded size of 9 cannot match what unpacks.
         if (i == 1) e.size = 9;
       }),
       "entry B.PAL"},
      {"data outside the file",
       edited_pack(items, [](Bytes&, qor::PackEntry& e, size_t i) {
         // 1 << 30 is 1073741824, far beyond the end of a pack this small.
         if (i == 1) e.offset = 1 << 30;
       }),
       "not a usable pack file"},
      {"not a pack", text_bytes("just some text, longer than a header"), "not a usable pack file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps one case's output from hiding another's.
    const std::string out = qortest::make_temp_dir() + "/out";
    std::string error;
    EXPECT_FALSE(qorkit::extract_pack(c.pack, out, nullptr, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    struct stat st;
    // A.PAL is intact in every pack case, so its absence shows that all entries are checked before
    // any file is written.
    EXPECT_NE(stat((out + "/A.PAL").c_str(), &st), 0) << "nothing was written";
  }
}

TEST(QorkitPack, ExtractSkipsDeletedEntriesAndKeepsTheFirstOfTwoNames) {
  const std::vector<qor::pack::Item> items = {{"A.PAL", text_bytes("first")},
                                              {"A.PAL", text_bytes("second")},
                                              {"C.PAL", text_bytes("deleted")}};
  Bytes pack = edited_pack(items, [](Bytes&, qor::PackEntry& e, size_t i) {
    // A zero first name byte marks C.PAL as deleted: it is skipped on extraction but still listed.
    if (i == 2) e.name[0] = 0;
  });
  const std::string out = qortest::make_temp_dir() + "/out";
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(qorkit::extract_pack(pack, out, &written, &error)) << error;
  // Of the two A.PAL entries only one file is written, and it holds the first entry's bytes.
  EXPECT_EQ(written, (std::vector<std::string>{out + "/A.PAL"}));
  EXPECT_EQ(qortest::read_file(out + "/A.PAL"), text_bytes("first"));
  std::string listing;
  ASSERT_TRUE(qorkit::list_pack(pack, &listing, &error));
  EXPECT_NE(listing.find("(deleted)"), std::string::npos) << listing;
}

// Every entry of a zip archive held in a file: name -> contents.
std::map<std::string, Bytes> unzip_all(const std::string& path) {
  std::map<std::string, Bytes> out;
  unzFile z = unzOpen64(path.c_str());
  if (!z) {
    ADD_FAILURE() << "minizip cannot open the archive";
    return out;
  }
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    char name[256];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // The buffer is sized from the entry's recorded uncompressed size, and the read must fill it
    // exactly.
    Bytes bytes(info.uncompressed_size);
    EXPECT_EQ(unzOpenCurrentFile(z), UNZ_OK);
    EXPECT_EQ(unzReadCurrentFile(z, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    unzCloseCurrentFile(z);
    // Results are keyed by stored name, so the map compares directly with the relative-path map of
    // the files written.
    out[name] = bytes;
  }
  unzClose(z);
  return out;
}

TEST(QorkitBundle, ArchiveHoldsEveryFileUnderItsRelativePath) {
  const std::string dir = qortest::make_temp_dir();
  mkdir((dir + "/res").c_str(), 0755);
  mkdir((dir + "/res/fpg").c_str(), 0755);
  mkdir((dir + "/res/fpg/more").c_str(), 0755);
  // The empty folder contributes nothing to the archive or to the names.
  mkdir((dir + "/res/empty").c_str(), 0755);
  const std::map<std::string, Bytes> files = {
      {"game.pal", text_bytes(std::string(1352, 'x'))},
      {"fpg/Hero.fpg", text_bytes("hero")},
      {"fpg/more/z.txt", Bytes{}},
  };
  for (const auto& [name, bytes] : files) qortest::write_file(dir + "/res/" + name, bytes);
  Bytes zip;
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(qorkit::zip_folder(dir + "/res", &zip, &names, &error)) << error;
  // Names are relative to the zipped folder with '/' separators.
  EXPECT_EQ(names, (std::vector<std::string>{"fpg/Hero.fpg", "fpg/more/z.txt", "game.pal"}));
  qortest::write_file(dir + "/a.zip", zip);
  EXPECT_EQ(unzip_all(dir + "/a.zip"), files);

  Bytes again;
  ASSERT_TRUE(qorkit::zip_folder(dir + "/res", &again, nullptr, &error));
  // Two runs over the same folder must give identical bytes.
  EXPECT_EQ(again, zip) << "the same files give the same archive";

  // A folder with no files yields no names and an empty buffer, not an empty zip archive.
  ASSERT_TRUE(qorkit::zip_folder(dir + "/res/empty", &zip, &names, &error)) << error;
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(zip.empty()) << "no archive for a folder without files";

  // A plain file given as the folder is refused.
  EXPECT_FALSE(qorkit::zip_folder(dir + "/res/game.pal", &zip, &names, &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

TEST(QorkitBundle, RuntimeImageArchiveAndTrailer) {
  const Bytes runtime = text_bytes("pretend runtime");
  const Bytes image = qortest::assemble_or_fail(program(0));
  const Bytes archive = text_bytes("PK archive");
  Bytes game;
  std::string error;
  ASSERT_TRUE(qorkit::make_bundle(runtime, image, archive, &game, &error)) << error;
  // make_bundle must produce exactly what qorasm::make_self_contained does for the same three
  // parts.
  EXPECT_EQ(game, qorasm::make_self_contained(runtime, image, archive));

  Bytes twice;
  // The game already ends in a trailer, so using it again as a runtime is refused.
  EXPECT_FALSE(qorkit::make_bundle(game, image, {}, &twice, &error));
  EXPECT_NE(error.find("already carries a game"), std::string::npos) << error;
  // A trailer with an image length of 0 is no game: such a runtime is taken.
  Bytes empty_trailer = runtime;
  empty_trailer.insert(empty_trailer.end(), {0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'Z'});
  EXPECT_TRUE(qorkit::make_bundle(empty_trailer, image, {}, &twice, &error)) << error;
  // The image is checked even when the runtime is accepted.
  EXPECT_FALSE(qorkit::make_bundle(runtime, text_bytes("no image"), {}, &twice, &error));
  EXPECT_NE(error.find("not a program image"), std::string::npos) << error;
}

}  // namespace
