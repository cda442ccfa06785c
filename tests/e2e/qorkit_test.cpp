// The qorkit command with the real runtime: graphic files made from
// ImageMagick pictures loaded by a game, pack files found by a game,
// self-contained games reading their appended archive and reporting errors
// in words, and clear refusals of bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

const std::string kQorkit = QORKIT_BIN;

qortest::CommandRun qorkit(std::vector<std::string> args, const std::string& cwd) {
  args.insert(args.begin(), kQorkit);
  return qortest::run_command(args, cwd);
}

void run_ok(const std::vector<std::string>& argv, const std::string& cwd) {
  qortest::CommandRun r = qortest::run_command(argv, cwd);
  ASSERT_EQ(r.status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.output;
}

void qorkit_ok(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {kQorkit};
  argv.insert(argv.end(), args.begin(), args.end());
  run_ok(argv, cwd);
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The pixels of a picture as ImageMagick reads them: red, green, blue, alpha.
Bytes rgba_of(const std::string& dir, const std::string& picture) {
  run_ok({"convert", picture, "-depth", "8", "RGBA:pixels.rgba"}, dir);
  return qortest::read_file(dir + "/pixels.rgba");
}

// A game that loads `file` with `loader` (load_fpg or load_map/pcx), saves
// the graphs (file, graph) as PCX files g1.pcx, g2.pcx, ... and ends with 0.
std::string saving_program(const std::string& loader, const std::string& file,
                           const std::vector<int>& graphs) {
  std::string s = ".global loaded\nprocess main\n    push loaded\n    push \"" + file +
                  "\"\n    call_builtin " + loader + "\n    store_pop\n";
  for (size_t k = 0; k < graphs.size(); k++) {
    if (loader == "load_map/pcx")
      s += "    push 0\n    push_global loaded\n";
    else
      s += "    push_global loaded\n    push " + std::to_string(graphs[k]) + "\n";
    s += "    push \"g" + std::to_string(k + 1) + ".pcx\"\n    call_builtin_drop save_pcx\n";
  }
  return s + "    push \"saved\"\n    push 0\n    call_builtin exit\nend\n";
}

// "WxH" of a picture, as ImageMagick reads it.
std::string size_of(const std::string& dir, const std::string& picture) {
  qortest::CommandRun r = qortest::run_command({"identify", "-format", "%wx%h", picture}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// Every pixel of the game's saved picture has the colour `want` gives for
// the source pixel (red, green, blue, alpha in; red, green, blue out).
template <typename Want>
void expect_saved_colours(const std::string& dir, const std::string& saved,
                          const std::string& source, Want want) {
  SCOPED_TRACE(saved + " from " + source);
  ASSERT_EQ(size_of(dir, saved), size_of(dir, source));
  const Bytes src = rgba_of(dir, source);
  const Bytes got = rgba_of(dir, saved);
  ASSERT_EQ(got.size(), src.size()) << "same size";
  for (size_t i = 0; i < src.size(); i += 4) {
    std::array<uint8_t, 3> w = want(&src[i]);
    for (int c = 0; c < 3; c++) ASSERT_EQ(got[i + c], w[c]) << "pixel " << i / 4 << " component " << c;
  }
}

// Indexed pictures bring their palette: the game shows their colours exactly
// (in the palette's 0..63 steps), through an FPG and through a MAP.
TEST(QorkitGraphics, IndexedPicturesKeepTheirColoursInTheGame) {
  const std::string dir = make_temp_dir();
  run_ok({"convert", "-size", "5x3", "xc:red", "-fill", "blue", "-draw", "point 1,1", "-fill",
          "#30C070", "-draw", "point 4,2", "-type", "palette", "PNG8:a.png"},
         dir);
  run_ok({"convert", "a.png", "-type", "palette", "c.pcx"}, dir);
  qorkit_ok({"fpg", "one.fpg", "7=c.pcx", "1=a.png@2,1;0,0"}, dir);
  qorkit_ok({"map", "one.map", "a.png", "--points", "4,2"}, dir);
  save(dir, "fpg.qor", assemble_or_fail(saving_program("load_fpg", "one.fpg", {1, 7})));
  save(dir, "map.qor", assemble_or_fail(saving_program("load_map/pcx", "one.map", {0})));
  auto exact = [](const uint8_t* p) {
    return std::array<uint8_t, 3>{uint8_t(p[0] & 0xFC), uint8_t(p[1] & 0xFC), uint8_t(p[2] & 0xFC)};
  };

  auto run = run_runtime({"fpg.qor"}, dir);
  ASSERT_EQ(run.status, 0) << run.output;
  expect_saved_colours(dir, "g1.pcx", "a.png", exact);
  expect_saved_colours(dir, "g2.pcx", "c.pcx", exact);
  run = run_runtime({"map.qor"}, dir);
  ASSERT_EQ(run.status, 0) << run.output;
  expect_saved_colours(dir, "g1.pcx", "a.png", exact);
}

// Straight-colour pictures are matched to a palette given as a list of
// colours: transparent pixels become colour 0, the others the nearest colour.
TEST(QorkitGraphics, RgbaPicturesTakeTheNearestColoursOfTheGivenPalette) {
  const std::string dir = make_temp_dir();
  qortest::write_text(dir + "/colours.txt", "0 0 0\n255 128 0\n255 255 255\n0 0 255\n");
  qorkit_ok({"pal", "game.pal", "colours.txt"}, dir);
  run_ok({"convert", "-size", "3x2", "xc:none", "-fill", "#FF8000", "-draw", "point 0,0", "-fill",
          "#F8F8F8", "-draw", "point 1,0", "-fill", "#1010E0", "-draw", "point 2,1", "PNG32:b.png"},
         dir);
  qorkit_ok({"fpg", "two.fpg", "--palette", "game.pal", "5=b.png"}, dir);
  qorkit_ok({"map", "two.map", "b.png", "--palette", "colours.txt"}, dir);
  auto nearest = [](const uint8_t* p) -> std::array<uint8_t, 3> {
    if (p[3] == 0) return {0, 0, 0};
    if (p[0] == 0xFF) return {252, 128, 0};
    if (p[0] == 0xF8) return {252, 252, 252};
    return {0, 0, 252};
  };
  for (const auto& [loader, file, graph] :
       std::vector<std::tuple<std::string, std::string, int>>{{"load_fpg", "two.fpg", 5},
                                                              {"load_map/pcx", "two.map", 0}}) {
    save(dir, "game.qor", assemble_or_fail(saving_program(loader, file, {graph})));
    auto run = run_runtime({"game.qor"}, dir);
    ASSERT_EQ(run.status, 0) << run.output;
    expect_saved_colours(dir, "g1.pcx", "b.png", nearest);
  }
}

// load_pal(name): the program ends with load_pal's result as its status.
std::string load_pal_program(const std::string& name) {
  return "process main\n    push \"loaded\"\n    push \"" + name +
         "\"\n    call_builtin load_pal\n    call_builtin exit\nend\n";
}

TEST(QorkitPack, CreateListExtractAndTheGameFindsItsEntry) {
  const std::string dir = make_temp_dir();
  const std::string work = dir + "/work";
  mkdir(work.c_str(), 0755);
  qortest::write_text(work + "/colours.txt", "0 0 0\n10 20 30\n");
  qorkit_ok({"pal", "Game.Pal", "colours.txt"}, work);
  qortest::write_text(work + "/notes.txt", "some notes\n");
  const Bytes image = assemble_or_fail(load_pal_program("gfx\\\\game.pal"));
  save(work, "game.qor", image);
  qorkit_ok({"pack", "create", "data.dat", "game.qor", "Game.Pal", "notes.txt"}, work);

  auto list = qorkit({"pack", "list", "data.dat"}, work);
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("GAME.PAL"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("NOTES.TXT"), std::string::npos) << list.output;
  qorkit_ok({"pack", "extract", "data.dat", "out"}, work);
  EXPECT_EQ(qortest::read_file(work + "/out/GAME.PAL"), qortest::read_file(work + "/Game.Pal"));
  EXPECT_EQ(qortest::read_file(work + "/out/NOTES.TXT"), qortest::read_file(work + "/notes.txt"));

  // The game runs where only its image and the pack file are.
  const std::string game = dir + "/game";
  mkdir(game.c_str(), 0755);
  save(game, "game.qor", image);
  save(game, "data.dat", qortest::read_file(work + "/data.dat"));
  auto run = run_runtime({"game.qor"}, game);
  EXPECT_EQ(run.status, 1) << "load_pal found the palette: " << run.output;

  // A pack made for another program is not this game's.
  const std::string other = dir + "/other";
  mkdir(other.c_str(), 0755);
  save(work, "other.qor", assemble_or_fail(load_pal_program("other")));
  qorkit_ok({"pack", "create", other + "/data.dat", "other.qor", "Game.Pal"}, work);
  save(other, "game.qor", image);
  run = run_runtime({"game.qor"}, other);
  EXPECT_EQ(run.status, 26);
  EXPECT_NE(run.output.find(error_report(102, "load_pal")), std::string::npos) << run.output;
}

// load_pal("game.pal"), then key(0): error 101 ends the game, in words.
const char kBundledGame[] =
    "process main\n"
    "    push \"game.pal\"\n"
    "    call_builtin load_pal\n"
    "    jump_false @missing\n"
    "    push 0\n"
    "    call_builtin key\n"
    "@missing:\n"
    "    push \"palette missing\"\n"
    "    push 3\n"
    "    call_builtin exit\n"
    "end\n";

TEST(QorkitBundle, GameReadsItsArchiveAndReportsErrorsInWords) {
  struct Case {
    std::string name;
    std::string pal_at;  // where the palette lies in the resource folder; "" = no folder
    std::string report;
  };
  const std::vector<Case> cases = {
      {"palette at the top of the folder", "game.pal", error_report(101, "key")},
      {"palette in its extension's folder", "PAL/GAME.PAL", error_report(101, "key")},
      {"no resource folder", "", error_report(102, "load_pal")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    save(dir, "game.qor", assemble_or_fail(kBundledGame));
    qortest::write_text(dir + "/colours.txt", "0 0 0\n63 63 63\n");
    std::vector<std::string> args = {"bundle", "game", kRuntime, "game.qor"};
    if (!c.pal_at.empty()) {
      mkdir((dir + "/res").c_str(), 0755);
      mkdir((dir + "/res/PAL").c_str(), 0755);
      qorkit_ok({"pal", "res/" + c.pal_at, "colours.txt"}, dir);
      args.push_back("res");
    }
    qorkit_ok(args, dir);

    // The appended data is a zip archive of its own, readable by unzip.
    const Bytes game = qortest::read_file(dir + "/game");
    ASSERT_GE(game.size(), 10u);
    const uint32_t data_length = get_u32(game, game.size() - 6);
    EXPECT_EQ(data_length == 0, c.pal_at.empty());
    if (data_length) {
      const size_t start = game.size() - 10 - data_length;
      save(dir, "appended.zip", Bytes(game.begin() + start, game.end() - 10));
      auto unzip = qortest::run_command({"unzip", "-l", "appended.zip"}, dir);
      EXPECT_EQ(unzip.status, 0) << unzip.output;
      EXPECT_NE(unzip.output.find(c.pal_at), std::string::npos) << unzip.output;
    }

    // Started without arguments from an empty folder, far from any file.
    const std::string elsewhere = make_temp_dir();
    auto run = run_file({dir + "/game"}, elsewhere);
    EXPECT_EQ(run.status, 26) << run.output;
    EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("palette missing"), std::string::npos) << run.output;
  }
}

TEST(QorkitCommand, HelpNamesEverySubcommand) {
  auto r = qorkit({"help"}, "");
  EXPECT_EQ(r.status, 0);
  for (const char* cmd : {"fpg OUT.fpg", "map OUT.map", "pal OUT.pal", "pack create", "pack list",
                          "pack extract", "bundle OUT"})
    EXPECT_NE(r.output.find(cmd), std::string::npos) << cmd;
}

TEST(QorkitCommand, BadInputGivesAClearMessageAndWritesNothing) {
  const std::string dir = make_temp_dir();
  run_ok({"convert", "-size", "2x2", "xc:red", "-type", "palette", "PNG8:a.png"}, dir);
  qortest::write_text(dir + "/junk.txt", "not a picture\n");
  qortest::write_text(dir + "/averyverylongname.pal", "0 0 0\n");
  save(dir, "game.qor", assemble_or_fail(load_pal_program("x")));
  mkdir((dir + "/folder").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, 2, "no command given"},
      {{"paint"}, 2, "unknown command paint"},
      {{"fpg", "out"}, 2, "fpg needs OUT.fpg and at least one CODE=IMAGE"},
      {{"fpg", "out", "1=missing.png"}, 2, "missing.png: No such file or directory"},
      {{"fpg", "out", "1000=a.png"}, 2, "graph code \"1000\" out of range (1 to 999)"},
      {{"fpg", "out", "0=a.png"}, 2, "graph code \"0\" out of range (1 to 999)"},
      {{"fpg", "out", "3=a.png", "3=a.png"}, 2, "graph code 3 given twice"},
      {{"fpg", "out", "3=a.png@1;2"}, 2, "bad control point \"1\""},
      {{"fpg", "out", "3=junk.txt"}, 2, "junk.txt: not an 8-bit single-plane PCX"},
      {{"fpg", "out", "--palette", "junk.txt", "3=a.png"}, 2, "junk.txt: not a PAL, FPG, MAP"},
      {{"fpg", "out", "--colour", "x", "3=a.png"}, 2, "unknown option --colour"},
      {{"map", "out", "a.png", "a.png"}, 2, "map needs OUT.map and one IMAGE"},
      {{"map", "out", "a.png", "--points"}, 2, "--points needs a value"},
      {{"pal", "out", "missing.pal"}, 2, "missing.pal: No such file or directory"},
      {{"pack", "create", "out", "game.qor", "averyverylongname.pal"}, 2,
       "averyverylongname.pal: name AVERYVERYLONGNAME.PAL is too long for a pack file (at most 15 "
       "characters)"},
      {{"pack", "create", "out", "a.png", "junk.txt"}, 2, "a.png: not a program image"},
      {{"pack", "create", "out", "game.qor", "missing.pal"}, 2, "missing.pal: No such file"},
      {{"pack", "list", "junk.txt"}, 2, "junk.txt: not a usable pack file"},
      {{"pack", "extract", "missing.dat", "out"}, 2, "missing.dat: No such file"},
      {{"pack", "unpack", "x"}, 2, "unknown pack command unpack"},
      {{"bundle", "out", kRuntime, "junk.txt"}, 2, "junk.txt: not a program image"},
      {{"bundle", "out", kRuntime, "game.qor", "missing"}, 2, "missing: not a folder"},
      {{"bundle", "out", "missing", "game.qor"}, 2, "missing: No such file"},
      // A program image, or any file but an executable program, where the
      // runtime belongs would make a game that cannot start.
      {{"bundle", "out", "game.qor", "game.qor"}, 2,
       "game.qor: a program image where the runtime belongs"},
      {{"bundle", "out", "junk.txt", "game.qor"}, 2, "junk.txt: not the runtime (not an executable program)"},
      {{"bundle", "out", "a.png", "game.qor", "folder"}, 2, "a.png: not the runtime"},
      // A folder where a file belongs is input that cannot be used.
      {{"fpg", "out", "1=folder"}, 2, "folder: Is a directory"},
      {{"pal", "out", "folder"}, 2, "folder: Is a directory"},
      {{"pack", "list", "folder"}, 2, "folder: Is a directory"},
      {{"bundle", "out", "folder", "game.qor"}, 2, "folder: Is a directory"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    auto r = qorkit(c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find("qorkit: " + c.message), std::string::npos) << r.output;
    EXPECT_FALSE(exists(dir + "/out")) << "no output file after an error";
  }
}

}  // namespace
}  // namespace loadtest
