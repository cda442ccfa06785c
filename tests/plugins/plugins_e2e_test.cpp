// Plug-ins loaded by assembled games run by the real runtime: external
// functions, failed loads, auto-load, unloading, hooks, and the example
// plug-ins' effects on the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fonts_fnt.h"
#include "graphics_files.h"
#include "pictures.h"
#include "proc_program.h"
#include "process_runner.h"
#include "video/palette.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
  int status = -1;
  std::string output;  // without the video lines
  std::string dir;
};

// A plug-in to put into the game's folder: built file, name there.
struct Placed {
  std::string from, to;
};
Placed example(const std::string& name, std::string to = "") {
  return {std::string(QORLUNE_EXAMPLE_PLUGINS) + "/" + name + ".so", to.empty() ? name + ".so" : to};
}
Placed probe(const std::string& variant, const std::string& to) {
  return {std::string(QORLUNE_TEST_PLUGINS) + "/" + variant + ".so", to};
}

// Runs `body` (the process-test macros apply) in a fresh folder holding
// `plugins`, with `options` before the image.
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
GameRun run_game(const std::string& body, const std::vector<Placed>& plugins,
             std::vector<std::string> options = {}, const std::string& input = "",
             const Files& files = {}) {
  GameRun r;
  r.dir = qortest::make_temp_dir();
  for (const auto& [name, bytes] : files) qortest::write_file(r.dir + "/" + name, bytes);
  for (const Placed& p : plugins) {
    fs::create_directories(fs::path(r.dir + "/" + p.to).parent_path());
    fs::copy_file(p.from, r.dir + "/" + p.to);
  }
  qortest::write_file(r.dir + "/game.qor", qortest::assemble_or_fail(proctest::program(body)));
  std::vector<std::string> argv = {QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash",
                                   "--frames", "400"};
  if (!input.empty()) {
    qortest::write_text(r.dir + "/input.txt", input);
    argv.insert(argv.end(), {"--input", "input.txt"});
  }
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  qortest::CommandRun c = qortest::run_command(argv, r.dir, {}, 120);
  r.status = c.status;
  r.output = qortest::without_video_lines(c.output);
  return r;
}

// True when `parts` appear in `text` in this order.
bool in_order(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    at = text.find(p, at);
    if (at == std::string::npos) return false;
    at += p.size();
  }
  return true;
}

TEST(PluginFunctions, AnnouncedFunctionsAreCalledBySlot) {
  GameRun r = run_game(R"(
process main
    load_plugin "ext_maths.so"
    %num push 84|push -36|call_external 0
    %num push 1000000|call_external 1
    %num push 99|call_external 1
    %num push -5|push 0|push 10|call_external 2
    %num push 50|push 0|push 10|call_external 2
    %num push 7|call_external 3
    %show
end
)",
                   {example("ext_maths")});
  EXPECT_EQ(r.status, 0) << r.output;
  // Slots in announcement order; the trace shows every hex digit of the
  // address, which on a 64-bit machine lies above 4 GiB.
  std::smatch m;
  const std::regex trace(
      "Loading dll \\[\\./ext_maths\\.so\\]\n"
      "gcd\\[0\\] ([0-9a-f]+) 2 \nisqrt\\[1\\] ([0-9a-f]+) 1 \nclamp\\[2\\] ([0-9a-f]+) 3 \n");
  ASSERT_TRUE(std::regex_search(r.output, m, trace)) << r.output;
  if (sizeof(void*) == 8) {
    for (int i = 1; i <= 3; i++) EXPECT_GT(std::strtoull(m[i].str().c_str(), nullptr, 16), 0xFFFFFFFFull);
  }
  // gcd, the square roots, clamps, and an empty slot that leaves the stack alone.
  EXPECT_NE(r.output.find("12 1000 9 0 10 7 \n"), std::string::npos) << r.output;
}

