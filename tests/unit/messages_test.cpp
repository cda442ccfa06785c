// Message texts: the block parser, the byte generator, loading blocks from
// files, the block writer and the shipped English texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/messages.h"
#include "core/seed_coder.h"

namespace qor {
namespace {

using Texts = std::map<int, std::string>;

// Copies every non-null entry of the global text array into a map, so a test compares the whole
// table at once and missing texts are simply absent.
Texts table() {
  Texts t;
  for (int k = 0; k < kTextCount; ++k)
    if (text[k]) t[k] = text[k];
  return t;
}

// Little-endian 32-bit length field as bytes; for example le32(19) is 0x13 followed by three zero
// bytes.
std::string le32(uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xff);
  return s;
}

// ---- Block parser ------------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string block;
  Texts expected;
};

// A number sets the slot of the next text, and each text moves on by one. Numbers of 256 or more
// become 0. After slot 255, texts are dropped until a new number. A comment runs from # to CR, and
// CR ends a text. Backslash n gives CR LF, backslash hash gives CR, and other escaped bytes stand
// for themselves. In 1"ab CR cd", the CR ends ab, cd is skipped, and the last quote opens an
// empty, unterminated text 2.
const ParseCase kParseCases[] = {
    {"numbers and following texts", "10 \"abc\" \"def\" 5 \"x\"", {{10, "abc"}, {11, "def"}, {5, "x"}}},
    {"unnumbered texts start at 0", "\"a\"\"b\"", {{0, "a"}, {1, "b"}}},
    {"leading zeros", "007\"a\"", {{7, "a"}}},
    {"later text replaces earlier", "1\"a\" 1\"b\"", {{1, "b"}}},
    {"digits inside a text are text", "1\"12\"\"3\"", {{1, "12"}, {2, "3"}}},
    {"other bytes are skipped", "x-9y\t\n\"a\"", {{9, "a"}}},
    {"backslash n gives CR LF", "1\"a\\nb\"", {{1, "a\r\nb"}}},
    {"backslash hash gives CR", "1\"a\\#b\"", {{1, "a\rb"}}},
    {"backslash keeps other bytes", "1\"\\x\\\"\\\\\\q\"", {{1, "x\"\\q"}}},
    {"escaped CR stays in the text", "1\"a\\\rb\"", {{1, "a\rb"}}},
    {"several expanding escapes", "1\"\\n\\n\\n\"", {{1, "\r\n\r\n\r\n"}}},
    {"comment runs to CR", "# 7 \"no\"\r3 \"yes\"", {{3, "yes"}}},
    {"LF does not end a comment", "# c\n4 \"no\"\r5\"yes\"", {{5, "yes"}}},
    {"comment to end of block", "2\"a\" # 3 \"b\"", {{2, "a"}}},
    {"hash inside a text is text", "2\"a#b\"", {{2, "a#b"}}},
    {"CR ends a text", "1\"ab\rcd\"", {{1, "ab"}, {2, ""}}},
    {"256 becomes 0", "256\"a\"\"b\"", {{0, "a"}, {1, "b"}}},
    {"large number becomes 0", "99999999999999999999\"a\"", {{0, "a"}}},
    {"255 is kept", "255\"a\"", {{255, "a"}}},
    {"text after 255 is dropped", "255\"a\"\"b\"\"c\"7\"d\"", {{255, "a"}, {7, "d"}}},
    {"unterminated text at end", "4\"abc", {{4, "abc"}}},
    {"backslash at end of block", "4\"ab\\", {{4, "ab"}}},
    {"empty text", "6\"\"", {{6, ""}}},
    {"zero byte ends the visible text", std::string("6\"a\0b\"", 6), {{6, "a"}}},
    {"empty block", "", {}},
    {"number without text", "12", {}},
};

// There is no reset between cases, yet each table must equal only that case's texts, so every
// parse starts from an empty table. The reset at the end leaves the global table empty for later
// tests.
TEST(TextBlockParser, Cases) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(parse_text_block(c.block.data(), c.block.size()));
    EXPECT_EQ(table(), c.expected);
  }
  messages_reset();
}

