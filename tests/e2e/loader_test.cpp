// The loader, run as the real binary: finding the image, the ways it refuses
// one, damaged and truncated images, and odd header words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

// The run that counts as a good load in this file: status 7 with "ok\n" on standard output, which
// no loader refusal (status 26) can produce.
const std::string kOkProgram = exit_program("ok", 7);

// ---- Finding the image -----------------------------------------------------

TEST(LoaderImage, NoImageNamedPrintsBannerAndRefuses) {
  std::string dir = make_temp_dir();
  // Three command lines that name no image: no arguments, an option with its value, and the bare
  // separator; each must end the same way.
  const std::vector<std::vector<std::string>> cases = {{}, {"--frames", "3"}, {"--"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto run = run_runtime(args, dir);
    EXPECT_EQ(run.status, 26);
    ASSERT_EQ(run.output.rfind(kBanner, 0), 0u) << run.output;
    // Only the first line holds the banner; its tail after the fixed prefix is checked just for
    // being non-empty, and the rest of the output must be exactly the needs-image message.
    size_t eol = run.output.find('\n');
    ASSERT_NE(eol, std::string::npos);
    EXPECT_GT(eol, kBanner.size()) << "the banner names an address";
    EXPECT_EQ(run.output.substr(eol + 1), kNeedsImage);
  }
}

// Each name below is something the loader must fail to use as an image: absent, a directory, a
// FIFO, /dev/null, an empty name, and a path through missing folders. All of them expect the '!'
// message, not the '.' one that means no image was named.
TEST(LoaderImage, ImageThatCannotBeOpened) {
  std::string dir = make_temp_dir();
  ASSERT_EQ(mkdir((dir + "/folder.qor").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe.qor").c_str(), 0644), 0);
  for (const std::string name : {"missing.qor", "folder.qor", "pipe.qor", "/dev/null", "", "no/such/dir/game.qor"}) {
    SCOPED_TRACE(name);
    auto run = run_runtime({name}, dir);
    EXPECT_EQ(run.status, 26);
    EXPECT_EQ(run.output, kCannotOpen);
  }
}

// The header sits at a different offset in each format (header_at picks it from byte 2), so the
// same program is assembled once per format.
TEST(LoaderImage, BothFormatsLoad) {
  std::string dir = make_temp_dir();
  for (const std::string format : {"0x6A", "0x90"}) {
    SCOPED_TRACE(format);
    Bytes image = assemble_or_fail(".format " + format + "\n" + kOkProgram);
    auto run = run_runtime({save(dir, "game.qor", image)}, dir);
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.output, "ok\n");
  }
}

TEST(LoaderImage, FormatByte) {
  struct Case {
    uint8_t format;
    std::string output;
  };
  // 0x73 is refused with status 26 but prints nothing; every other value in this list is reported
  // as an unknown format.
  const Case cases[] = {{0x73, ""},
                        {0x00, kUnknownFormat},
                        {0x6B, kUnknownFormat},
                        {0x91, kUnknownFormat},
                        {0xFF, kUnknownFormat},
                        {'S', kUnknownFormat}};
  std::string dir = make_temp_dir();
  for (const std::string format : {"0x6A", "0x90"}) {
    Bytes image = assemble_or_fail(".format " + format + "\n" + kOkProgram);
    for (const Case& c : cases) {
      SCOPED_TRACE(format + " changed to " + std::to_string(c.format));
      Bytes bad = image;
      // Only byte 2 changes, so the rest of the image stays as assembled for its real format and
      // only the format check decides.
      bad[2] = c.format;
      auto run = run_runtime({save(dir, "game.qor", bad)}, dir);
      EXPECT_EQ(run.status, 26);
      EXPECT_EQ(run.output, c.output);
    }
  }
}

// Bits 7 and 9 are taken out of the options word; whatever else is left must
// be 0 or 1. Bit 9 turns ignore-errors mode on, which key(0) shows.
TEST(LoaderImage, OptionsWord) {
  struct Case {
    uint32_t options;
    std::string output;
    int status;
  };
  const std::string reported = error_report(101, "key");
  // Worked example: 641 = 512 + 128 + 1, so taking out bits 9 and 7 leaves 1, which is accepted,
  // and bit 9 set lets key(0) return ("carried on", status 5); 514 = 512 + 2 leaves 2 and is
  // refused.
  const Case cases[] = {
      {0, reported, 26},          {1, reported, 26},          {128, reported, 26},
      {129, reported, 26},        {512, "carried on\n", 5},   {640, "carried on\n", 5},
      {641, "carried on\n", 5},   {2, kNeedsImage, 26},       {3, kNeedsImage, 26},
      {130, kNeedsImage, 26},     {514, kNeedsImage, 26},     {256, kNeedsImage, 26},
      {0x80000000u, kNeedsImage, 26}, {0xFFFFFFFFu, kNeedsImage, 26},
  };
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kKeyZeroProgram);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Header word 0 is the options word; with_header writes it little-endian at header_at(image,
    // 0).
    auto run = run_runtime({save(dir, "game.qor", with_header(image, 0, c.options))}, dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
  }
}

// ---- The compressed data ---------------------------------------------------

TEST(LoaderInflate, StreamThatDoesNotInflateOrOverflowsItsCapacity) {
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kOkProgram);
  // The compressed stream starts right after header word 9, which holds the capacity the stream
  // inflates into.
  const size_t stream = header_at(image, 10);
  const uint32_t inflated = uint32_t(header_word(image, 9));
  // A capacity below the inflated size, and an image cut exactly where the stream begins, must
  // both fail to inflate.
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"capacity 0", with_header(image, 9, 0)},
      {"capacity 1", with_header(image, 9, 1)},
      {"capacity one byte short", with_header(image, 9, inflated - 1)},
      {"no stream at all", Bytes(image.begin(), image.begin() + long(stream))},
  };
  // Damage at the stream's first bytes, its middle and the file's last byte; XOR with 0x55 always
  // changes the byte, and the label gives the offset from the stream start.
  for (size_t at : {stream, stream + 1, stream + 2, stream + 5, (stream + image.size()) / 2,
                    image.size() - 1}) {
    Bytes bad = image;
    bad[at] ^= 0x55;
    cases.push_back({"byte " + std::to_string(at - stream) + " of the stream changed", bad});
  }
  Bytes garbage(image.begin(), image.begin() + long(stream));
  // Sixty-four bytes following k * 37 + 11 (wrapping at 256), so the garbage is not a valid
  // stream.
  for (int k = 0; k < 64; k++) garbage.push_back(uint8_t(k * 37 + 11));
  cases.push_back({"garbage instead of a stream", garbage});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto run = run_runtime({save(dir, "game.qor", bytes)}, dir);
    EXPECT_EQ(run.status, 26);
    // Every inflate failure, whatever its cause, is reported with the out-of-memory message.
    EXPECT_EQ(run.output, kOutOfMemory);
  }
}