TEST(PluginFunctions, ANameWithBackslashesOpensTheSameFile) {
  GameRun r = run_game(R"(
process main
    load_plugin "plugins\\ext_maths.so"
    %num push 49|call_external 1
    %show
end
)",
                   {example("ext_maths", "plugins/ext_maths.so")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(in_order(r.output, {"Loading dll [./plugins/ext_maths.so]\n", "isqrt[1] ", "7 \n"}))
      << r.output;
}

TEST(PluginLoading, FailedLoadsSayWhyAndTheGameGoesOn) {
  GameRun r = run_game(R"(
process main
    load_plugin "missing.so"
    load_plugin "nomain.so"
    load_plugin "nolib.so"
    load_plugin "a.so"
    %num push 2|push 3|call_external 1
    %show
end
)",
                   {probe("probe_nomain", "nomain.so"), probe("probe_nolib", "nolib.so"),
                    probe("probe_a", "a.so")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(in_order(r.output, {"Loading dll [./missing.so]\nNot found\n",
                                  "Loading dll [./nomain.so]\nCouldn't find QOR entrypoint\n",
                                  "Loading dll [./nolib.so]\nprobe nolib: main, shared 1\n"
                                  "Couldn't find QOR qorlibrary\n",
                                  "Loading dll [./a.so]\nprobe a: main, shared 1\nvalue[0] ",
                                  "probe a: end", "1005 \n"}))
      << r.output;
}

// Two plug-ins loaded, then the game ends by itself or calls exit in the
// same frame: end entries run last loaded first either way; the normal end
// fades out before the plug-ins close, and every fade step reaches the
// palette hook (16 steps of 4 from full colour to black).
TEST(PluginLoading, UnloadingGoesLastLoadedFirstAfterTheClosingFade) {
  const std::string start = R"(
process main
    load_plugin "a.so"
    load_plugin "b.so"
    push g_a|push 0|store_pop
@wait: frame|push g_a|pre_inc|push 12|lt|jump_false @done|jump @wait
@done:
)";
  const std::vector<Placed> plugins = {probe("probe_a", "a.so"), probe("probe_b", "b.so")};
  GameRun by_exit = run_game(start + "    %show 3\nend\n", plugins);
  GameRun normal = run_game(start + "end\n", plugins);
  EXPECT_EQ(by_exit.status, 3) << by_exit.output;
  EXPECT_EQ(normal.status, 26) << normal.output;
  // b's hooks came second: the pool kept a's.
  const std::regex ends("probe b: end, 0 drawn, 0 palettes\nprobe a: end, (\\d+) drawn, (\\d+) palettes\n");
  std::smatch e, n;
  ASSERT_TRUE(std::regex_search(by_exit.output, e, ends)) << by_exit.output;
  ASSERT_TRUE(std::regex_search(normal.output, n, ends)) << normal.output;
  // The game ends in frame 13, whose picture is still drawn; exit leaves
  // in the middle of it.
  EXPECT_EQ(std::stoi(e[1]), 12);
  EXPECT_EQ(std::stoi(n[1]), 13);
  EXPECT_EQ(std::stoi(n[2]), std::stoi(e[2]) + 16);
}

TEST(PluginLoading, AutoLoadedPluginsStayButTheirFunctionsDoNotCount) {
  // "a" does not ask to stay and is closed at once (its exports go with it,
  // hooks included, or the first frame would call into it); "auto" asks.
  GameRun r = run_game(R"(
process main
    frame|frame
    %num push 5|call_external 0
    %show
end
)",
                   {probe("probe_a", "a.so"), probe("probe_auto", "auto.so")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(in_order(r.output, {"Loading dll [./a.so]\nprobe a: main, shared 1\n",
                                  "Loading dll [./auto.so]\nprobe auto: main, shared 1\n",
                                  "probe auto: end, 2 drawn", "5 \n"}))
      << r.output;
  EXPECT_EQ(r.output.find("value["), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("probe a: end"), std::string::npos) << r.output;
}

TEST(PluginHooks, HooksAreLookedUpOnceAtTheFirstFrame) {
  const std::string tail = R"(
    load_plugin "a.so"
    frame|frame|frame
    %num call_external 0
    %show
end
)";
  // value() is 100 plus the frames the pre_process_buffer hook saw.
  GameRun first = run_game("process main\n" + tail, {probe("probe_a", "a.so")});
  GameRun later = run_game("process main\n    frame\n" + tail, {probe("probe_a", "a.so")});
  EXPECT_NE(first.output.find("\n103 \n"), std::string::npos) << first.output;
  EXPECT_NE(later.output.find("\n100 \n"), std::string::npos) << later.output;
}

TEST(PluginHooks, EveryHookIsCalledAtItsPoint) {
  std::string prints;
  for (int k = 0; k < 17; k++) prints += "    %num push " + std::to_string(k) + "|call_external 0\n";
  // Hooks are found at the end of frame 1; frames 2 to 4 load files, change
  // the mode, show a sprite, a scroll plane and a mode-7 plane; frame 5 asks.
  const std::string body = R"(
process main
    load_plugin "hooks.so"
    frame
    push 320200|call_builtin_drop set_mode
    push "t.fpg"|call_builtin_drop load_fpg
    push "t.map"|call_builtin_drop load_map/pcx
    push "t.fnt"|call_builtin_drop load_fnt
    push g_b|push4 16, 16, 8, 8|push 3|call_builtin new_map|store_pop
    push 1|push 0|push_global g_b|push 0|push 0|push 0|call_builtin_drop start_scroll
    push 0|push 0|push_global g_b|push 0|push 0|push 100|call_builtin_drop start_mode7
    push m7+1|push_id|store_pop
    call_process sprite|pop
    frame|frame|frame
)" + prints + R"(
    %show
end
process sprite
    push_local_address graphic|push_global g_b|store_pop
    push_local_address x|push 100|store_pop
    push_local_address y|push 100|store_pop
@again: frame|jump @again
end
)";
  // Files made byte by byte, as the graphics and font tests make them.
  const Files files = {{"t.fpg", qortest::gfx::fpg({qortest::gfx::graph(1, 4, 4)})},
                       {"t.map", qortest::gfx::map_file(4, 4, {})},
                       {"t.fnt", qortest::fnt::font({{65, 4, 6, 0, 7}})}};
  GameRun r = run_game(body, {probe("probe_hooks", "hooks.so")}, {}, "", files);
  EXPECT_EQ(r.status, 0) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("((-?\\d+ ){17})\n"))) << r.output;
  std::istringstream counts(m[1].str());
  std::vector<int> n;
  for (int v; counts >> v;) n.push_back(v);
  ASSERT_EQ(n.size(), 17u);
  EXPECT_EQ(n[0], 1) << "set_video_mode";
  EXPECT_GE(n[1], 1) << "process_palette";
  EXPECT_GE(n[2], 1) << "process_active_palette";
  EXPECT_EQ(n[3], 1) << "process_fpg";
  EXPECT_EQ(n[4], 1) << "process_map";
  EXPECT_GE(n[5], 1) << "process_fnt";
  for (int k : {6, 7, 10, 11}) EXPECT_EQ(n[size_t(k)], 4) << "frame hook " << k;
  EXPECT_EQ(n[8], 3) << "post_process_scroll";
  EXPECT_EQ(n[9], 3) << "post_process_m7";
  EXPECT_EQ(n[12], 5) << "post_process";
  EXPECT_EQ(n[13], 3) << "put_sprite";
  for (int k : {14, 15, 16}) EXPECT_EQ(n[size_t(k)], 0) << "screen saver hook " << k;
}