TEST(TextBlockParser, LeavesCallersBytesAlone) {
  // The escape is expanded into the stored text, but the caller's bytes must come back unchanged.
  const std::string block = "1\"a\\nb\"";
  const std::string copy = block;
  ASSERT_TRUE(parse_text_block(block.data(), block.size()));
  EXPECT_EQ(block, copy);
  messages_reset();
}

TEST(TextBlockParser, ResetClearsTable) {
  const std::string block = "1\"a\"";
  ASSERT_TRUE(parse_text_block(block.data(), block.size()));
  ASSERT_NE(text[1], nullptr);
  messages_reset();
  EXPECT_TRUE(table().empty());
}

// ---- Byte generator ----------------------------------------------------------

// An independent restatement of the generator, written for readability.
struct ReferenceCoder {
  // Index 127 holds the cursor; 0..126 are the pool it walks.
  std::array<int, 128> pool{};

  // Each byte first takes byte k % 4 of n, low byte first. Up to 127 key bytes, stopping at a zero
  // byte, are XORed over the first slots. The cursor's top bit is then cleared and 2048 outputs
  // are thrown away.
  ReferenceCoder(uint32_t n, const std::string& key) {
    const int n_bytes[4] = {int(n % 256), int(n / 256 % 256), int(n / 65536 % 256), int(n / 16777216)};
    for (int k = 0; k < 128; ++k) pool[k] = n_bytes[k % 4];
    for (size_t k = 0; k < key.size() && k < 127; ++k) {
      if (key[k] == 0) break;
      pool[k] = pool[k] ^ (unsigned char)key[k];
    }
    // Key bytes never reach index 127, so the cursor comes from n's top byte: for n = 0x80808080
    // it is 128, and % 128 makes it 0.
    pool[127] = pool[127] % 128;
    for (int k = 0; k < 2048; ++k) next();
  }

  // From cursor a, the next index is (a + pool[a]) % 128, with 127 turned into 0 so the cursor
  // never lands on itself. The output (a + pool[i] + 1) % 256 is stored at i and returned. With
  // cursor 5, pool[5] = 10 and pool[15] = 20, i is 15 and the output 26.
  int next() {
    int a = pool[127];
    int i = (a + pool[a]) % 128;
    if (i == 127) i = 0;
    pool[127] = i;
    int out = (a + pool[i] + 1) % 256;
    pool[i] = out;
    return out;
  }
};

struct StepCase {
  const char* name;
  // Only the listed bytes are non-zero; output and cursor are the expected return value and new
  // b[127].
  std::map<int, uint8_t> set;  // bytes of an otherwise zero state
  uint8_t output;
  uint8_t cursor;
};

// Worked out by hand from the step rule.
const StepCase kStepCases[] = {
    {"plain step", {{127, 5}, {5, 10}, {15, 20}}, 26, 15},
    {"index 127 wraps to 0", {{127, 100}, {100, 27}, {0, 200}}, 45, 0},
    {"index sum wraps at 128", {{127, 120}, {120, 10}, {2, 7}}, 128, 2},
    {"output wraps at 256", {{127, 3}, {3, 1}, {4, 252}}, 0, 4},
    {"cursor 127 reads itself", {{127, 127}, {126, 9}}, 137, 126},
};

// The output must also be stored at the new cursor's slot, and no other byte of 0..126 may change.
// In the wrap case, 100 + 27 = 127 becomes index 0 and 100 + 200 + 1 = 301 gives 45.
TEST(SeedCoder, StepByHand) {
  for (const auto& c : kStepCases) {
    SCOPED_TRACE(c.name);
    SeedCoder s{};
    for (const auto& [k, v] : c.set) s.b[k] = v;
    SeedCoder before = s;
    EXPECT_EQ(seed_coder_step(s), c.output);
    EXPECT_EQ(s.b[127], c.cursor);
    EXPECT_EQ(s.b[c.cursor], c.output);
    for (int k = 0; k < 127; ++k) {
      if (k == c.cursor) continue;
      EXPECT_EQ(s.b[k], before.b[k]) << "byte " << k;
    }
  }
}

struct SeedCase {
  uint32_t n;
  std::string key;
};