TEST(LoaderInflate, BytesAfterTheStreamAndSpareCapacityAreFine) {
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kOkProgram);
  std::vector<std::pair<std::string, Bytes>> cases;
  Bytes tail = image;
  for (int k = 0; k < 300; k++) tail.push_back(uint8_t(k));
  cases.push_back({"bytes after the stream", tail});
  Bytes trailer = image;
  // The length 10 is passed because the literal holds NUL bytes that would otherwise end the
  // string at the first one.
  for (char c : std::string("\x10\0\0\0\0\0\0\0QZ", 10)) trailer.push_back(uint8_t(c));
  cases.push_back({"a trailer-like tail", trailer});
  // Spare capacity of 4000 bytes beyond the word the assembler wrote must still load.
  cases.push_back({"capacity larger than the data",
                   with_header(image, 9, uint32_t(header_word(image, 9)) + 4000)});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto run = run_runtime({save(dir, "game.qor", bytes)}, dir);
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.output, "ok\n");
  }
}

// A file cut anywhere ends with a loader message, never with a crash: cut
// before the end of the header it is not an image, cut inside the stream it
// does not inflate.
TEST(LoaderInflate, TruncatedFiles) {
  std::string dir = make_temp_dir();
  for (const std::string format : {"0x6A", "0x90"}) {
    Bytes image = assemble_or_fail(".format " + format + "\n" + kOkProgram);
    const size_t stream = header_at(image, 10);
    std::vector<size_t> lengths;
    for (size_t n = 0; n < 8; n++) lengths.push_back(n);
    // Worked example: for format 0x6A the stream starts at 602 + 40 = 642, so the sparse cuts are
    // 8 and 405 and every length from 600 up to one byte short of the file follows; for 0x90 it
    // starts at 12024.
    for (size_t n = 8; n + 40 < stream; n += 397) lengths.push_back(n);
    // Every cut from 42 bytes before the stream to the last byte is tried, covering the final
    // header words and each position inside the stream.
    for (size_t n = stream - 42; n < image.size(); n++) lengths.push_back(n);
    for (size_t n : lengths) {
      SCOPED_TRACE(format + " cut to " + std::to_string(n) + " bytes");
      Bytes cut(image.begin(), image.begin() + long(n));
      auto run = run_runtime({save(dir, "game.qor", cut)}, dir);
      EXPECT_EQ(run.status, 26);
      // A cut before the stream start means no image; a cut at or after it means a stream that
      // does not inflate.
      EXPECT_EQ(run.output, n < stream ? kNeedsImage : kOutOfMemory);
    }
  }
}

