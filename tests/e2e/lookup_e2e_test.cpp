// Resource lookup through the real runtime: the pack file found at start-up
// by the game's fingerprint, the archive appended to a self-contained game,
// and the traces a lookup prints. A palette load is the probe: it exits with
// status 1 when the palette was read, and an unreadable file ends the game
// with an error (status 26).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "loader_support.h"
#include "resources/fingerprint.h"
#include "resources/pack_format.h"
#include "resources/palette_files.h"

namespace loadtest {
namespace {

namespace fs = std::filesystem;
using qortest::assemble_or_fail;
using qortest::make_temp_dir;

std::string load_pal_program(const std::string& name) {
  return "process main\n    push \"loaded\"\n    push \"" + name +
         "\"\n    call_builtin load_pal\n    call_builtin exit\nend\n";
}

Bytes pal_file() {
  Bytes b(qor::kPalMagic, qor::kPalMagic + 7);
  b.push_back(0);
  for (int i = 0; i < 768; i++) b.push_back(static_cast<uint8_t>((i * 5) % 64));
  b.resize(b.size() + 576);  // the colour ranges that follow the palette
  return b;
}

Bytes pack_with_palette(uint32_t fingerprint) {
  Bytes out;
  std::string err;
  EXPECT_TRUE(qor::pack::build({0, 0, fingerprint}, {{"OTHER.FNT", {1, 2, 3}}, {"GAME.PAL", pal_file()}},
                               out, err))
      << err;
  return out;
}

// An archive made by the zip command holding PAL/GAME.PAL.
Bytes zip_with_palette() {
  std::string stage = make_temp_dir();
  fs::create_directories(stage + "/PAL");
  qortest::write_file(stage + "/PAL/GAME.PAL", pal_file());
  qortest::CommandRun r = qortest::run_command({"zip", "-q", "-X", "out.zip", "PAL/GAME.PAL"}, stage);
  EXPECT_EQ(r.status, 0) << r.output;
  Bytes z = qortest::read_file(stage + "/out.zip");
  fs::remove_all(stage);
  return z;
}

TEST(LookupE2e, PackFileChosenByTheGamesFingerprint) {
  Bytes image = assemble_or_fail(load_pal_program("gfx\\\\Game.pal"));
  uint32_t ours = 0;
  ASSERT_TRUE(qor::image_fingerprint(image.data(), image.size(), ours));
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, uint32_t>> packs;  // name, fingerprint
    int status;
  };
  const Case cases[] = {
      {"own pack", {{"res.dat", ours}}, 1},
      {"foreign pack: the damaged disk file is read", {{"res.dat", ours ^ 0x80u}}, 26},
      {"foreign pack first, own pack next", {{"aa.dat", ours + 1}, {"zz.dat", ours}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = make_temp_dir();
    save(dir, "game.qor", image);
    save(dir, "game.pal", Bytes{'b', 'a', 'd'});
    for (const auto& [name, fp] : c.packs) save(dir, name, pack_with_palette(fp));
    qortest::CommandRun r = run_runtime({"game.qor"}, dir);
    EXPECT_EQ(r.status, c.status) << r.output;
    // The pack file is asked first: no disk candidate is tried when it has the name.
    EXPECT_EQ(r.output.find("trying to load") == std::string::npos, c.status == 1) << r.output;
  }
}

TEST(LookupE2e, SelfContainedGameReadsItsAppendedArchive) {
  Bytes runtime = runtime_bytes();
  Bytes image = assemble_or_fail(load_pal_program("game.pal"));
  Bytes game = qorasm::make_self_contained(runtime, image, zip_with_palette());
  std::string dir = make_temp_dir();
  std::string path = save_executable(dir, "game", game);
  qortest::CommandRun r = run_file({path}, dir);
  EXPECT_EQ(r.status, 1) << r.output;
  const std::string start = std::to_string(runtime.size() + image.size());
  const std::regex trace(
      "(.|\n)*trying to load \\[game.pal\\]\n"
      "qorz open file: \\[game.pal\\]\n"
      "loaded zip: [0-9a-f]+ \\S*game " + start + "\n"
      "Looking for game.pal\n"
      "qorz open file: \\[pal/game.pal\\]\n"
      "loaded zip: [0-9a-f]+ \\S*game " + start + "\n"
      "Looking for pal/game.pal\n"
      "FOUND IT!Read 1352 of 1352 byte\n"
      "zipptr [0-9a-f]+, len: 1352\n(.|\n)*");
  EXPECT_TRUE(std::regex_match(r.output, trace)) << r.output;
}

// The game opens its own file again to read the archive: a path longer than
// 254 characters is used whole, and the trace shows it whole.
TEST(LookupE2e, SelfContainedGameDeepInFoldersReadsItsArchive) {
  Bytes runtime = runtime_bytes();
  Bytes image = assemble_or_fail(load_pal_program("game.pal"));
  Bytes game = qorasm::make_self_contained(runtime, image, zip_with_palette());
  std::string top = make_temp_dir();
  std::string dir = top + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
  fs::create_directories(dir);
  std::string path = fs::canonical(save_executable(dir, "game", game)).string();
  ASSERT_GT(path.size(), 254u);
  qortest::CommandRun r = run_file({path}, dir);
  EXPECT_EQ(r.status, 1) << r.output;
  const std::string zip_line = " " + path + " " + std::to_string(runtime.size() + image.size()) + "\n";
  EXPECT_NE(r.output.find(zip_line), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("FOUND IT!"), std::string::npos) << r.output;
  fs::remove_all(top);
}

TEST(LookupE2e, MissingResourceTracesEveryStep) {
  std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(load_pal_program("gfx\\\\Hero.Pal")));
  // An archive in the current directory that lacks the name.
  save(dir, "data.qor", zip_with_palette());
  qortest::CommandRun r = run_runtime({"game.qor"}, dir);
  EXPECT_EQ(r.status, 26);
  // The pack lookup before it has already rewritten the game's backslash;
  // the trace shows the name as the game gave it.
  const std::regex trace(
      "(.|\n)*trying to load \\[gfx\\\\Hero.Pal\\]\n"
      "qorz open file: \\[Hero.Pal\\]\n"
      "loaded zip: [0-9a-f]+  0\n"
      "Looking for Hero.Pal\n"
      "qorz open file: \\[pal/hero.pal\\]\n"
      "loaded zip: [0-9a-f]+  0\n"
      "Looking for pal/hero.pal\n"
      "failed to load pal/hero.pal\n"
      "Error 102 \\(load_pal\\)(.|\n)*");
  EXPECT_TRUE(std::regex_match(r.output, trace)) << r.output;
}

}  // namespace
}  // namespace loadtest