// The cases cover zero n, an empty key, the largest n, a cursor byte of 0x80, and keys at and
// beyond the 127 bytes that count.
const SeedCase kSeedCases[] = {
    {0, ""},
    {0, "QRLN"},
    {3479, "QRLN"},
    {0xFFFFFFFFu, "QRLN"},
    {0x80808080u, ""},  // cursor byte needs its top bit cleared
    {12345, "a much longer key than the usual four characters"},
    {7, std::string(200, 'k')},
};

// 300 steps must match the reference, and the cursor must stay below 127 after each.
TEST(SeedCoder, MatchesReference) {
  for (const auto& c : kSeedCases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " key=" << c.key);
    SeedCoder s;
    seed_coder_init(s, c.n, c.key);
    ReferenceCoder ref(c.n, c.key);
    for (int k = 0; k < 300; ++k) {
      ASSERT_EQ(int(seed_coder_step(s)), ref.next()) << "step " << k;
      ASSERT_LT(s.b[127], 127);
    }
  }
}

// The first len outputs of a coder seeded with n and key, for comparing seedings.
std::string stream(uint32_t n, std::string_view key, size_t len = 64) {
  SeedCoder s;
  seed_coder_init(s, n, key);
  std::string out;
  for (size_t k = 0; k < len; ++k) out += char(seed_coder_step(s));
  return out;
}

TEST(SeedCoder, SeedingProperties) {
  EXPECT_EQ(stream(100, "QRLN"), stream(100, "QRLN"));
  EXPECT_NE(stream(100, "QRLN"), stream(101, "QRLN"));
  EXPECT_NE(stream(100, "QRLN"), stream(100, "QRLM"));
  EXPECT_NE(stream(100, "QRLN"), stream(100, ""));
  // The key ends at its first zero byte, and only 127 bytes of it count.
  EXPECT_EQ(stream(9, std::string_view("AB\0CD", 5)), stream(9, "AB"));
  EXPECT_EQ(stream(9, std::string(127, 'z') + "tail"), stream(9, std::string(127, 'z')));
  // The 127th key byte, at index 126, still counts.
  EXPECT_NE(stream(9, std::string(126, 'z') + "y"), stream(9, std::string(126, 'z')));
}

TEST(SeedCoder, XorUsesStepsAndIsItsOwnInverse) {
  // The text holds a zero byte, kept by the explicit length 23, and a 0xFF byte, so both extremes
  // go through the XOR.
  const std::string plain = std::string("Some bytes\0with a zero", 23) + " and \xff high ones.";
  std::string data = plain;
  SeedCoder s;
  seed_coder_init(s, uint32_t(data.size()), "QRLN");
  seed_coder_xor(s, reinterpret_cast<uint8_t*>(data.data()), data.size());
  // With the data's length as n, the coder's outputs XORed into the data one by one give the
  // enciphered bytes.
  const std::string keystream = stream(uint32_t(plain.size()), "QRLN", plain.size());
  for (size_t k = 0; k < plain.size(); ++k) ASSERT_EQ(char(plain[k] ^ keystream[k]), data[k]);

  // The first pass advanced the coder, so it is seeded again with the same values before the
  // second pass undoes the first.
  seed_coder_init(s, uint32_t(data.size()), "QRLN");
  seed_coder_xor(s, reinterpret_cast<uint8_t*>(data.data()), data.size());
  EXPECT_EQ(data, plain);
}

// ---- Loading from files ------------------------------------------------------

