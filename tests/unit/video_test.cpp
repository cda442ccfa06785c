// Video output: the dirty-span table, restore, the mode table and set_mode,
// the PCX writer, screenshot numbering, the palette table, presentation
// geometry, the key table and the input state.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "process_runner.h"
#include "resources/image_writers.h"
#include "runtime/frame.h"
#include "runtime/runtime.h"
#include "core/data_area.h"
#include "core/options.h"
#include "video/host_features.h"
#include "video/palette.h"
#include "video/video.h"
#include "vm_harness.h"

namespace {

using Span = std::array<int16_t, 4>;  // start A, length A, start B, length B

// scan holds four int16 values per screen row, so row r starts at scan + 4*r. The values are
// copied out into a Span.
Span row_spans(int row) {
  const int16_t* s = qor::scan + 4 * row;
  return {s[0], s[1], s[2], s[3]};
}

// Setting the size and calling init_volcado gives every test an empty span table for that screen.
void fresh_screen(int w = 320, int h = 200) {
  qor::vga_an = w;
  qor::vga_al = h;
  qor::init_volcado();
}

// ---- Span merging --------------------------------------------------------------

struct MergeCase {
  const char* name;
  std::vector<std::pair<int, int>> spans;  // [start, end) registered in order on row 5
  Span expected;
};

// Each row keeps at most two dirty spans, A to the left of B. A new span that overlaps or touches
// one merges into it; one that reaches both merges everything into A and clears B. Otherwise it
// joins the nearer span, with ties going to A. For example, with A=[0,10) and B=[100,110), the
// span [50,60) is 40 from each, so A grows to [0,60).
TEST(VideoSpans, MergeRules) {
  const MergeCase cases[] = {
      {"first span goes to A", {{10, 20}}, {10, 10, 0, 0}},
      {"a second apart span goes to B", {{10, 20}, {30, 40}}, {10, 10, 30, 10}},
      {"bridging both merges into A", {{10, 20}, {30, 40}, {15, 35}}, {10, 30, 0, 0}},
      {"an earlier span moves A to B", {{30, 40}, {10, 20}}, {10, 10, 30, 10}},
      {"touching spans join", {{10, 20}, {20, 30}}, {10, 20, 0, 0}},
      {"overlap on the left grows A", {{10, 20}, {5, 12}}, {5, 15, 0, 0}},
      {"tie in distance goes to A", {{0, 10}, {100, 110}, {50, 60}}, {0, 60, 100, 10}},
      {"nearer to B grows B", {{0, 10}, {100, 110}, {80, 90}}, {0, 10, 80, 30}},
      {"left of both, nearer A", {{50, 60}, {100, 110}, {0, 10}}, {0, 60, 100, 10}},
      {"right of both grows B", {{10, 20}, {50, 60}, {70, 80}}, {10, 10, 50, 30}},
      {"overlapping A only, B kept", {{10, 20}, {50, 60}, {5, 15}}, {5, 15, 50, 10}},
      {"inside B", {{10, 20}, {50, 60}, {55, 70}}, {10, 10, 50, 20}},
      {"touching A's end and B's start", {{10, 20}, {50, 60}, {20, 50}}, {10, 50, 0, 0}},
      {"covering everything", {{10, 20}, {50, 60}, {0, 300}}, {0, 300, 0, 0}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_screen();
    // Each [start, end) pair is registered on row 5 with width end-start and height 1.
    for (auto [x, xe] : c.spans) qor::volcado_parcial(x, 5, xe - x, 1);
    EXPECT_EQ(row_spans(5), c.expected);
    // The neighbouring rows stay empty, which shows a height of 1 touches only its own row.
    EXPECT_EQ(row_spans(4), (Span{0, 0, 0, 0}));
    EXPECT_EQ(row_spans(6), (Span{0, 0, 0, 0}));
  }
}

struct ClipCase {
  const char* name;
  int x, y, w, h;
  // first_row and last_row bound the rows that must hold span; every other row must be empty.
  int first_row, last_row;  // rows registered (last_row < first_row: none)
  Span span;
};

// Rectangles are clipped to the 320x200 screen. For example, x=-5, w=20 becomes [0, 15), and y=-3,
// h=10 covers rows 0..6. A rectangle exactly the whole screen records nothing, while one row
// shorter or one larger than the screen records full-width spans. Zero or negative sizes and
// rectangles wholly outside record nothing.
TEST(VideoSpans, Clipping) {
  const ClipCase cases[] = {
      {"inside", 10, 20, 30, 4, 20, 23, {10, 30, 0, 0}},
      {"off the top left", -5, -3, 20, 10, 0, 6, {0, 15, 0, 0}},
      {"off the bottom right", 310, 195, 20, 20, 195, 199, {310, 10, 0, 0}},
      {"whole screen ignored", 0, 0, 320, 200, 0, -1, {}},
      {"one row short of the whole screen", 0, 0, 320, 199, 0, 198, {0, 320, 0, 0}},
      {"larger than the screen", -1, -1, 400, 300, 0, 199, {0, 320, 0, 0}},
      {"right of the screen", 320, 0, 5, 5, 0, -1, {}},
      {"below the screen", 0, 200, 5, 5, 0, -1, {}},
      {"zero width", 5, 5, 0, 5, 0, -1, {}},
      {"zero height", 5, 5, 5, 0, 0, -1, {}},
      {"negative size", 5, 5, -5, 5, 0, -1, {}},
      {"left of the screen", -30, 0, 20, 5, 0, -1, {}},
      {"above the screen", 0, -30, 5, 20, 0, -1, {}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_screen();
    qor::volcado_parcial(c.x, c.y, c.w, c.h);
    for (int row = 0; row < 200; row++) {
      bool in = row >= c.first_row && row <= c.last_row;
      EXPECT_EQ(row_spans(row), in ? c.span : Span{}) << "row " << row;
    }
  }
}

// restore copies src into dst only inside the registered spans. Row 2 gets both its A and its B
// span, and row 7's span is clipped to the 64-pixel width.
TEST(VideoSpans, RestoreCopiesOnlyTheSpans) {
  fresh_screen(64, 8);
  std::vector<uint8_t> src(64 * 8), dst(64 * 8, 0);
  // The source values run from 1 to 251 and are never 0, so any copied pixel shows up against
  // dst's zeros.
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(1 + i % 251);
  qor::volcado_parcial(3, 1, 5, 2);    // rows 1-2: [3, 8)
  qor::volcado_parcial(40, 2, 10, 1);  // row 2: B = [40, 50)
  qor::volcado_parcial(60, 7, 20, 3);  // row 7: clipped to [60, 64)
  qor::restore(dst.data(), src.data());
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 64; x++) {
      bool in = ((y == 1 || y == 2) && x >= 3 && x < 8) || (y == 2 && x >= 40 && x < 50) ||
                (y == 7 && x >= 60);
      EXPECT_EQ(dst[y * 64 + x], in ? src[y * 64 + x] : 0) << x << "," << y;
    }
}

// The span [50, 64) was recorded at width 64 and lies wholly beyond the later width of 32, so
// restore writes nothing.
TEST(VideoSpans, RestoreKeepsInsideANarrowerScreen) {
  fresh_screen(64, 4);
  qor::volcado_parcial(50, 0, 14, 1);
  qor::vga_an = 32;  // the screen shrank after the span was registered
  std::vector<uint8_t> src(32 * 4, 7), dst(32 * 4, 0);
  qor::restore(dst.data(), src.data());
  for (uint8_t b : dst) EXPECT_EQ(b, 0);
}

// After a headless start, presenting copia through volcado empties the spans of all 200 rows.
TEST(VideoSpans, PresentingClearsTheTable) {
  qortest::run_program("process main\nend\n");
  qor::host_options.headless = true;
  qor::init_volcado();
  qor::volcado_parcial(1, 1, 5, 5);
  qor::volcado(qor::copia);
  for (int row = 0; row < 200; row++) EXPECT_EQ(row_spans(row), Span{});
}

// ---- Modes -----------------------------------------------------------------------

TEST(VideoModes, TableAfterStartUp) {
  qortest::run_program("process main\nend\n");
  // The table holds triples of width, height and a code equal to width*1000 + height; for example
  // 320*1000 + 200 = 320200. Words after the sixth mode stay 0 up to word 95.
  const int32_t expected[] = {320, 200, 320200, 320, 240, 320240, 320, 400, 320400,
                              360, 240, 360240, 360, 360, 360360, 376, 282, 376282};
  EXPECT_EQ(qortest::word(qor::w::video_mode_count), 6);
  for (int i = 0; i < 18; i++) EXPECT_EQ(qortest::word(qor::w::video_modes + i), expected[i]) << i;
  for (int i = 18; i < 96; i++) EXPECT_EQ(qortest::word(qor::w::video_modes + i), 0) << i;
}

struct ModeCase {
  const char* name;
  int32_t code;
  // Assembly lines spliced into the program before the call; they edit the mode table words.
  const char* table_edit;  // assembly run before set_mode
  int32_t w, h;
};

// When the code matches an entry among the first video_mode_count modes, the size comes from that
// entry. Otherwise the code is split into width and height, for example 640480 into 640 and 480.
// In the edited cases, entry 2 gets the size 100x50 while keeping its code. In the other, the
// count drops to 3, so entry 3, whose width word was set to 1, is never consulted.
TEST(VideoModes, SetModeSizes) {
  const ModeCase cases[] = {
      {"in the table", 320240, "", 320, 240},
      {"first mode", 320200, "", 320, 200},
      {"odd size from the table", 376282, "", 376, 282},
      {"not in the table", 640480, "", 640, 480},
      {"not in the table, large", 1024768, "", 1024, 768},
      {"the table wins over the code",
       320400,
       "    push video_modes+6\n    push 100\n    store_pop\n"
       "    push video_modes+7\n    push 50\n    store_pop\n",
       100, 50},
      {"entries past the count are not looked at",
       360240,
       "    push video_mode_count\n    push 3\n    store_pop\n"
       "    push video_modes+9\n    push 1\n    store_pop\n",
       360, 240},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a one-process program: the table edits, then the mode code pushed and set_mode called
    // with its result dropped.
    std::string src = std::string("process main\n") + c.table_edit + "    push " +
                      std::to_string(c.code) + "\n    call_builtin_drop set_mode\nend\n";
    qortest::VmRun run = qortest::run_program(src);
    ASSERT_TRUE(run.loaded) << run.asm_error;
    EXPECT_EQ(qor::vga_an, c.w);
    EXPECT_EQ(qor::vga_al, c.h);
    // Region 0 is reset to cover the new screen exactly.
    EXPECT_EQ(qor::region[0].x0, 0);
    EXPECT_EQ(qor::region[0].x1, c.w);
    EXPECT_EQ(qor::region[0].y0, 0);
    EXPECT_EQ(qor::region[0].y1, c.h);
  }
}

TEST(VideoModes, SetModeReplacesBuffersAndResetsOnlyRegionZero) {
  qortest::run_program("process main\nend\n");
  qor::host_options.headless = true;
  qor::region[0] = {5, 6, 7, 8};
  qor::region[5] = {1, 2, 3, 4};
  qor::copia[0] = 9;
  int32_t arg = 640480;
  testing::internal::CaptureStdout();
  // bi_set_mode takes its argument through the pointer and returns 0 on success.
  EXPECT_EQ(qor::bi_set_mode(&arg), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("setting new video mode 640 480 0\nSet mode: 640,480\n"), std::string::npos)
      << out;
  EXPECT_EQ(qor::region[0].x1, 640);
  EXPECT_EQ(qor::region[0].y1, 480);
  // Other regions keep the values set before the call.
  EXPECT_EQ(qor::region[5].x0, 1);
  EXPECT_EQ(qor::region[5].y1, 4);
  ASSERT_NE(qor::copia, nullptr);
  // OR-ing the two buffers checks that both copia and copia2 are all zero over the full 640*480
  // area.
  for (int i = 0; i < 640 * 480; i++) ASSERT_EQ(qor::copia[i] | qor::copia2[i], 0) << i;
  // The fade-out left the screen black; the fade-in is under way.
  EXPECT_EQ(qor::dacout_r, 0);
  EXPECT_GT(qor::dacout_speed, 0);
}

// Each of these codes makes the run end with status 26 and print the message, rather than resize.
TEST(VideoModes, ImpossibleSizesEndTheRun) {
  for (int32_t code : {0, 320, -320200, 5000200, 320000}) {
    SCOPED_TRACE(code);
    qortest::VmRun run = qortest::run_program("process main\n    push " + std::to_string(code) +
                                              "\n    call_builtin_drop set_mode\nend\n");
    EXPECT_EQ(run.status, 26);
    EXPECT_NE(run.output.find("is not a screen size"), std::string::npos) << run.output;
  }
}

// A run that found no display leaves the next run in the same process free to
// look for one: each says that it runs headless. A driver that does not exist
// makes every attempt fail, whatever the machine has.
TEST(VideoModes, EachRunLooksForTheDisplayAgain) {
  // The variable is saved so it can be restored after the test, or unset again if it was absent.
  const char* before = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = before ? before : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE(run);
    qor::runtime_reset();
    qor::host_options.headless = false;
    qor::host_options.no_splash = true;
    testing::internal::CaptureStdout();
    // With headless off, svmode tries to open a display. Both iterations must report failure, so a
    // failed attempt is not remembered across runtime_reset.
    qor::svmode();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No display available"), std::string::npos) << out;
  }
  if (before)
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  // Reset again after restoring the environment so later tests do not inherit this display state.
  qor::runtime_reset();
}

// ---- PCX -------------------------------------------------------------------------

std::vector<uint8_t> pcx_bytes(const std::vector<uint8_t>& pixels, int w, int h) {
  // graba_PCX writes to an unnamed temporary file, and the file position after writing gives the
  // size. The bytes are then read back, and the file disappears on fclose.
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(qor::graba_PCX(pixels.data(), w, h, f), 0);
  std::vector<uint8_t> out(size_t(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

// Reads a little-endian 16-bit word.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A 3x1 picture yields a 128-byte header, 4 bytes of runs, and then a marker byte of 12 followed
// by 768 palette bytes. Words 8 and 10 hold width-1 and height-1; words 12 and 14, and 70 and 72,
// hold width and height; and word 66 holds the bytes per row, here 3. Each palette byte is the
// 6-bit value times 4.
TEST(Pcx, HeaderAndPalette) {
  for (int i = 0; i < 768; i++) qor::paleta[i] = uint8_t(i % 64);
  std::vector<uint8_t> b = pcx_bytes({5, 5, 200}, 3, 1);
  ASSERT_EQ(b.size(), 128u + 4 + 769);
  const std::pair<size_t, int> bytes[] = {{0, 10}, {1, 5}, {2, 1}, {3, 8}, {64, 0}, {65, 1}};
  for (auto [at, v] : bytes) EXPECT_EQ(b[at], v) << at;
  const std::pair<size_t, int> words[] = {{4, 0}, {6, 0}, {8, 2}, {10, 0}, {12, 3},
                                          {14, 1}, {66, 3}, {68, 0}, {70, 3}, {72, 1}};
  for (auto [at, v] : words) EXPECT_EQ(u16(b, at), v) << at;
  for (size_t at = 16; at < 64; at++) EXPECT_EQ(b[at], 0) << at;
  for (size_t at = 74; at < 128; at++) EXPECT_EQ(b[at], 0) << at;
  EXPECT_EQ(b[132], 12);
  for (int i = 0; i < 768; i++) EXPECT_EQ(b[133 + i], (i % 64) * 4) << i;
}

// Runs are a count byte of 192 plus n, for n from 1 to 63, followed by the value. Only a single
// pixel below 64 is written bare. For example, 100 equal pixels become 63 (255) plus 37 (229). A
// run never crosses a row end, so a 2x2 block of 1s gives two runs of 2.
TEST(Pcx, RunLengths) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    int w, h;
    std::vector<uint8_t> runs;
  };
  const Case cases[] = {
      {"pair then a high single", {5, 5, 200}, 3, 1, {194, 5, 193, 200}},
      {"100 equal pixels", std::vector<uint8_t>(100, 7), 100, 1, {255, 7, 229, 7}},
      {"runs stop at the row end", {1, 1, 1, 1}, 2, 2, {194, 1, 194, 1}},
      {"low singles stand alone", {0, 63, 64, 191, 192, 255}, 6, 1,
       {0, 63, 193, 64, 193, 191, 193, 192, 193, 255}},
      {"63 then 1", std::vector<uint8_t>(64, 9), 64, 1, {255, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = pcx_bytes(c.pixels, c.w, c.h);
    ASSERT_EQ(b.size(), 128 + c.runs.size() + 769);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.end() - 769), c.runs);
  }
}

// Changes the working directory for a scope and goes back in the destructor. If getcwd fails, it
// falls back to ".".
struct TempCwd {
  std::string old;
  explicit TempCwd(const std::string& dir) {
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : ".";
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~TempCwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

// ImageMagick, when present, reads our PCX back with the same colours.
TEST(Pcx, ReadByImageMagick) {
  // The test is skipped when ImageMagick's convert command cannot run.
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
  std::string dir = qortest::make_temp_dir();
  for (int i = 0; i < 768; i++) qor::paleta[i] = 0;
  qor::paleta[3 * 200] = 63;      // colour 200 red
  qor::paleta[3 * 5 + 2] = 32;    // colour 5 dark blue
  std::string path = dir + "/t.pcx";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> px = {5, 5, 200, 200, 5, 0};
  ASSERT_EQ(qor::graba_PCX(px.data(), 3, 2, f), 0);
  std::fclose(f);
  // The txt output lists one pixel per line with 8-bit hex colours. The 6-bit value 63 times 4 is
  // 252 (FC), and 32 times 4 is 128 (80).
  std::FILE* p = popen(("convert " + path + " -depth 8 txt:- 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string txt;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) txt += buf;
  pclose(p);
  const std::pair<const char*, const char*> expect[] = {
      {"0,0:", "#000080"}, {"1,0:", "#000080"}, {"2,0:", "#FC0000"},
      {"0,1:", "#FC0000"}, {"1,1:", "#000080"}, {"2,1:", "#000000"}};
  for (auto [where, colour] : expect) {
    // Searching with a leading newline anchors each coordinate to the start of a line, so "0,1:"
    // cannot match inside "10,1:".
    size_t at = txt.find(std::string("\n") + where);
    ASSERT_NE(at, std::string::npos) << where << " in\n" << txt;
    std::string line = txt.substr(at + 1, txt.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(colour), std::string::npos) << line;
  }
}

// next_snap_number returns the lowest k for which no SNAP%04d.PCX exists in the working directory,
// so gaps fill first: {0, 2} gives 1, and {1} gives 0.
TEST(Screenshot, FirstFreeNumber) {
  struct Case {
    std::vector<int> present;
    int next;
  };
  const Case cases[] = {{{}, 0}, {{0, 1, 2}, 3}, {{0, 2}, 1}, {{1}, 0}, {{0, 1, 2, 3, 5}, 4}};
  for (const Case& c : cases) {
    std::string dir = qortest::make_temp_dir();
    TempCwd cwd(dir);
    for (int k : c.present) {
      char name[32];
      std::snprintf(name, sizeof name, "SNAP%04d.PCX", k);
      qortest::write_text(name, "x");
    }
    EXPECT_EQ(qor::next_snap_number(), c.next);
  }
}

TEST(Screenshot, CtrlAltPWritesTheFrame) {
  qortest::run_program("process main\nend\n");
  qor::host_options.headless = true;
  std::string dir = qortest::make_temp_dir();
  TempCwd cwd(dir);
  qortest::write_text("SNAP0000.PCX", "taken");
  qor::copia[0] = 77;
  // These are the PC codes for Ctrl, Alt and P, as the key table test shows, held down before the
  // frame is presented.
  qor::inject_key(29, true);
  qor::inject_key(56, true);
  qor::inject_key(25, true);
  qor::present_frame(qor::copia);
  // SNAP0000.PCX already exists, so the shot goes to number 1. The header holds 319 and 199
  // (width-1 and height-1), and the first pixel, 77, is not below 64, so it is written as 193
  // followed by 77.
  std::vector<uint8_t> b = qortest::read_file("SNAP0001.PCX");
  ASSERT_EQ(b.size() >= 128u, true);
  EXPECT_EQ(u16(b, 8), 319);
  EXPECT_EQ(u16(b, 10), 199);
  EXPECT_EQ(b[128], 193);  // pixel 77 stands alone
  EXPECT_EQ(b[129], 77);
}

// ---- Presentation colours and frames ---------------------------------------------------

TEST(VideoPalette, TableFromDacTimesFour) {
  // screen_argb gets alpha 0xFF and each 6-bit component times 4. For example, 63 becomes 252 in
  // its byte.
  qor::video_reset();
  uint8_t pal[768];
  for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 7) % 64);
  qor::upload_palette(pal);
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(qor::screen_argb[c], 0xFF000000u | uint32_t(pal[3 * c] * 4) << 16 |
                                       uint32_t(pal[3 * c + 1] * 4) << 8 |
                                       uint32_t(pal[3 * c + 2] * 4))
        << c;
  // The same palette again does not rebuild the table; a change does.
  qor::screen_argb[3] = 1;
  qor::upload_palette(pal);
  EXPECT_EQ(qor::screen_argb[3], 1u);
  // Changing only the last byte, colour 255's blue, still counts as a change, and the rebuild
  // restores entry 3.
  pal[767] ^= 1;
  qor::upload_palette(pal);
  EXPECT_NE(qor::screen_argb[3], 1u);
}

// After video_reset no picture is available and the frame count is 0.
TEST(VideoFrames, NothingPresentedAfterReset) {
  qor::video_reset();
  int32_t w = 1, h = 1;
  EXPECT_EQ(qor::presented_picture(&w, &h), nullptr);
  EXPECT_EQ(qor::presented_frames, 0);
}

// Each volcado counts one frame, and presented_picture reports the latest picture with its size,
// so pixel 10 shows 4, not 3.
TEST(VideoFrames, CountsAndKeepsPresentedPictures) {
  qortest::run_program("process main\nend\n");
  qor::host_options.headless = true;
  int32_t w = 0, h = 0;
  int64_t before = qor::presented_frames;
  qor::copia[10] = 3;
  qor::volcado(qor::copia);
  qor::copia[10] = 4;
  qor::volcado(qor::copia);
  EXPECT_EQ(qor::presented_frames, before + 2);
  const uint8_t* p = qor::presented_picture(&w, &h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(p[10], 4);
}

TEST(VideoFrames, RecordingKeys) {
  qortest::run_program("process main\nend\n");
  qor::host_options.headless = true;
  std::string dir = qortest::make_temp_dir();
  TempCwd cwd(dir);
  // This word in mem is set to 24 before recording starts.
  qor::mem[qor::w::fps] = 24;  // every second frame is saved
  qor::inject_key(29, true);
  qor::inject_key(56, true);
  // 11 and 10 are the PC codes for the 0 and 9 keys.
  qor::inject_key(11, true);  // Ctrl+Alt+0 starts
  qor::present_frame(qor::copia);
  EXPECT_EQ(qor::recording, 1);
  qor::inject_key(11, false);
  qor::inject_key(29, false);
  qor::inject_key(56, false);
  for (int i = 0; i < 7; i++) qor::present_frame(qor::copia);
  // The starting frame plus seven more bring framecount to 8. Of out00001 through out00008.bmp in
  // kRecordDirectory, only numbers 6 and 8 exist.
  EXPECT_EQ(qor::framecount, 8);
  for (int k = 1; k <= 8; k++) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/out%05d.bmp", qor::kRecordDirectory, k);
    std::FILE* f = std::fopen(name, "rb");
    EXPECT_EQ(f != nullptr, k == 6 || k == 8) << name;
    if (f) std::fclose(f);
  }
  qor::inject_key(29, true);
  qor::inject_key(56, true);
  // Ctrl, Alt and 9 are pressed while 0 has already been released, so this frame stops recording
  // and framecount stays at 8.
  qor::inject_key(10, true);  // Ctrl+Alt+9 stops
  qor::present_frame(qor::copia);
  EXPECT_EQ(qor::recording, 0);
  EXPECT_EQ(qor::framecount, 8);
  // Ctrl, Alt and 9 are still held when 0 goes down, so recording does not start again.
  qor::inject_key(11, true);  // 0 and 9 together: stopped at once
  qor::present_frame(qor::copia);
  EXPECT_EQ(qor::recording, 0);
}

// With framecount at 29999, one more frame leaves alt_x at 0, and the frame after that sets it to
// 1, which ends the run.
TEST(VideoFrames, RecordingEndsTheRunAfter30000Frames) {
  qortest::run_program("process main\nend\n");
  qor::host_options.headless = true;
  qor::recording = 1;
  qor::framecount = 29999;
  qor::present_frame(qor::copia);
  EXPECT_EQ(qor::alt_x, 0);
  qor::present_frame(qor::copia);
  EXPECT_EQ(qor::alt_x, 1);
}

// ---- What the window shows -------------------------------------------------------------

// The window of the dummy driver read back as RGB: every window pixel is the
// palette colour of the game pixel under it (scale 2, nearest), whatever the
// window's own format; a palette change shows at the next present; when the
// window grows beyond the picture, the bars around it are black.
TEST(DisplayOutput, WindowShowsThePaletteColours) {
  const char* before = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = before ? before : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The display is closed before SDL_VIDEODRIVER is restored; both paths, skip and normal end, go
  // through this.
  auto restore_env = [&] {
    qor::platform::close_display();
    before ? setenv("SDL_VIDEODRIVER", saved.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
  };
  constexpr int kW = 40, kH = 30, kScale = 2;
  if (!qor::platform::display_init() || !qor::platform::open_display(kW, kH, {kScale, false, false})) {
    restore_env();
    GTEST_SKIP() << "no dummy video driver";
  }
  SDL_Window* win = SDL_GetWindowFromID(qor::platform::display_id());
  SDL_Renderer* ren = win ? SDL_GetRenderer(win) : nullptr;
  ASSERT_NE(ren, nullptr);
  std::vector<uint8_t> picture(size_t(kW) * kH);
  // Each index is scrambled by a multiply and one byte of the product is kept, which spreads many
  // palette indices over the picture.
  for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(i * 2654435761u >> 24);
  uint32_t argb[256];
  auto read_back = [&](int w, int h) {
    std::vector<uint32_t> px(size_t(w) * h);
    EXPECT_EQ(SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0)
        << SDL_GetError();
    return px;
  };
  for (uint32_t seed : {1u, 77u}) {
    SCOPED_TRACE(seed);
    // Each seed gives a different opaque 24-bit colour per index. The second pass checks that the
    // new table shows at the very next present.
    for (uint32_t c = 0; c < 256; c++) argb[c] = 0xFF000000u | ((c * 40503u + seed * 977u) & 0xFFFFFFu);
    qor::platform::present(picture.data(), kW, kH, argb);
    const std::vector<uint32_t> shown = read_back(kW * kScale, kH * kScale);
    int wrong = 0;
    for (int y = 0; y < kH * kScale; y++)
      for (int x = 0; x < kW * kScale; x++) {
        // At scale 2 with nearest sampling, window pixel (x, y) shows game pixel (x/2, y/2). Alpha
        // is masked off because the window's format may not keep it.
        uint32_t want = argb[picture[size_t(y / kScale) * kW + size_t(x / kScale)]] & 0xFFFFFFu;
        wrong += (shown[size_t(y) * kW * kScale + size_t(x)] & 0xFFFFFFu) != want;
      }
    EXPECT_EQ(wrong, 0);
  }
  // Twice the picture's size in height only: the picture is centred, with bars above and below.
  SDL_SetWindowSize(win, kW * kScale, kH * kScale * 2);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(ren, &ow, &oh);
  // This is checked only if the renderer really took the new size. refresh redraws the last
  // picture, pixels inside picture_rect map back proportionally, and everything outside must be
  // black.
  if (oh == kH * kScale * 2) {
    qor::platform::refresh();
    const std::vector<uint32_t> shown = read_back(ow, oh);
    const qor::platform::Rect r = qor::platform::picture_rect(ow, oh, kW, kH);
    int wrong = 0;
    for (int y = 0; y < oh; y++)
      for (int x = 0; x < ow; x++) {
        bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        uint32_t want = inside ? argb[picture[size_t((y - r.y) * kH / r.h) * kW + size_t((x - r.x) * kW / r.w)]] & 0xFFFFFFu : 0u;
        wrong += (shown[size_t(y) * ow + size_t(x)] & 0xFFFFFFu) != want;
      }
    EXPECT_EQ(wrong, 0);
  }
  restore_env();
}

// ---- Geometry --------------------------------------------------------------------------

TEST(DisplayGeometry, ScaleAndPlacement) {
  using qor::platform::Rect;
  struct Case {
    int ow, oh, lw, lh;
    Rect r;
  };
  // The picture keeps its shape and is centred. For example, 700x430 for 320x200 uses scale 2
  // (640x400) with offsets (700-640)/2 = 30 and (430-400)/2 = 15. Smaller outputs shrink it:
  // 160x200 gives 160x100 at y = 50.
  const Case cases[] = {
      {640, 400, 320, 200, {0, 0, 640, 400}},      {700, 430, 320, 200, {30, 15, 640, 400}},
      {1280, 1024, 320, 200, {0, 112, 1280, 800}}, {1000, 1000, 320, 240, {20, 140, 960, 720}},
      {160, 200, 320, 200, {0, 50, 160, 100}},     {320, 100, 320, 200, {80, 0, 160, 100}},
  };
  for (const Case& c : cases) {
    Rect r = qor::platform::picture_rect(c.ow, c.oh, c.lw, c.lh);
    EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::tie(c.r.x, c.r.y, c.r.w, c.r.h))
        << c.ow << "x" << c.oh;
  }
  // fitting_scale is the largest whole multiple that fits both sides, and at least 1. For
  // 1280x1024 and 320x200, 1280/320 = 4 and 1024/200 = 5, so 4. For 300x100 it is still 1.
  EXPECT_EQ(qor::platform::fitting_scale(1280, 1024, 320, 200), 4);
  EXPECT_EQ(qor::platform::fitting_scale(1280, 1024, 640, 480), 2);
  EXPECT_EQ(qor::platform::fitting_scale(300, 100, 320, 200), 1);
  // With the flag set the heights come out as 240, 480 and 240, each three quarters of the width.
  // Without the flag the height is unchanged.
  EXPECT_EQ(qor::platform::logical_height(320, 200, true), 240);
  EXPECT_EQ(qor::platform::logical_height(640, 400, true), 480);
  EXPECT_EQ(qor::platform::logical_height(320, 240, true), 240);
  EXPECT_EQ(qor::platform::logical_height(320, 200, false), 200);
}

// Mapping game to window and back must return the same point on each axis where the picture is at
// least game-sized. When shrunk, several game pixels share one window pixel, so that axis is not
// checked.
TEST(DisplayGeometry, PointerMappingRoundTrips) {
  using qor::platform::Rect;
  const Rect rects[] = {{0, 0, 640, 400}, {30, 15, 960, 600}, {0, 112, 1280, 800},
                        {10, 0, 320, 240}, {0, 50, 160, 100}};
  for (const Rect& r : rects) {
    for (int gy = 0; gy < 200; gy += 7)
      for (int gx = 0; gx < 320; gx += 3) {
        int wx, wy, bx, by;
        qor::platform::game_to_window(r, 320, 200, gx, gy, &wx, &wy);
        qor::platform::window_to_game(r, 320, 200, wx, wy, &bx, &by);
        if (r.w >= 320) {
          ASSERT_EQ(bx, gx) << r.w;
        }
        if (r.h >= 200) {
          ASSERT_EQ(by, gy) << r.h;
        }
      }
    int gx, gy;
    // Points beyond the picture's edges clamp to the nearest game pixel, 0 or 319 and 0 or 199.
    qor::platform::window_to_game(r, 320, 200, r.x - 5, r.y - 1, &gx, &gy);
    EXPECT_EQ(gx, 0);
    EXPECT_EQ(gy, 0);
    qor::platform::window_to_game(r, 320, 200, r.x + r.w + 9, r.y + r.h, &gx, &gy);
    EXPECT_EQ(gx, 319);
    EXPECT_EQ(gy, 199);
  }
  // At 2x each game pixel covers exactly two window pixels.
  int gx, gy;
  for (int wx = 0; wx < 640; wx++) {
    qor::platform::window_to_game({0, 0, 640, 400}, 320, 200, wx, 0, &gx, &gy);
    ASSERT_EQ(gx, wx / 2);
  }
}

// ---- Keys and pointer --------------------------------------------------------------------

TEST(Keys, ScancodesToPcCodes) {
  // The PC codes are shared by left and right Ctrl (29) and Alt (56), but Shift differs: 42 on the
  // left, 54 on the right. Keypad divide shares 53 with slash, and keypad multiply shares 55 with
  // Print Screen. Keypad digits, Enter and Plus, and several others map to 0.
  const std::pair<SDL_Scancode, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_9, 10},
      {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},     {SDL_SCANCODE_EQUALS, 13},
      {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},       {SDL_SCANCODE_Q, 16},
      {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_RCTRL, 29},     {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_L, 38},
      {SDL_SCANCODE_GRAVE, 41},     {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_Z, 44},
      {SDL_SCANCODE_X, 45},         {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_SLASH, 53},
      {SDL_SCANCODE_KP_DIVIDE, 53}, {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_KP_MULTIPLY, 55},
      {SDL_SCANCODE_PRINTSCREEN, 55}, {SDL_SCANCODE_LALT, 56},    {SDL_SCANCODE_RALT, 56},
      {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_HOME, 71},   {SDL_SCANCODE_UP, 72},
      {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_LEFT, 75},      {SDL_SCANCODE_RIGHT, 77},
      {SDL_SCANCODE_END, 79},       {SDL_SCANCODE_DOWN, 80},      {SDL_SCANCODE_INSERT, 82},
      {SDL_SCANCODE_DELETE, 83},    {SDL_SCANCODE_F11, 87},       {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_1, 0},       {SDL_SCANCODE_KP_ENTER, 0},   {SDL_SCANCODE_KP_PLUS, 0},
      {SDL_SCANCODE_NONUSBACKSLASH, 0}, {SDL_SCANCODE_F13, 0},    {SDL_SCANCODE_LGUI, 0},
  };
  for (auto [sc, pc] : cases) EXPECT_EQ(qor::platform::pc_scan_code(sc), pc) << SDL_GetScancodeName(sc);
  // Scancodes outside 0..SDL_NUM_SCANCODES-1 give 0.
  EXPECT_EQ(qor::platform::pc_scan_code(-1), 0);
  EXPECT_EQ(qor::platform::pc_scan_code(SDL_NUM_SCANCODES), 0);
}

// Right Shift gives 1, left Shift 2, either Ctrl 4, either Alt 8, Num Lock 32 and Caps Lock 64,
// while GUI and Mode give 0. Combined modifiers OR together: 4 + 8 + 2 = 14.
TEST(Keys, ModifierBits) {
  const std::pair<unsigned, int32_t> cases[] = {
      {KMOD_LCTRL, 4}, {KMOD_RCTRL, 4}, {KMOD_RSHIFT, 1}, {KMOD_LSHIFT, 2}, {KMOD_LALT, 8},
      {KMOD_RALT, 8},  {KMOD_CAPS, 64}, {KMOD_NUM, 32},   {KMOD_GUI, 0},    {KMOD_MODE, 0},
      {KMOD_LCTRL | KMOD_RALT | KMOD_LSHIFT, 14},
  };
  for (auto [mod, bits] : cases) EXPECT_EQ(qor::platform::shift_bits(mod), bits) << mod;
}

// A press sets kbdFLAGS and the scan_code word; a release clears the flag but leaves scan_code at
// the last key. Pressing X (45) sets alt_x only while Alt (56) is down, and Alt also sets bit 8 of
// shift_state.
TEST(Keys, InjectedKeysAndAltX) {
  qortest::run_program("process main\nend\n");
  qor::inject_key(30, true);
  EXPECT_EQ(qor::kbdFLAGS[30], 1);
  EXPECT_EQ(qortest::word(qor::w::scan_code), 30);
  qor::inject_key(30, false);
  EXPECT_EQ(qor::kbdFLAGS[30], 0);
  EXPECT_EQ(qortest::word(qor::w::scan_code), 30);
  qor::inject_key(45, true);  // X without Alt
  EXPECT_EQ(qor::alt_x, 0);
  qor::inject_key(45, false);
  qor::inject_key(56, true);
  EXPECT_EQ(qortest::word(qor::w::shift_state) & 8, 8);
  qor::inject_key(45, true);
  EXPECT_EQ(qor::alt_x, 1);
}

TEST(Pointer, InjectedStateAndClamping) {
  qortest::run_program("process main\nend\n");
  // The third argument is a button mask. 5 sets bits 0 and 2, so words mouse+9 and mouse+11 become
  // 1; 2 sets only mouse+10.
  qor::inject_mouse(12, 34, 5);
  EXPECT_EQ(qortest::word(qor::w::mouse), 12);
  EXPECT_EQ(qortest::word(qor::w::mouse + 1), 34);
  EXPECT_EQ(qortest::word(qor::w::mouse + 9), 1);
  EXPECT_EQ(qortest::word(qor::w::mouse + 10), 0);
  EXPECT_EQ(qortest::word(qor::w::mouse + 11), 1);
  qor::inject_mouse(12, 34, 2);
  EXPECT_EQ(qortest::word(qor::w::mouse + 9), 0);
  EXPECT_EQ(qortest::word(qor::w::mouse + 10), 1);
  struct Case {
    int x, y, cx, cy;
  };
  const Case cases[] = {{320, 200, 319, 199}, {-10, -1, 0, 0}, {5, 6, 5, 6}, {400, 100, 319, 100}};
  for (const Case& c : cases) {
    qor::mem[qor::w::mouse] = c.x;
    qor::mem[qor::w::mouse + 1] = c.y;
    // readmouse clamps the words at mouse and mouse+1 to 0..319 and 0..199 and copies the result
    // into _mouse_x and _mouse_y. For example, (400, 100) becomes (319, 100).
    qor::readmouse();
    EXPECT_EQ(qortest::word(qor::w::mouse), c.cx);
    EXPECT_EQ(qortest::word(qor::w::mouse + 1), c.cy);
    EXPECT_EQ(qor::_mouse_x, c.cx);
    EXPECT_EQ(qor::_mouse_y, c.cy);
  }
}

}  // namespace
