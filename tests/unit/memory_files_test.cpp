// Blocks of words, enciphering, save and load, and files enciphered or
// compressed in place, run by a program.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_area.h"
#include "core/mem_blocks.h"
#include "game_files.h"
#include "library/packed_files.h"
#include "process_runner.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

using MemoryFilesTest = LookupDirTest;

// Wraps a string in double quotes so call() passes it to the program as a string literal; for
// example q("key") gives "\"key\"".
std::string q(const std::string& s) { return "\"" + s + "\""; }

// Builds at least 300000 bytes of repetitive text, varied only by the line counter and k * 7919 %
// 1000. The compression tests expect it to shrink below a quarter of its size.
std::vector<uint8_t> big_text() {
  std::string t;
  // The loop ends only after a whole line pushes the size past 300000, so the result is slightly
  // longer than that.
  for (int k = 0; t.size() < 300000; k++)
    t += "Line " + std::to_string(k) + ": the quick brown fox jumps over the lazy dog, " +
         std::to_string(k * 7919 % 1000) + " times.\n";
  return text_bytes(t);
}

TEST_F(MemoryFilesTest, BlocksAreOddZeroedAndFreedOnce) {
  // Errors 180 and 181 are a bad free and a zero-size malloc, as the next test shows. They are
  // ignored from here on, so the run's error stays 0 and the failing calls just store 0 in their
  // registers.
  VmRun run = run_body(call("r0", "malloc", {"10"}) + call("r1", "malloc", {"1"}) + ignoring({180, 181}) +
                       call("r2", "free", {"r0"}) + "    push r3\n    push_global r0\n    call_builtin free\n    store_pop\n" +
                       call("r4", "malloc", {"0"}) + call("r5", "malloc", {"-5"}) + call("r6", "malloc", {"4"}) +
                       call("r7", "free", {"0"}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  ASSERT_NE(r(0), 0);
  // The first free (its argument was pushed as the address of r0, which no
  // block starts at) fails; the second frees the block.
  EXPECT_EQ(r(2), 0);
  EXPECT_EQ(r(3), 1);
  // Sizes 0 and -5 give no block, and the free of address 0 checked below also returns 0.
  EXPECT_EQ(r(4), 0);
  EXPECT_EQ(r(5), 0);
  EXPECT_EQ(r(7), 0);
  // Each live block (r0, r1, r6) must start at an odd word index above the program's memory and
  // its extra words. The host address mem + r(k) must still be 4-byte aligned.
  for (int k : {0, 1, 6}) {
    EXPECT_EQ(r(k) & 1, 1) << "r" << k;
    EXPECT_GT(r(k), qor::imem_max + qor::kExtraWords) << "r" << k;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(qor::mem + r(k)) % 4, 0u);
  }
  // Blocks never overlap.
  EXPECT_GE(r(1), r(0) + 10);
}

TEST_F(MemoryFilesTest, FreeingTwiceAndTheFullTableAreErrors) {
  struct Case {
    std::string body;
    int error;
  };
  std::string all;
  // 256 three-word blocks with no result register fill the block table, so one more request fails
  // with 179.
  for (int k = 0; k < 256; k++) all += call("", "malloc", {"3"});
  // Freeing a block twice gives 180, and malloc(0) without the ignore list gives 181. Once the
  // table is full even malloc(0) gives 179, so the full-table check comes before the size check.
  const Case cases[] = {
      {call("r0", "malloc", {"10"}) + "    push_global r0\n    call_builtin_drop free\n    push_global r0\n    call_builtin_drop free\n", 180},
      {call("r0", "malloc", {"0"}), 181},
      {all + call("r0", "malloc", {"3"}), 179},
      {all + call("r0", "malloc", {"0"}), 179},
  };
  for (const Case& c : cases) {
    VmRun run = run_body(c.body);
    ASSERT_TRUE(run.loaded) << run.asm_error;
    EXPECT_EQ(error_of(run), c.error) << run.output;
  }
}

// A 5000-word block is written at word 4321, freed and requested again. The same start comes back
// (r0 == r1) and the word reads 0, so reused storage is zeroed.
TEST_F(MemoryFilesTest, BlocksAreZeroWhenReused) {
  // The inline code stores 99 at r0 + 4321; the last inline part loads r1 + 4321 into r2.
  VmRun run = run_body(call("r0", "malloc", {"5000"}) +
                       "    push_global r0\n    push 4321\n    add\n    push 99\n    store_pop\n" +
                       "    push_global r0\n    call_builtin_drop free\n" + call("r1", "malloc", {"5000"}) +
                       "    push r2\n    push_global r1\n    push 4321\n    add\n    load\n    store_pop\n");
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(r(0), r(1));
  EXPECT_EQ(r(2), 0);
}

TEST_F(MemoryFilesTest, EncodeTwiceWithTheSameKeyRestores) {
  std::vector<uint8_t> before;
  VmRun first = run_body(call("r0", "encode", {"buf", "10", q("key")}));
  ASSERT_TRUE(first.loaded) << first.asm_error;
  // buf starts filled with 0x5A bytes, so before is the unencoded state of its first 10 words, 40
  // bytes.
  before = std::vector<uint8_t>(40, 0x5A);
  EXPECT_EQ(r(0), 1);
  EXPECT_NE(bytes_at(kBuf, 10), before);
  EXPECT_EQ(bytes_at(kBuf + 10, 1), std::vector<uint8_t>(4, 0x5A));  // only 10 words change

  struct Case {
    const char* second_key;
    bool restored;
  };
  // Encoding is its own inverse under one key: a second call with the same key restores the bytes,
  // while a different or empty key leaves them changed.
  for (const Case& c : {Case{"key", true}, Case{"other", false}, Case{"", false}}) {
    SCOPED_TRACE(c.second_key);
    // Each case is a fresh run from the 0x5A fill, so equality with before shows the second call
    // undid the first.
    VmRun run = run_body(call("", "encode", {"buf", "10", q("key")}) + call("r0", "encode", {"buf", "10", q(c.second_key)}));
    EXPECT_EQ(bytes_at(kBuf, 10) == before, c.restored);
  }
  // A negative count, address 0 and an address far past memory all give error 182.
  for (const char* range : {"buf, -1", "0, 1", "0x7FFFFF00, 1"}) {
    SCOPED_TRACE(range);
    std::string b(range);
    // Splits "address, count" at the comma and skips the following space, so "0, 1" becomes the
    // arguments "0" and "1".
    VmRun run = run_body(call("r0", "encode", {b.substr(0, b.find(',')), b.substr(b.find(',') + 2), q("k")}));
    EXPECT_EQ(error_of(run), 182) << run.output;
  }
}

TEST_F(MemoryFilesTest, SaveAndLoadWordsInUnits) {
  std::string fill;
  // k * 0x01010101 puts k into every byte, so a misplaced byte shows; for k = 9 the word is 1000 +
  // 0x09090909.
  for (int k = 0; k < 10; k++) fill += set("buf+" + std::to_string(k), 1000 + k * 0x01010101);
  VmRun run = run_body(fill + set("unit_size", 4) + call("r0", "save", {q("game.sav"), "buf", "10"}) +
                       call("r1", "load", {q("game.sav"), "buf2"}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  std::vector<uint8_t> file = read_file("game.sav");
  ASSERT_EQ(file.size(), 40u);
  for (int k = 0; k < 10; k++) {
    int32_t v;
    // With unit_size 4, each word is saved as 4 bytes in host order, so memcpy reads it straight
    // back.
    std::memcpy(&v, file.data() + 4 * k, 4);
    EXPECT_EQ(v, 1000 + k * 0x01010101);
    EXPECT_EQ(word(kBuf2 + k), v);
  }
  EXPECT_NE(r(0), 0);
  EXPECT_NE(r(1), 0);
  // Load stops at the 40-byte end of the file, so word 10 of buf2 keeps its zero.
  EXPECT_EQ(word(kBuf2 + 10), 0);
}

TEST_F(MemoryFilesTest, LoadReadsWholeWordsOnly) {
  write_text("ten.dat", "ABCDEFGHIJ");
  VmRun run = run_body(call("r0", "load", {q("ten.dat"), "buf"}) + call("r1", "load", {q("none.dat"), "buf2"}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(error_of(run), 0) << run.output;
  // The 10-byte file fills only two whole words, ABCD and EFGH. The trailing IJ is dropped and the
  // third word keeps its 0x5A fill.
  std::vector<uint8_t> want = text_bytes("ABCDEFGH");
  want.insert(want.end(), 4, 0x5A);
  EXPECT_EQ(bytes_at(kBuf, 3), want);
  EXPECT_NE(r(0), 0);
  // A missing file returns 0 and prints "not found" without setting the run's error.
  EXPECT_EQ(r(1), 0);
  EXPECT_NE(run.output.find("not found"), std::string::npos);
}

// Buffer 8 is refused and buffer 9 accepted. Units of 8 times 300000 are 2400000 bytes, 600000
// words, past the 524288-word program part, so that save gives 122. Units of 1 times 4000 are 1000
// words and fit.
TEST_F(MemoryFilesTest, SaveRangesAreCheckedInBytes) {
  struct Case {
    const char* what;
    std::string buffer;
    int unit;
    int count;
    bool written;
  };
  const Case cases[] = {
      {"buffer 8", "8", 4, 1, false},
      {"buffer 9", "9", 4, 1, true},
      {"a negative count", "buf", 4, -1, false},
      // b + n stays inside, b + 2n words would not: the old check let it read past.
      {"units of 8 past the program part", "buf", 8, 300000, false},
      {"units of 1 up to the end", "buf", 1, 4000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own directory so an out.sav from an earlier case cannot satisfy the
    // exists check.
    enter_fresh_dir();
    VmRun run = run_body(set("unit_size", c.unit) + call("r0", "save", {q("out.sav"), c.buffer, std::to_string(c.count)}));
    ASSERT_TRUE(run.loaded) << run.asm_error;
    ASSERT_EQ(qor::imem_max, 524288);  // the case above is sized for this program part
    EXPECT_EQ(error_of(run), c.written ? 0 : 122) << run.output;
    EXPECT_EQ(fs::exists("out.sav"), c.written);
    if (c.written) {
      // The file holds unit * count bytes, for example 1 * 4000 = 4000.
      EXPECT_EQ(read_file("out.sav").size(), size_t(c.unit * c.count));
    }
  }
}

TEST_F(MemoryFilesTest, EncodedFilesDecodeAndAreNotEncodedTwice) {
  const std::vector<uint8_t> plain = text_bytes("the player's saved game\n");
  put("a.dat", plain);
  put("adj!", text_bytes("the game's own file"));
  // encode_file prefixes the 8-byte encoded marker and enciphers the rest at the same length; adj!
  // is never named and must stay as it was.
  VmRun run = run_body(call("r0", "encode_file", {q("a.dat"), q("secret")}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(r(0), 1);
  std::vector<uint8_t> encoded = read_file("a.dat");
  ASSERT_EQ(encoded.size(), plain.size() + 8);
  EXPECT_EQ(std::memcmp(encoded.data(), qor::kEncodedMarker, 8), 0);
  EXPECT_NE(std::vector<uint8_t>(encoded.begin() + 8, encoded.end()), plain);
  EXPECT_EQ(read_file("adj!"), text_bytes("the game's own file"));

  // A file already carrying the marker is not encoded again, and decode_file leaves a file without
  // the marker untouched.
  run_body(call("r0", "encode_file", {q("a.dat"), q("secret")}) + call("r1", "decode_file", {q("adj!"), q("secret")}));
  EXPECT_EQ(read_file("a.dat"), encoded);
  EXPECT_EQ(read_file("adj!"), text_bytes("the game's own file"));

  // The wildcard reaches a.dat, which decodes back to the plain bytes.
  run_body(call("r0", "decode_file", {q("*.dat"), q("secret")}));
  EXPECT_EQ(read_file("a.dat"), plain);
  EXPECT_EQ(r(0), 1);
  // No stray temporaries are left beside it.
  int entries = 0;
  // Counts every directory entry; only a.dat and adj! may remain.
  for (const auto& e : fs::directory_iterator(".")) entries += e.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

TEST_F(MemoryFilesTest, TheWrongKeyGivesOtherBytes) {
  const std::vector<uint8_t> plain = text_bytes("0123456789abcdef");
  put("x.bin", plain);
  // Decoding with a different key still removes the 8-byte marker, bringing the size back to 16,
  // but the bytes are not the plain ones.
  run_body(call("", "encode_file", {q("x.bin"), q("one")}) + call("", "decode_file", {q("x.bin"), q("two")}));
  std::vector<uint8_t> got = read_file("x.bin");
  EXPECT_EQ(got.size(), plain.size());
  EXPECT_NE(got, plain);
}

// With a dat directory present, the encoded result is written as dat/a.dat and a.dat is removed.
// The result is 7 content bytes plus the 8-byte marker, 15 in all.
TEST_F(MemoryFilesTest, ReplacementFollowsTheSaveRule) {
  put("a.dat", text_bytes("content"));
  fs::create_directories("dat");
  VmRun run = run_body(call("r0", "encode_file", {q("a.dat"), q("k")}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(r(0), 1);
  EXPECT_FALSE(fs::exists("a.dat"));
  ASSERT_TRUE(fs::exists("dat/a.dat"));
  EXPECT_EQ(read_file("dat/a.dat").size(), 15u);
}

TEST_F(MemoryFilesTest, CompressLeavesTinyFilesAndRestoresLargeOnes) {
  const std::vector<uint8_t> tiny = text_bytes("twenty bytes of text");
  const std::vector<uint8_t> text = big_text();
  put("tiny.txt", tiny);
  put("big.txt", text);
  // tiny.txt (20 bytes) is left as it was. big.txt becomes an 8-byte marker, the original length
  // as 4 little-endian bytes, then a zlib stream.
  VmRun run = run_body(call("r0", "compress_file", {q("*.txt")}));
  ASSERT_TRUE(run.loaded) << run.asm_error;
  EXPECT_EQ(r(0), 1);
  EXPECT_EQ(read_file("tiny.txt"), tiny);
  std::vector<uint8_t> packed = read_file("big.txt");
  ASSERT_GT(packed.size(), 12u);
  EXPECT_LT(packed.size(), text.size() / 4);
  EXPECT_EQ(std::memcmp(packed.data(), qor::kCompressedMarker, 8), 0);
  // The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more cannot
  // shift into an int's sign bit.
  EXPECT_EQ(packed[8] | packed[9] << 8 | packed[10] << 16 | uint32_t(packed[11]) << 24, text.size());
  // zlib itself expands the stream.
  std::vector<uint8_t> out(text.size());
  uLongf n = uLongf(out.size());
  ASSERT_EQ(uncompress(out.data(), &n, packed.data() + 12, uLong(packed.size() - 12)), Z_OK);
  EXPECT_EQ(out, text);

  run_body(call("r0", "compress_file", {q("big.txt")}));  // already compressed: left alone
  EXPECT_EQ(read_file("big.txt"), packed);
  // uncompress_file over "*" restores big.txt and leaves tiny.txt, which has no marker, alone.
  run_body(call("r0", "uncompress_file", {q("*")}));
  EXPECT_EQ(r(0), 1);
  EXPECT_EQ(read_file("big.txt"), text);
  EXPECT_EQ(read_file("tiny.txt"), tiny);
}

// Each case writes a marker, a length field and all or part of a real zlib stream of big_text.
// uncompress_file must report error 100 and leave the file's bytes unchanged.
TEST_F(MemoryFilesTest, DamagedCompressedFilesAreError100AndKept) {
  std::vector<uint8_t> packed(qor::kCompressedMarker, qor::kCompressedMarker + 8);
  const std::vector<uint8_t> text = big_text();
  // compressBound gives room for the worst case; compress then sets zn to the stream's true
  // length.
  std::vector<uint8_t> z(compressBound(uLong(text.size())));
  uLongf zn = uLongf(z.size());
  ASSERT_EQ(compress(z.data(), &zn, text.data(), uLong(text.size())), Z_OK);
  struct Case {
    const char* what;
    uint32_t length;
    size_t keep;  // bytes of the stream kept
  };
  const Case cases[] = {
      {"a length larger than the stream gives", uint32_t(text.size() + 1), zn},
      {"a length smaller than the stream gives", uint32_t(text.size() - 1), zn},
      {"a cut stream", uint32_t(text.size()), zn / 2},
      {"a length no stream of this size reaches", 0xFFFFFFF0u, zn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enter_fresh_dir();
    std::vector<uint8_t> file = packed;
    // Length field, low byte first.
    for (int k = 0; k < 4; k++) file.push_back(uint8_t(c.length >> (8 * k)));
    // Copies the first keep bytes of the stream; zn / 2 cuts it in the middle.
    file.insert(file.end(), z.begin(), z.begin() + long(c.keep));
    put("bad.txt", file);
    VmRun run = run_body(call("r0", "uncompress_file", {q("bad.txt")}));
    EXPECT_EQ(error_of(run), 100) << run.output;
    EXPECT_EQ(read_file("bad.txt"), file);
  }
}

}  // namespace
}  // namespace qortest