class TextFiles : public testing::Test {
 protected:
  // Each test gets its own directory, named by process id and test name, so concurrent runs do not
  // share files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qor_messages_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Loading changes the global text table and tests change text_key, so both go back to their
  // defaults before the directory is removed.
  void TearDown() override {
    messages_reset();
    text_key = kDefaultTextKey;
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

// Stands for the runtime the block is appended to; the explicit length keeps its zero bytes.
const std::string kRuntimeBytes = std::string("\x7f" "ELF fake runtime\0\0\x01\x02", 22);
// The comment ends at its CR, 100 names the first text, and the unnumbered second text becomes
// 101.
const std::string kPlainBlock = "# texts\r\n100 \"Out of memory\"\r\n\"Key out of range\"\r\n";

// The file ends with the block's length as 4 little-endian bytes; the loader reads that and takes
// the block just before it.
TEST_F(TextFiles, PlainBlock) {
  const auto path = write("rt", kRuntimeBytes + kPlainBlock + le32(uint32_t(kPlainBlock.size())));
  EXPECT_TRUE(inicializa_textos(path.c_str()));
  EXPECT_EQ(table(), (Texts{{100, "Out of memory"}, {101, "Key out of range"}}));
}

// A length equal to everything before it puts the block at offset 0.
TEST_F(TextFiles, BlockFillingTheWholeFile) {
  const auto path = write("rt", kPlainBlock + le32(uint32_t(kPlainBlock.size())));
  EXPECT_TRUE(inicializa_textos(path.c_str()));
  EXPECT_EQ(table().size(), 2u);
}

// An enciphered block is the 4-byte tag, then the body XORed with a coder seeded by the body's
// length and "QRLN". The trailing length counts the tag too.
TEST_F(TextFiles, EncipheredBlock) {
  const std::string body = "7 \"seven\\n\" \"eight\"";
  SeedCoder s;
  seed_coder_init(s, uint32_t(body.size()), "QRLN");
  std::string ciphered = body;
  seed_coder_xor(s, reinterpret_cast<uint8_t*>(ciphered.data()), ciphered.size());
  const std::string block = std::string("Zk!\0", 4) + ciphered;
  const auto path = write("rt", kRuntimeBytes + block + le32(uint32_t(block.size())));
  EXPECT_TRUE(inicializa_textos(path.c_str()));
  EXPECT_EQ(table(), (Texts{{7, "seven\r\n"}, {8, "eight"}}));
}

// The loader deciphers with text_key. With the default key the bytes still load as noise rather
// than failing, and only "WXYZ" gives the true text.
TEST_F(TextFiles, KeyComesFromSetting) {
  const std::string source = "3 \"three\"\n";
  const auto path = write("rt", kRuntimeBytes + build_text_block(source, true, "WXYZ"));
  EXPECT_TRUE(inicializa_textos(path.c_str()));
  EXPECT_NE(table(), (Texts{{3, "three"}}));  // default key: noise
  text_key = "WXYZ";
  EXPECT_TRUE(inicializa_textos(path.c_str()));
  EXPECT_EQ(table(), (Texts{{3, "three"}}));
}

TEST_F(TextFiles, NoTexts) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Zero length, a length beyond the file, a file too short for a length and an empty file all
  // fail.
  const Case cases[] = {
      {"last four bytes zero", kRuntimeBytes + le32(0)},
      {"length larger than the file", kRuntimeBytes + le32(uint32_t(kRuntimeBytes.size() + 1))},
      {"length far too large", kRuntimeBytes + le32(0xFFFFFFFFu)},
      {"file shorter than a length", "ab"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A text is put in the table first, so the empty table afterwards shows that a failed load
    // clears the old texts.
    ASSERT_TRUE(parse_text_block("1\"old\"", 6));
    const auto path = write("rt", c.bytes);
    EXPECT_FALSE(inicializa_textos(path.c_str()));
    EXPECT_TRUE(table().empty());
  }
}

TEST_F(TextFiles, MissingFile) {
  ASSERT_TRUE(parse_text_block("1\"old\"", 6));
  EXPECT_FALSE(inicializa_textos((dir_ / "absent").string().c_str()));
  EXPECT_TRUE(table().empty());
}

TEST_F(TextFiles, BlockEndingInsideFile) {
  // As in a self-contained game: the game image and its trailer follow the texts.
  const std::string head = kRuntimeBytes + kPlainBlock + le32(uint32_t(kPlainBlock.size()));
  const std::string tail = std::string("game image bytes\0\0\0\0", 20) + le32(16) + le32(0) + "QZ";
  const auto path = write("game", head + tail);
  // The second argument gives the offset where the length field ends, so a block can be found
  // inside a larger file.
  EXPECT_TRUE(inicializa_textos(path.c_str(), head.size()));
  EXPECT_EQ(table(), (Texts{{100, "Out of memory"}, {101, "Key out of range"}}));
  // Read from the true end, the trailer's bytes are no block.
  EXPECT_FALSE(inicializa_textos(path.c_str()));
  // An end of 3 leaves no room for a length field, and an end past the file fails too.
  EXPECT_FALSE(inicializa_textos(path.c_str(), 3));
  EXPECT_FALSE(inicializa_textos(path.c_str(), head.size() + tail.size() + 100));
}

// A tag with no body is an enciphered block of length 4 that holds no texts.
TEST_F(TextFiles, EncipheredTagWithoutTexts) {
  const auto path = write("rt", kRuntimeBytes + std::string("Zk!\0", 4) + le32(4));
  EXPECT_TRUE(inicializa_textos(path.c_str()));
  EXPECT_TRUE(table().empty());
}

// ---- Block writer ------------------------------------------------------------

TEST(TextBlockWriter, Layout) {
  // The writer turns each lone LF into CR LF, keeps CR LF as it is, and appends the body's length:
  // 5 + 7 + 7 = 19 bytes.
  const std::string plain = build_text_block("# c\n1 \"x\"\r\n2 \"y\"\n", false, "");
  EXPECT_EQ(plain, "# c\r\n1 \"x\"\r\n2 \"y\"\r\n" + le32(19));

  // Enciphered output is the tag, the 5 enciphered body bytes, and a length of 9 that includes the
  // tag.
  const std::string ciphered = build_text_block("1 \"x\"", true, "QRLN");
  ASSERT_EQ(ciphered.size(), 4u + 5u + 4u);
  EXPECT_EQ(ciphered.substr(0, 4), std::string("Zk!\0", 4));
  EXPECT_EQ(ciphered.substr(9), le32(9));
  std::string body = ciphered.substr(4, 5);
  SeedCoder s;
  // The coder is seeded with the body length 5, not the block length 9.
  seed_coder_init(s, 5, "QRLN");
  seed_coder_xor(s, reinterpret_cast<uint8_t*>(body.data()), body.size());
  EXPECT_EQ(body, "1 \"x\"");

  // An empty source gives only a zero length, which the loader treats as no texts.
  EXPECT_EQ(build_text_block("", false, ""), le32(0));
}

TEST_F(TextFiles, WriterOutputLoads) {
  const std::string source =
      "# sample\n10 \"abc\" \"def\"  # two texts\n5 \"line\\none\"\n\"unterminated\n255 \"last\" \"dropped\"\n";
  // The writer's CR lets the loader end the "# two texts" comment and the unterminated text at
  // their line ends. "dropped" follows slot 255 and is lost in both modes.
  const Texts expected = {{10, "abc"}, {11, "def"}, {5, "line\r\none"}, {6, "unterminated"}, {255, "last"}};
  for (bool encipher : {false, true}) {
    SCOPED_TRACE(encipher ? "enciphered" : "plain");
    const auto path = write("rt", kRuntimeBytes + build_text_block(source, encipher, kDefaultTextKey));
    EXPECT_TRUE(inicializa_textos(path.c_str()));
    EXPECT_EQ(table(), expected);
  }
}

// ---- Shipped texts -----------------------------------------------------------

TEST_F(TextFiles, EnglishTextsCoverEveryError) {
  // The shipped source is read from the tree named by QORLUNE_SOURCE_DIR.
  std::ifstream in(QORLUNE_SOURCE_DIR "/src/core/messages_en.txt", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string source = ss.str();
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(source[0], '#');

  const auto path = write("rt", kRuntimeBytes + build_text_block(source, true, kDefaultTextKey));
  ASSERT_TRUE(inicializa_textos(path.c_str()));
  // Each listed error number must have a text of more than 5 characters.
  const int reported[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                          114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 127, 128,
                          130, 131, 132, 133, 134, 136, 137, 138, 139, 140, 143, 144, 146, 147,
                          151, 152, 153, 154, 155, 164, 166, 167, 168, 169, 170, 171, 173, 174,
                          175, 179, 180, 181, 182, 183, 200};
  for (int n : reported) {
    ASSERT_NE(text[n], nullptr) << "no text for error " << n;
    EXPECT_GT(std::string(text[n]).size(), 5u) << "error " << n;
  }
  // Every text is one of those numbers: no stray unnumbered texts.
  EXPECT_EQ(table().size(), std::size(reported));
}

}  // namespace
}  // namespace qor
