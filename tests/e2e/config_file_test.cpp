// The player's configuration file and a self-contained game's own settings:
// where they are looked for, what wins over what, and what is refused.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loader_support.h"

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;

// Creates each folder on the path in turn, as mkdir -p does, without checking mkdir's result, so
// folders that already exist are passed over. For "/t/a/b" the loop makes "/t" and "/t/a", and the
// last call makes "/t/a/b". The search starts at index 1 so that an absolute path's leading slash
// never yields an empty name.
void make_folders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

// The game exits with status 4 in its fourth frame: a run cut at three
// frames ends with 26 and says nothing.
TEST(ConfigFile, PrecedenceIsCommandLineThenEnvironmentThenFile) {
  std::string dir = make_temp_dir();
  save(dir, "count.qor", assemble_or_fail(frame_counter_program(4)));
  make_folders(dir + "/xdg/qorlune");
  // A comment line, a blank line and spaces around the name and value, all of which must be read
  // without complaint.
  qortest::write_text(dir + "/xdg/qorlune/qorlune.conf", "# mine\n\n  frames = 3  \n");
  const Env xdg = {{"XDG_CONFIG_HOME", dir + "/xdg"}};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Env env;
    bool cut;  // ended after three frames
  };
  // Keeps XDG_CONFIG_HOME pointing at the file and appends the extra variables after it.
  auto with = [&](Env extra) {
    Env e = xdg;
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  };
  // The cases expect a frame count of 0 to lift the file's limit, so the game reaches its own exit
  // with status 4.
  const Case cases[] = {
      {"the file alone", {}, xdg, true},
      {"the environment over the file", {}, with({{"QORLUNE_FRAMES", "0"}}), false},
      {"the command line over the environment", {"--frames", "3"}, with({{"QORLUNE_FRAMES", "0"}}), true},
      {"the command line over the file", {"--frames=0"}, xdg, false},
      {"no file where XDG_CONFIG_HOME points", {}, {{"XDG_CONFIG_HOME", dir + "/elsewhere"}}, false},
      // Without XDG_CONFIG_HOME the file is under ~/.config.
      {"HOME's .config", {}, {{"XDG_CONFIG_HOME", ""}, {"HOME", dir + "/home"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("count.qor");
    auto run = run_runtime_split(args, dir, c.env);
    // Status 26 means the run was cut at three frames; 4 is the game's own exit in its fourth
    // frame.
    EXPECT_EQ(run.status, c.cut ? 26 : 4) << run.errors;
    EXPECT_EQ(run.errors, "");
  }
  // The file under HOME is written only after the loop, so the "HOME's .config" case above found
  // nothing and ran in full; the same environment must now find this file and be cut.
  make_folders(dir + "/home/.config/qorlune");
  qortest::write_text(dir + "/home/.config/qorlune/qorlune.conf", "frames=3\n");
  auto home = run_runtime_split({"count.qor"}, dir, {{"XDG_CONFIG_HOME", ""}, {"HOME", dir + "/home"}});
  EXPECT_EQ(home.status, 26) << home.errors;
}

// --config (or QORLUNE_CONFIG) names the file to read instead of the usual one.
TEST(ConfigFile, ConfigOptionNamesAnotherFile) {
  std::string dir = make_temp_dir();
  save(dir, "count.qor", assemble_or_fail(frame_counter_program(4)));
  make_folders(dir + "/xdg/qorlune");
  qortest::write_text(dir + "/xdg/qorlune/qorlune.conf", "frames = 3\n");
  qortest::write_text(dir + "/other.conf", "frames = 0\ndispatch = switch\n");
  qortest::write_text(dir + "/cut.conf", "frames = 2\n");
  const Env xdg = {{"XDG_CONFIG_HOME", dir + "/xdg"}};
  // other.conf's frames = 0 replaces the usual file's 3, and its dispatch line must be accepted
  // too.
  auto named = run_runtime_split({"--config", "other.conf", "count.qor"}, dir, xdg);
  EXPECT_EQ(named.status, 4) << named.errors;
  auto env = run_runtime_split({"count.qor"}, dir,
                               {{"XDG_CONFIG_HOME", dir + "/xdg"}, {"QORLUNE_CONFIG", "other.conf"}});
  EXPECT_EQ(env.status, 4) << env.errors;
  // cut.conf's frames = 2 wins over QORLUNE_CONFIG's other.conf, so the run ends cut with 26.
  auto line_wins = run_runtime_split({"--config=cut.conf", "count.qor"}, dir,
                                     {{"QORLUNE_CONFIG", "other.conf"}});
  EXPECT_EQ(line_wins.status, 26) << line_wins.errors;
  // A file the player named must be there.
  auto missing = run_runtime_split({"--config", "nowhere.conf", "count.qor"}, dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.output, "");
  // rfind at position 0 tests only for a prefix, so text after the message is allowed.
  EXPECT_EQ(missing.errors.rfind("qorlune: nowhere.conf: No such file or directory\n", 0), 0u)
      << missing.errors;
}

// Each bad file stops the run with status 2 and no game output, names the file and line, and is
// followed by the usage text.
TEST(ConfigFile, BadLinesAreRefusedWithTheirPlace) {
  std::string dir = make_temp_dir();
  save(dir, "count.qor", assemble_or_fail(frame_counter_program(4)));
  const std::pair<std::string, std::string> cases[] = {
      {"frames = 3\nbogus = 1\n", "c.conf:2: unknown option \"bogus\""},
      {"# fine\nframes = lots\n", "c.conf:2: bad value \"lots\": expected a whole number"},
      {"frames 3\n", "c.conf:1: expected name = value, not \"frames 3\""},
      {"help = 1\n", "c.conf:1: \"help\" belongs on the command line"},
      {"config = other.conf\n", "c.conf:1: \"config\" belongs on the command line"},
      {"fullscreen = maybe\n", "c.conf:1: bad value \"maybe\" for fullscreen: expected 1 or 0"},
      {"--frames = 3\n", "c.conf:1: unknown option \"--frames\""},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    qortest::write_text(dir + "/c.conf", text);
    auto run = run_runtime_split({"--config", "c.conf", "count.qor"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind("qorlune: " + why, 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("Usage: qorlune"), std::string::npos);
  }
  // Flags are written plainly in a file.
  for (const std::string off : {"no", "0", "off", "false"}) {
    // Every spelling of "off" is paired with "yes" and "1" for other flags; status 4 shows all of
    // them were accepted.
    qortest::write_text(dir + "/c.conf", "no-splash = " + off + "\nfixed-clock = yes\nwindow = 1\n");
    auto run = run_runtime_split({"--config", "c.conf", "count.qor"}, dir);
    EXPECT_EQ(run.status, 4) << run.errors;
  }
}

// A self-contained game's archive may carry qorlune.conf: read below the
// player's file, and also when the game's arguments are all its own.
TEST(ConfigFile, SelfContainedGameCarriesItsOwnSettings) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs zip";
  std::string dir = make_temp_dir();
  make_folders(dir + "/pack");
  qortest::write_text(dir + "/pack/qorlune.conf", "# the game's own\nframes = 3\n");
  // The zip is made from inside pack, so qorlune.conf sits at the archive's top level.
  auto zipped = qortest::run_command({"sh", "-c", "cd pack && zip -q ../data.zip qorlune.conf"}, dir);
  ASSERT_EQ(zipped.status, 0) << zipped.output;
  Bytes archive = qortest::read_file(dir + "/data.zip");
  std::string game = save_executable(
      dir, "game",
      qorasm::make_self_contained(runtime_bytes(), assemble_or_fail(frame_counter_program(4)), archive));
  // The --frames 9 after the game's path is expected to go to the game, so the archive's frames =
  // 3 still cuts the run.
  auto own = run_file({game, "--frames", "9"}, dir);
  EXPECT_EQ(own.status, 26) << own.output;
  EXPECT_EQ(own.output, "");

  make_folders(dir + "/xdg/qorlune");
  qortest::write_text(dir + "/xdg/qorlune/qorlune.conf", "frames = 0\n");
  // The player's frames = 0 overrides the archive's frames = 3.
  auto player = run_file({game}, dir, {{"XDG_CONFIG_HOME", dir + "/xdg"}});
  EXPECT_EQ(player.status, 4) << "the player's file wins over the game's";

  auto env = run_file({game}, dir, {{"QORLUNE_FRAMES", "0"}});
  EXPECT_EQ(env.status, 4) << "the environment wins over the game's file";
}

}  // namespace
}  // namespace loadtest