// A background of colour 15 filled by a map put on screen.
const char* const kWhiteBackground = R"(
    push g_b|push4 320, 200, 160, 100|push 15|call_builtin new_map|store_pop
    push 0|push_global g_b|call_builtin_drop put_screen
)";

uint8_t dac4(int colour, int c) { return uint8_t(qor::system_dac[3 * colour + c] * 4); }

TEST(ExamplePlugins, ScanlinesBlackenEveryOddRow) {
  GameRun r = run_game(std::string(".set restore_type = 1\nprocess main\n") + kWhiteBackground +
                       "    load_plugin \"scanlines.so\"\n@loop: frame|jump @loop\nend\n",
                   {example("scanlines")}, {"--frames", "12", "--dump-frame", "12=shot.png"});
  EXPECT_EQ(r.status, 26) << r.output;
  qortest::Picture p = qortest::read_png(r.dir + "/shot.png");
  ASSERT_EQ(p.rgb.size(), 320u * 200 * 3) << r.output;
  int wrong = 0;
  for (uint32_t y = 0; y < 200; y++)
    for (uint32_t x = 0; x < 320; x++)
      for (int c = 0; c < 3; c++)
        wrong += p.rgb[(y * 320 + x) * 3 + uint32_t(c)] != dac4(y % 2 ? 0 : 15, c);
  EXPECT_EQ(wrong, 0);
}

