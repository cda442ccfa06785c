// Disassembler: listings that assemble back to the same bytes, and images
// that are damaged or hostile.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qorasm.h"
#include "core/image_format.h"
#include "core/opcodes.h"

namespace qorasm {
namespace {

// EXPECT rather than ASSERT, so a failure still returns the image, possibly empty;
// AssembledPrograms skips empty images.
std::vector<uint8_t> assemble_ok(const std::string& source) {
  Result r = assemble(source, "t.qasm");
  EXPECT_TRUE(r.ok) << r.error << "\n--- source:\n" << source;
  return r.image;
}

std::string disassemble_ok(const std::vector<uint8_t>& image) {
  std::string text, err;
  // On failure the failure is recorded and whatever text was produced is still returned.
  EXPECT_TRUE(disassemble(image, &text, &err)) << err;
  return text;
}

// Image -> listing -> image must give the same bytes, and the second listing
// must equal the first.
void expect_round_trip(const std::vector<uint8_t>& image, const std::string& what) {
  std::string listing = disassemble_ok(image);
  // The listing is assembled as ordinary source, so anything the disassembler prints must be
  // accepted by the assembler.
  Result again = assemble(listing, "listing.qasm");
  ASSERT_TRUE(again.ok) << what << ": the listing does not assemble:\n"
                        << again.error << "\n--- listing:\n" << listing;
  EXPECT_TRUE(again.image == image) << what << ": bytes differ after the round trip\n--- listing:\n"
                                    << listing;
  // The reassembled image must give the very same listing text, so the listing is a fixed point
  // and not merely equivalent in bytes.
  EXPECT_EQ(disassemble_ok(again.image), listing) << what;
}

// A zlib stream our assembler never writes (small window, other memory level).
std::vector<uint8_t> foreign_deflate(const std::vector<uint8_t>& data, int level, int window) {
  z_stream zs{};
  // Memory level 3 and the Z_FILTERED strategy, with the caller's window bits, give a stream
  // unlike the assembler's own, which the disassembler has to keep byte for byte.
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, window, 3, Z_FILTERED), Z_OK);
  // deflateBound plus slack lets one Z_FINISH call complete, and total_out then trims the buffer
  // to the real length.
  std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())) + 64);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = uInt(data.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::vector<uint8_t> words_to_bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int k = 0; k < 4; k++) b.push_back(uint8_t(w >> (8 * k)));
  return b;
}

// ---- Round trips of assembled programs ---------------------------------------------

struct Program {
  const char* name;
  const char* source;
};

