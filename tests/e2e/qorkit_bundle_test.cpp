// qorkit bundle's settings and shipping: --option writes the game's
// settings file into its archive (read back with unzip), and refuses what
// the runtime could not read back.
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

const char kHello[] =
    "process main\n"
    "    push \"hello from the bundle\"\n"
    "    push 0\n"
    "    call_builtin exit\n"
    "end\n";

// Prepends the qorkit path as the first argument and runs in cwd, so relative names such as
// game.qor and res resolve inside the test's folder.
qortest::CommandRun qorkit(std::vector<std::string> args, const std::string& cwd) {
  args.insert(args.begin(), kQorkit);
  return qortest::run_command(args, cwd);
}

// The zip archive appended to a self-contained game, saved as DIR/appended.zip;
// false when the game carries none.
bool save_archive(const std::string& dir, const std::string& game_name) {
  const Bytes game = qortest::read_file(dir + "/" + game_name);
  // The game ends in a 10-byte trailer whose 32-bit length at size - 6 gives the archive size, and
  // the archive lies just before the trailer: a 1000-byte file with length 200 yields bytes 790 to
  // 989. Fewer than 10 bytes or a zero length means there is no archive.
  if (game.size() < 10) return false;
  const uint32_t length = get_u32(game, game.size() - 6);
  if (length == 0) return false;
  save(dir, "appended.zip", Bytes(game.end() - 10 - length, game.end() - 10));
  return true;
}

// One entry of the appended archive, as unzip reads it.
std::string archive_entry(const std::string& dir, const std::string& entry) {
  // unzip -p writes the entry to standard output, so r.output is its content; a failing unzip
  // fails the case, but its output is still returned.
  qortest::CommandRun r = qortest::run_command({"unzip", "-p", "appended.zip", entry}, dir);
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

TEST(QorkitBundleOptions, WriteTheSettingsFileIntoTheArchive) {
  struct Case {
    std::string name;
    bool folder;
    std::vector<std::string> options;
    std::string conf;
  };
  // The expected files show the normalization: spaces around '=' and at the end are trimmed,
  // leading dashes are dropped, a bare flag becomes 'NAME = 1', and entries keep the order given.
  const std::vector<Case> cases = {
      {"with a resource folder", true, {"--option", "scale=2", "--option", "title=My Game"},
       "scale = 2\ntitle = My Game\n"},
      {"without a folder", false, {"--option", "title = Rocks  "}, "title = Rocks\n"},
      {"a flag, dashes, and the option=value form", false,
       {"--option=--fullscreen", "--option", "aspect=0", "--option", "--scale=3"},
       "fullscreen = 1\naspect = 0\nscale = 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    save(dir, "game.qor", assemble_or_fail(kHello));
    std::vector<std::string> args = {"bundle", "game", kRuntime, "game.qor"};
    if (c.folder) {
      // Files of the folder land at the archive's root, so res/notes.txt reads back as notes.txt.
      mkdir((dir + "/res").c_str(), 0755);
      qortest::write_text(dir + "/res/notes.txt", "resource\n");
      args.push_back("res");
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    qortest::CommandRun made = qorkit(args, dir);
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(save_archive(dir, "game"));
    EXPECT_EQ(archive_entry(dir, "qorlune.conf"), c.conf);
    if (c.folder) {
      EXPECT_EQ(archive_entry(dir, "notes.txt"), "resource\n");
    }

    // The game still starts, from anywhere.
    qortest::CommandRun run = run_file({dir + "/game"}, make_temp_dir());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("hello from the bundle"), std::string::npos) << run.output;
  }
}

TEST(QorkitBundleOptions, RefusedWithAReasonAndNothingWritten) {
  const std::string dir = make_temp_dir();
  save(dir, "game.qor", assemble_or_fail(kHello));
  // The shared folder already holds qorlune.conf; only the last case names the folder, so --option
  // is refused there because the folder's settings file would clash with it.
  mkdir((dir + "/res").c_str(), 0755);
  qortest::write_text(dir + "/res/qorlune.conf", "scale = 1\n");
  struct Case {
    std::vector<std::string> extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--option", "Scale=2"}, "--option Scale=2: expected NAME=VALUE"},
      {{"--option", "=2"}, "--option =2: expected NAME=VALUE"},
      {{"--option", "sc ale=2"}, "expected NAME=VALUE"},
      {{"--option", "help"}, "--option help: --help has no place in a game's settings"},
      {{"--option", "config=other.conf"}, "--config has no place in a game's settings"},
      {{"--option", "title=  "}, "--option title=  : the value is empty"},
      {{"--option", "title=two\nlines"}, "the value must be one line"},
      {{"--option", "scale=2", "--option", "scale=3"}, "--option scale=3: scale given twice"},
      {{"--option"}, "--option needs NAME=VALUE"},
      {{"--opt", "scale=2"}, "unknown option --opt"},
      {{"res", "--option", "scale=2"}, "res/qorlune.conf: the folder already holds qorlune.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"bundle", "game", kRuntime, "game.qor"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    qortest::CommandRun r = qorkit(args, dir);
    // Every refusal exits with status 2, and the stat check needs dir/game to be absent; since the
    // folder is shared, a game left by one case would also fail every later one.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    struct stat st;
    EXPECT_NE(stat((dir + "/game").c_str(), &st), 0) << "no game written";
  }
}

}  // namespace
}  // namespace loadtest