// ---- Header words ------------------------------------------------------------

struct HeaderCase {
  std::string name;
  // Pairs of header word index and value, applied in order to one copy of the image.
  std::vector<std::pair<int, uint32_t>> words;
  std::string output;
  // Most header cases expect a loader refusal, so 26 is the default.
  int status = 26;
};

// Each case edits a fresh copy of the same assembled image. With prefix_only the output is checked
// only for its start, for messages whose tail is not fixed.
void run_header_cases(const std::vector<HeaderCase>& cases, bool prefix_only = false) {
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kOkProgram);
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes edited = image;
    for (auto [i, v] : c.words) edited = with_header(edited, i, v);
    auto run = run_runtime({save(dir, "game.qor", edited)}, dir, {{"QORLUNE_FRAMES", "50"}});
    EXPECT_EQ(run.status, c.status);
    if (prefix_only)
      EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << run.output;
    else
      EXPECT_EQ(run.output, c.output);
  }
}

// Header words that make no sense are refused by the loader.
TEST(LoaderHeader, SenselessWordsAreRefused) {
  const uint32_t huge = 0x7FFFFFFF;
  // Most cases are refused as not an image; the cases that raise max_processes get past those
  // checks and fail with the out-of-memory message instead. Worked example: 4 * (524288 + 5390 -
  // 9) = 2118676 bytes, so 2118677 is refused here while 2118676 loads in UnusualButUsableWords.
  run_header_cases({
      {"negative private length", {{5, uint32_t(-1)}}, kNeedsImage},
      {"negative public length", {{6, uint32_t(-5)}}, kNeedsImage},
      {"huge private length", {{5, huge}}, kNeedsImage},
      {"huge public length", {{6, 0x40000000}}, kNeedsImage},
      {"both lengths huge", {{5, huge}, {6, huge}}, kNeedsImage},
      {"lengths that add up to nothing", {{5, 0}, {6, 0}}, kNeedsImage},
      {"negative data end", {{8, uint32_t(-1)}}, kNeedsImage},
      {"data end inside the header", {{8, 5}}, kNeedsImage},
      {"data end at the largest default area", {{8, 2097152}}, kNeedsImage},
      {"data end far beyond any area", {{8, huge}}, kNeedsImage},
      {"data end beyond a small area", {{3, 1}, {8, 0x7FFFFF00}}, kOutOfMemory},
      {"huge max_processes", {{3, huge}}, kOutOfMemory},
      {"max_processes for a gigabyte", {{3, 0x01000000}}, kOutOfMemory},
      {"negative inflate capacity", {{9, uint32_t(-1)}}, kNeedsImage},
      {"huge inflate capacity", {{9, huge}}, kNeedsImage},
      // The default area is 524288 + 5390 words, of which words 9 on are inflated.
      {"capacity one byte beyond the data area", {{9, 4 * (524288 + 5390 - 9) + 1}}, kNeedsImage},
      {"options word 2", {{0, 2}}, kNeedsImage},
  });
}