// Each entry exercises a directive or an irregular layout the listing must reproduce byte for
// byte; kPrograms[1] is reused by the corruption test below.
const Program kPrograms[] = {
    {"hello", "process main\n  push \"hello\"\n  push 0\n  call_builtin exit\nend\n"},
    {"processes",
     ".global score\n"
     ".local energy = 100\n"
     ".template graphic = 1, x = 160\n"
     "process main\n"
     "  private count = 3, other\n"
     "  push 10\n  push 20\n  call_process ship\n  pop\n"
     "  push 4\n  call_process twice\n  pop\n"
     "@loop:\n"
     "  push_local_address count\n  pre_dec\n  jump_false @done\n  frame\n  jump @loop\n"
     "@done:\n"
     "  clone @parent\n  push_id\n  pop\n"
     "@parent:\n"
     "  end_process\n"
     "end\n"
     "process ship (x, y)\n"
     "  private t\n"
     "@again: push 100\n  frame_fraction\n  push_local_address x\n  push 2\n  add_assign\n  pop\n"
     "  push_local x\n  push 5\n  case_equal @again\n  push 1\n  push 9\n  case_range @again\n"
     "end\n"
     "function twice (score)\n"
     "  push_global score\n  push 2\n  mul\n  return_value\n"
     "end\n"},
    {"data",
     ".global a = -1, b = 0x80000000\n"
     ".array table 20 = 1, 2, 3\n"
     ".array zeros 100\n"
     ".string name 30 = \"player one\"\n"
     ".set restore_type = 1\n.set mouse + 4 = 7\n.set 1580 = 5\n"
     ".options 1\n.max_processes 50\n.header 4 = 0x12345678\n.header 7 = -9\n"
     "process main\n  push \"text with \\\"quotes\\\"\"\n  push table\n  load_indexed\nend\n"},
    {"format90", ".format 0x90\nprocess main\n  frame\nend\n"},
    {"odd opcode words",
     ".raw\n"
     ".header 2 = 0\n"
     "main: .word 0x101, 5\n"            // push with upper bits set
     "  .word 200\n"                     // an unnamed no-operation
     "  .word 0xFFFFFF17, target\n"      // a jump with upper bits set
     "  .word 7, 8, 9\n"                 // never reached: data
     "target: nop58\n  nop59\n  .word 0x00FF00FF\n  end_process\n"},
    {"compression 1", ".compression 1\nprocess main\n  frame\nend\n"},
    {"compression 0", ".compression 0\n.array big 300 = 5\nprocess main\nend\n"},
    {"short data", ".data_length 6\n.header 1 = 20\n"},
    {"partial word", ".data_length 6403\nprocess main\n  push 0x11223344\nend\n"},
    {"header overrides", ".header 8 = 3000\n.header 9 = 100000\n.header 2 = 1\nprocess main\nend\n"},
    {"tail and stub", ".tail 0001ff\n.stub 40 deadbeef\n.stub 0 4d5a\nprocess main\nend\n"},
    {"overlapping code",
     ".raw\n"
     "main: jump_false inner + 1\n"  // lands on the operand of the push below
     "inner: push 23\n"             // 23 is also the jump opcode ...
     "  .word main\n"            // ... and this its target
     "  end_process\n"},
    {"private_data pointing away",
     ".raw\nmain: private_data 5\n  .word 1, 2, 3\n"},
    {"private_data at the end", ".raw\nmain: private_data after\n  .word 32, 1\nafter:\n"},
    {"start outside the listing", ".raw\n.header 1 = 100\n  push 1\n  end_process\n"},
    {"empty listing", ".raw\n.header 1 = 0\n"},
    {"label at the end", ".raw\nmain: jump finish\n  nop\nfinish:\n"},
    {"long zero runs and templates",
     ".local a, b, c\n.array zs 50\n.array w 9 = 0, 0, 0, 0, 0, 0, 0, 0, 1\n"
     "process main\n  push zs\nend\n"},
};

TEST(AsmRoundTrip, AssembledPrograms) {
  for (const Program& p : kPrograms) {
    std::vector<uint8_t> image = assemble_ok(p.source);
    // assemble_ok has already reported the assembly failure; skipping avoids a second, confusing
    // round-trip failure.
    if (image.empty()) continue;
    expect_round_trip(image, p.name);
  }
}

TEST(AsmRoundTrip, ForeignImagesKeepEveryByte) {
  // Words 9.. of the data area: system variables, then a little program.
  std::vector<uint32_t> words(1597 - 9, 0);
  // words[0] stands for data word 9, so index 1546 - 9 sets word 1546.
  words[1546 - 9] = 1;
  const uint32_t main = 1601;
  // Counting from main at 1601: set_type 1601, 3 at 1602, params 1603, 0 at 1604, jump 1605, so
  // its target main + 4 is the jump word itself.
  std::vector<uint32_t> code = {0xAABBCC01, 1597, 0xFFFF, 0xDAD0000Fu,  // data at 1597..1600
                                qor::op_set_type, 3, qor::op_params, 0, qor::op_jump, main + 4,
                                qor::op_end_process};
  words.insert(words.end(), code.begin(), code.end());
  std::vector<uint8_t> data = words_to_bytes(words);
  // The extra byte makes the data length not a multiple of four, so the listing must give the
  // exact byte count.
  data.push_back(0x5A);  // a last partial word

  // Window bits 9, 12 and 15 span zlib's window sizes, and 12 also pairs with the other format.
  for (int window : {9, 12, 15}) {
    ImageParts parts;
    parts.format = window == 12 ? qor::image::kFormat90 : qor::image::kFormat6A;
    parts.stub.assign(qor::image::stub_length(parts.format), 0xCC);
    parts.stub[qor::image::kFormatOffset] = parts.format;
    parts.header = {512, int32_t(main), 77, -1, 5, 2, 39, 6, 2500, int32_t(data.size() + 1000)};
    parts.zstream = foreign_deflate(data, 4, window);
    parts.tail = {'d', 'a', 't', 'a', 0, 'Q', 'Z'};
    std::vector<uint8_t> image = encode_image(parts);
    std::string listing = disassemble_ok(image);
    // A foreign stream has to be listed as a raw .zstream, with its exact unpacked length, since
    // compressing again would not give back its bytes.
    EXPECT_NE(listing.find(".zstream "), std::string::npos) << listing;
    EXPECT_NE(listing.find(".data_length " + std::to_string(data.size())), std::string::npos);
    expect_round_trip(image, "window " + std::to_string(window));
  }
}