// Reads a binary PPM: width, height and the RGB bytes.
qortest::Picture read_ppm(const std::string& path) {
  qortest::Picture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> p.w >> p.h >> max;
  in.get();
  if (magic != "P6" || max != 255) return {};
  p.rgb.resize(size_t(p.w) * p.h * 3);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  if (!in) return {};
  return p;
}

TEST(ExamplePlugins, TheFrameRecorderPresentsEveryFrameInAFile) {
  // A 20 x 10 box of colour 15 moves 8 pixels right each frame over black;
  // the recorder's files show it where it is, with no trail behind it.
  GameRun r = run_game(R"(
process main
    push g_b|push4 20, 10, 0, 0|push 15|call_builtin new_map|store_pop
    load_plugin "frame_recorder.so"
    call_process box|pop
@loop: frame|jump @loop
end
process box
    push_local_address graphic|push_global g_b|store_pop
    push_local_address y|push 50|store_pop
@move: push_local_address x|push_local x|push 8|add|store_pop
    frame|jump @move
end
)",
                   {example("frame_recorder")}, {"--frames", "12", "--dump-frame", "1=runtime.png"});
  EXPECT_EQ(r.status, 26) << r.output;
  // The runtime presented nothing itself.
  EXPECT_FALSE(fs::exists(r.dir + "/runtime.png"));
  for (int frame : {10, 12}) {
    SCOPED_TRACE(frame);
    char name[32];
    std::snprintf(name, sizeof name, "/frame%04d.ppm", frame);
    qortest::Picture p = read_ppm(r.dir + name);
    ASSERT_EQ(p.rgb.size(), 320u * 200 * 3) << r.output;
    const int left = 8 * frame;  // x after `frame` moves
    int wrong = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        int want = x >= left && x < left + 20 && y >= 50 && y < 60 ? 15 : 0;
        for (int c = 0; c < 3; c++) wrong += p.rgb[size_t(y * 320 + x) * 3 + size_t(c)] != dac4(want, c);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Which saver frame a picture is: the t whose stripes ((x + y + t) / 8 mod 16
// of the grey ramp) it shows everywhere, or 0.
int saver_frame(const qortest::Picture& p) {
  if (p.rgb.size() != 320u * 200 * 3) return 0;
  auto shows = [&](int t) {
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++)
        for (int c = 0; c < 3; c++)
          if (p.rgb[size_t(y * 320 + x) * 3 + size_t(c)] != dac4((x + y + t) / 8 % 16, c)) return false;
    return true;
  };
  for (int t = 1; t <= 400; t++)
    if (shows(t)) return t;
  return 0;
}

TEST(ExamplePlugins, TheScreenSaverShowsWhileIdleAndAKeyEndsIt) {
  // The saver loads by itself and starts after a second without input; the
  // space bar, pressed at frame 50, ends it and the game goes on.
  GameRun r = run_game(R"(
process main
    push g_a|push 0|store_pop
@wait: frame|push g_a|pre_inc|push 40|lt|jump_false @done|jump @wait
@done:
    %say "done"
    %show
end
)",
                   {example("stripes_saver")}, {"--dump-frames", "frames"},
                   "50 key down 57\n52 key up 57\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("done\n"), std::string::npos) << r.output;
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(r.dir + "/frames")) files.push_back(f.path().string());
  std::sort(files.begin(), files.end());
  std::vector<int> t;
  for (const std::string& f : files) t.push_back(saver_frame(qortest::read_png(f)));
  // One run of saver frames 1, 2, 3... between game frames.
  size_t first = std::find_if(t.begin(), t.end(), [](int v) { return v != 0; }) - t.begin();
  ASSERT_LT(first, t.size()) << "no saver frame among " << files.size();
  EXPECT_GE(first, 20u);  // a second of game frames at 24 per second before it
  size_t n = 0;
  while (first + n < t.size() && t[first + n] == int(n) + 1) n++;
  EXPECT_GE(n, 10u);
  for (size_t i = first + n; i < t.size(); i++) EXPECT_EQ(t[i], 0) << "frame " << i + 1;
  // Every frame is presented: the game's 40 and the saver's.
  EXPECT_EQ(files.size(), 40 + n) << r.output;
}

}  // namespace