// Every layout word set to values near the limits, one at a time: the game
// either runs or the loader refuses it; nothing else.
TEST(LoaderHeader, LayoutWordsNearTheLimits) {
  // Small values, byte and 16-bit boundaries, 2^20 and one above it, the largest positive 32-bit
  // signed value, and values that read as negative through header_word's int32_t.
  const uint32_t values[] = {0,          1,          2,          3,          38,
                             39,         40,         255,        256,        65535,
                             65536,      1u << 20,   (1u << 20) + 1, 0x7FFFFFFE, 0x7FFFFFFF,
                             0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kOkProgram);
  // Per the case names above: max_processes, the private and public lengths, and the inflate
  // capacity.
  for (int word : {3, 5, 6, 9}) {
    for (uint32_t v : values) {
      SCOPED_TRACE("header " + std::to_string(word) + " = " + std::to_string(v));
      auto run = run_runtime({save(dir, "game.qor", with_header(image, word, v))}, dir);
      // Either outcome is allowed, but a run that does not print "ok\n" with status 7 must be a
      // status-26 loader message (an empty output included, as for format 0x73).
      if (run.status == 7) {
        EXPECT_EQ(run.output, "ok\n");
      } else {
        EXPECT_EQ(run.status, 26);
        EXPECT_TRUE(is_loader_message(run.output)) << run.output;
      }
    }
  }
}

// Header words the loader accepts: odd but usable values run the game.
TEST(LoaderHeader, UnusualButUsableWords) {
  // Each case here must run the game to its own exit, with status 7.
  run_header_cases({
      {"capacity exactly the data area", {{9, 4 * (524288 + 5390 - 9)}}, "ok\n", 7},
      {"negative max_processes takes the default", {{3, uint32_t(-1)}}, "ok\n", 7},
      {"one process record", {{3, 1}}, "ok\n", 7},
      {"records of two words", {{5, 0}, {6, 1}}, "ok\n", 7},
      {"odd record length", {{5, 2}, {6, 39}}, "ok\n", 7},
      {"words 4 and 7 are not used", {{4, uint32_t(-1)}, {7, 0x12345678}}, "ok\n", 7},
      {"template at word 0", {{2, 0}}, "ok\n", 7},
  });
}

// Header words that point outside the data area pass the loader; the first
// use of them stops the game with a clear error.
TEST(LoaderHeader, AddressesOutsideTheDataAreaStopTheGame) {
  // The words are read as signed, so -5 is reported as -5; the last case checks the message only
  // up to the address.
  run_header_cases(
      {
          {"start before the data area", {{1, uint32_t(-5)}}, "Error: execution reached -5, outside the data area"},
          {"start far beyond it", {{1, 0x7FFFFFFF}}, "Error: execution reached 2147483647, outside the data area"},
          {"template before the data area", {{2, uint32_t(-1)}}, "Error: the instruction at 0 accessed -1, outside the data area"},
          {"template far beyond it", {{2, 0x7FFFFF00}}, "Error: the instruction at 0 accessed "},
      },
      true);
}