TEST(AsmRoundTrip, EditedListingOfAForeignStreamIsRefused) {
  std::vector<uint8_t> data = words_to_bytes(std::vector<uint32_t>(1600 - 9, 0));
  ImageParts parts;
  parts.format = qor::image::kFormat6A;
  parts.stub = default_stub(parts.format);
  parts.header = {0, 1597, 0, 0, 0, 0, 39, 0, 1600, int32_t(data.size())};
  parts.zstream = foreign_deflate(data, 9, 10);
  std::string listing = disassemble_ok(encode_image(parts));
  // The first zero word after main is listed as nop; changing it to not alters the data while the
  // .zstream lines still hold the old bytes, so the assembler must refuse the listing. 14 is the
  // length of the matched text.
  size_t at = listing.find("main:\n    nop\n");  // zero words run as no-operations
  ASSERT_NE(at, std::string::npos) << listing;
  listing.replace(at, 14, "main:\n    not\n");
  Result r = assemble(listing, "edited.qasm");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("delete the .zstream lines to compress afresh"), std::string::npos)
      << r.error;
}

// Random data areas, headers, stubs and streams: whatever the listing looks
// like, it must assemble to the same bytes.
TEST(AsmRoundTrip, RandomImages) {
  // A fixed seed keeps the 150 rounds the same on every run.
  std::mt19937 rng(20240611);
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  for (int round = 0; round < 150; round++) {
    const uint32_t span = pick(300);
    const uint32_t end = 1597 + span;
    std::vector<uint32_t> words(end - 9, 0);
    // Twelve random words land anywhere in the area below 1597.
    for (uint32_t i = 0; i < 12; i++) words[pick(1597 - 9)] = rng();
    for (uint32_t a = 1597; a < end; a++) {
      // Of ten kinds: five give small values, two give addresses up to end + 1, one gives an
      // opcode word with a non-zero upper byte (bits 8 to 15), and two give arbitrary words.
      uint32_t kind = pick(10), v;
      if (kind < 5) v = pick(140);                           // mostly opcodes
      else if (kind < 7) v = 1597 + pick(span + 2);          // addresses, some past the end
      else if (kind < 8) v = pick(140) | (pick(255) + 1) << 8;  // opcode words with upper bits
      else v = rng();
      words[a - 9] = v;
    }
    std::vector<uint8_t> data = words_to_bytes(words);
    // Dropping 0 to 3 bytes leaves a partial last word in about three rounds out of four.
    data.resize(data.size() - pick(4));

    ImageParts parts;
    parts.format = pick(2) ? qor::image::kFormat6A : qor::image::kFormat90;
    parts.stub = default_stub(parts.format);
    for (int i = 0; i < 3; i++) parts.stub[pick(uint32_t(parts.stub.size()))] = uint8_t(rng());
    // The format byte is written back after three random stub bytes are scrambled, so the image
    // still declares a known format.
    parts.stub[qor::image::kFormatOffset] = parts.format;
    // Two in three header words are small and the rest arbitrary; header[1], the main process, is
    // then placed in 1597..end.
    for (int32_t& h : parts.header) h = int32_t(pick(3) ? pick(2000) : rng());
    parts.header[1] = int32_t(1597 + pick(span + 1));
    // level -1, one chance in eleven, picks the foreign stream; 0 to 9 use the assembler's own
    // compression at that level.
    int level = int(pick(11)) - 1;
    parts.zstream = level < 0 ? foreign_deflate(data, 6, 11) : compress_data(data, level);
    // Two in three rounds have no tail; the others get 0 to 39 random bytes.
    for (uint32_t i = pick(3) ? 0 : pick(40); i > 0; i--) parts.tail.push_back(uint8_t(rng()));
    expect_round_trip(encode_image(parts), "random image " + std::to_string(round));
    // Stops after the first failing round so one bug does not flood the log.
    if (HasFailure()) break;
  }
}

// The documentation's examples and the example programs assemble and round trip.
TEST(AsmRoundTrip, DocumentedExamplesAndExamplePrograms) {
  namespace fs = std::filesystem;
  auto read = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  const fs::path top = QORLUNE_SOURCE_DIR;
  std::vector<std::pair<std::string, std::string>> sources;
  std::string doc = read(top / "docs" / "assembly.md");
  // Each qasm fence's body, up to the next closing fence, becomes one source; at moves 8
  // characters past the opening fence, so the next search starts inside the body.
  for (size_t at = doc.find("```qasm\n"); at != std::string::npos; at = doc.find("```qasm\n", at)) {
    at += 8;
    size_t end = doc.find("```", at);
    ASSERT_NE(end, std::string::npos);
    sources.emplace_back("assembly.md example " + std::to_string(sources.size() + 1),
                         doc.substr(at, end - at));
  }
  // Requiring at least four examples guards against the fence search quietly finding none.
  EXPECT_GE(sources.size(), 4u);
  for (const auto& entry : fs::directory_iterator(top / "examples"))
    if (entry.path().extension() == ".qasm") sources.emplace_back(entry.path().filename(), read(entry.path()));
  for (const auto& [name, source] : sources) {
    Result r = assemble(source, name);
    EXPECT_TRUE(r.ok) << name << ":\n" << r.error;
    if (r.ok) expect_round_trip(r.image, name);
  }
}

// ---- What the listing shows ---------------------------------------------------------

TEST(AsmListing, ReadableNamesForCodeAndData) {
  std::string listing = disassemble_ok(assemble_ok(
      ".set restore_type = 1\n"
      ".string s 7 = \"abc\"\n"
      "process main\n"
      "  push \"hello\"\n  push 0\n  call_builtin exit\n"
      "  push_local x\n  push_global timer\n  push_global mouse+2\n  take_param_local graphic\n"
      "  call_process other\n  call_builtin_drop load_pcm/wav\n"
      "  .word 0x1234501\n  .word 3\n  .word 130\n"
      "@loop: jump @loop\n"
      "end\n"
      "process other\nend\n"));
  // Each string must appear verbatim, so the four-space indent and the form of the trailing
  // comments are part of what is tested.
  for (const char* want : {
           ".raw\n", ".format 0x6A\n", ".header 1 = main ; main process\n", "template:\n",
           ".set restore_type = 1\n", "string header, limit 7", "; \"abc\\0hello\\0\"\n", "main:\n",
           "    set_type 1\n", "    params 0\n", "    push 1601 ; \"hello\"\n",
           "    call_builtin exit\n", "    push_local x\n", "    push_global timer\n",
           "    push_global mouse+2\n", "    take_param_local graphic\n",
           "    call_builtin_drop load_pcm/wav\n", "    .word 0x01234501, 3 ; push with opcode word 0x01234501\n",
           "    .word 0x00000082 ; no-operation 130\n", "    .word 2 ; status\n", "    .word 100 ; size\n"}) {
    EXPECT_NE(listing.find(want), std::string::npos) << "missing: " << want << "\n" << listing;
  }
  // Jump and call targets get labels, which the instructions use.
  EXPECT_NE(listing.find("    call_process proc_"), std::string::npos) << listing;
  size_t jump = listing.find("    jump L");
  ASSERT_NE(jump, std::string::npos) << listing;
  // 9 is the length of "    jump ", so the rest of the line is the label, which must then appear
  // on its own line followed by a colon.
  std::string label = listing.substr(jump + 9, listing.find('\n', jump) - jump - 9);
  EXPECT_NE(listing.find("\n" + label + ":\n"), std::string::npos) << label;
}