// A data end that leaves the records on top of the system variables loads;
// the game runs into its own damage without crashing the runtime.
TEST(LoaderHeader, RecordsOverTheSystemVariablesDoNotCrash) {
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kOkProgram);
  // Data ends from just past the header words to 1000, all loaded with records over the system
  // variables.
  for (uint32_t data_end : {10u, 11u, 40u, 1000u}) {
    SCOPED_TRACE(data_end);
    auto run = run_runtime({save(dir, "game.qor", with_header(image, 8, data_end))}, dir,
                           {{"QORLUNE_FRAMES", "50"}});
    // Output and exit status vary with the data end; only that the run did not end by a signal is
    // checked.
    EXPECT_GE(run.status, 0) << "ended by a signal:\n" << run.output;
  }
}

// Loader messages, error reports and help go to standard output as they
// always did; what we add for people (the file and the reason, the usage
// after a bad option) goes to standard error.
TEST(LoaderOutput, MessagesGoToStandardOutput) {
  std::string dir = make_temp_dir();
  Bytes image = assemble_or_fail(kOkProgram);
  Bytes unknown = image;
  // An unknown format byte, so the loader prints its unknown-format message.
  unknown[2] = 0x21;
  save(dir, "unknown.qor", unknown);
  save(dir, "inflate.qor", with_header(image, 9, 1));
  save(dir, "key.qor", assemble_or_fail(kKeyZeroProgram));
  struct Case {
    std::vector<std::string> args;
    // An empty value here means standard output must be empty, as for the bad option; the help
    // case is checked by its start.
    std::string out;  // "" for the help, checked by its start
    bool errors;      // something for people on standard error
    int status;
  };
  const Case cases[] = {
      {{}, kBanner, true, 26},
      {{"missing.qor"}, kCannotOpen, true, 26},
      {{"unknown.qor"}, kUnknownFormat, true, 26},
      {{"inflate.qor"}, kOutOfMemory, true, 26},
      {{"key.qor"}, error_report(101, "key"), false, 26},
      {{"--bogus"}, "", true, 2},
      {{"--help"}, "Usage: qorlune", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto run = run_runtime_split(c.args, dir);
    // rfind at position 0 is a prefix test, and every string starts with "", so the empty case
    // needs the exact check that follows.
    EXPECT_EQ(run.output.rfind(c.out, 0), 0u) << run.output;
    if (c.out.empty()) {
      EXPECT_EQ(run.output, "");
    }
    // Only whether standard error has anything is compared, not its text.
    EXPECT_EQ(!run.errors.empty(), c.errors) << run.errors;
    EXPECT_EQ(run.status, c.status);
  }
}

// ---- Start-up files ----------------------------------------------------------

TEST(LoaderStart, DebugFileIsDeleted) {
  Bytes image = assemble_or_fail(kOkProgram);
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  // The debug file must go whether the image loads, is missing, is refused, or no image is named
  // at all.
  const Case cases[] = {{"with an image", {"game.qor"}},
                        {"without an image", {}},
                        {"with a missing image", {"missing.qor"}},
                        {"with a refused image", {"refused.qor"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    save(dir, "game.qor", image);
    Bytes refused = image;
    // A refusal that prints nothing, so the deletion is checked even on a silent exit.
    refused[2] = 0x73;
    save(dir, "refused.qor", refused);
    qortest::write_text(dir + "/DEBUGSRC.TXT", "old trace");
    // Needs a file system where the two names are different files; only the upper-case one may be
    // removed.
    qortest::write_text(dir + "/debugsrc.txt", "another name");
    auto run = run_runtime(c.args, dir);
    // Only the run with game.qor reaches the program's exit status 7; every other case ends in a
    // loader refusal with 26.
    EXPECT_EQ(run.status, c.args.empty() || c.args[0] != "game.qor" ? 26 : 7);
    EXPECT_NE(access((dir + "/DEBUGSRC.TXT").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/debugsrc.txt").c_str(), F_OK), 0) << "only the exact name goes";
  }
}

}  // namespace
}  // namespace loadtest