// ---- Damaged and hostile images -----------------------------------------------------

TEST(AsmDisassemble, RefusesWhatTheLoaderCannotRead) {
  std::vector<uint8_t> good = assemble_ok("process main\nend\n");
  struct Case {
    std::vector<uint8_t> image;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({{}, "too short"});
  cases.push_back({{0, 0}, "too short"});
  cases.push_back({{0, 0, 0x73, 0}, "unknown format byte 0x73"});
  cases.push_back({{0, 0, 0x6A}, "truncated"});
  // The cuts at 602 + 39 and 602 + 40 end one byte before and exactly at the byte flipped as the
  // zlib header below, and both must read as truncation.
  cases.push_back({std::vector<uint8_t>(good.begin(), good.begin() + 602 + 39), "truncated"});
  cases.push_back({std::vector<uint8_t>(good.begin(), good.begin() + 602 + 40), "truncated"});
  // Losing the last three bytes must also be reported as truncation, not as damage.
  cases.push_back({std::vector<uint8_t>(good.begin(), good.end() - 3), "truncated"});
  std::vector<uint8_t> damaged = good;
  damaged[602 + 40] ^= 0xFF;  // the zlib header
  cases.push_back({damaged, "damaged"});
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_FALSE(disassemble(c.image, &out, &err)) << c.message;
    // Each refusal must carry its own message, not just any error.
    EXPECT_NE(err.find(c.message), std::string::npos) << "expected " << c.message << ", got " << err;
  }
}

TEST(AsmDisassemble, RefusesAnInflationBomb) {
  // kMaxInflatedBytes plus 4096 zero bytes compress to a small stream whose inflation passes the
  // limit, which must be refused.
  std::vector<uint8_t> zeros(kMaxInflatedBytes + 4096, 0);
  ImageParts parts;
  parts.format = qor::image::kFormat6A;
  parts.stub = default_stub(parts.format);
  parts.zstream = compress_data(zeros, 1);
  zeros = {};
  std::string out, err;
  EXPECT_FALSE(disassemble(encode_image(parts), &out, &err));
  EXPECT_NE(err.find("inflates to more than"), std::string::npos) << err;
}

TEST(AsmDisassemble, SurvivesTruncationAndCorruption) {
  std::vector<uint8_t> image = assemble_ok(kPrograms[1].source);
  std::string out, err;
  // Every prefix length from 0 up to the full image is tried; only the whole image may succeed,
  // and every failure must come with an error text.
  for (size_t n = 0; n <= image.size(); n++) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + int64_t(n));
    bool ok = disassemble(cut, &out, &err);
    EXPECT_EQ(ok, n == image.size()) << "length " << n;
    EXPECT_TRUE(ok || !err.empty()) << "length " << n;
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; round++) {
    std::vector<uint8_t> bad = image;
    // Single bit flips at offset 602 or later may still decode, and whatever decodes must assemble
    // back to exactly the flipped image.
    size_t at = 602 + rng() % (bad.size() - 602);
    bad[at] ^= uint8_t(1u << (rng() % 8));
    if (disassemble(bad, &out, &err)) {
      Result again = assemble(out, "listing.qasm");  // whatever decodes must still round trip
      ASSERT_TRUE(again.ok) << again.error;
      EXPECT_TRUE(again.image == bad);
    }
  }
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> junk(rng() % 1400);
    for (uint8_t& b : junk) b = uint8_t(rng());
    // Setting byte 2 to a known format gets the junk past the format check more often, so the
    // deeper parsing runs too.
    if (junk.size() > 2) junk[2] = (round & 1) ? qor::image::kFormat6A : qor::image::kFormat90;
    disassemble(junk, &out, &err);  // must simply not crash
  }
}

}  // namespace
}  // namespace qorasm
