// Self-contained games (the runtime with the image appended) and the runtime
// finding its own file: started by any name, through PATH, with or without
// arguments, from a folder with a "resources" subfolder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "loader_support.h"

// The watcher copies the test process's own environment for the game it spawns, applying the
// overrides on top.
extern char** environ;

namespace loadtest {
namespace {

using qortest::assemble_or_fail;
using qortest::make_temp_dir;
using namespace std::chrono_literals;

// Builds a runtime file with the assembled image appended, plus an optional data block; a source
// that fails to assemble fails the test in assemble_or_fail.
Bytes self_contained(const std::string& source, const Bytes& data = {}) {
  return qorasm::make_self_contained(runtime_bytes(), assemble_or_fail(source), data);
}

// Resolves symbolic links and dot components so paths compare equal to what /proc reports; if
// realpath fails, the input path is returned unchanged.
std::string real_path(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  std::string out = r ? r : path;
  std::free(r);
  return out;
}

// A game installed as <dir>/bin/game, a symbolic link <dir>/link/game to it,
// and an empty <dir>/elsewhere to start from.
struct Install {
  std::string dir, bin, link, elsewhere;
};

// The link target is an absolute path, so link/game reaches bin/game from any folder; the runtime
// must follow the link to find its own file.
Install install(const Bytes& game) {
  Install in;
  in.dir = make_temp_dir();
  in.bin = in.dir + "/bin";
  in.link = in.dir + "/link";
  in.elsewhere = in.dir + "/elsewhere";
  for (const std::string& d : {in.bin, in.link, in.elsewhere}) mkdir(d.c_str(), 0755);
  save_executable(in.bin, "game", game);
  // A failed link only records a failure, so the other ways of starting still run.
  if (symlink((in.bin + "/game").c_str(), (in.link + "/game").c_str()) != 0)
    ADD_FAILURE() << "cannot make a symbolic link";
  return in;
}

// The ways of starting the installed game: the word it is started by, the
// folder it is started from, and the environment.
struct Start {
  // Only a label for SCOPED_TRACE.
  std::string name;
  // Becomes argv[0] exactly as written, so the runtime sees this name and not a resolved path.
  std::string word;
  std::string cwd;
  // Overrides on the test's environment; the PATH cases set PATH to one folder.
  Env env;
};

// Every case reaches the same bin/game. In the PATH cases the word has no slash, so argv[0] alone
// cannot locate the file. The last case starts from elsewhere through link/game, so the runtime
// has to resolve both the relative word and the link.
std::vector<Start> ways_to_start(const Install& in) {
  return {
      {"by its absolute path", in.bin + "/game", in.elsewhere, {}},
      {"by ./game", "./game", in.bin, {}},
      {"by a relative path", "bin/game", in.dir, {}},
      {"by ../bin/game", "../bin/game", in.elsewhere, {}},
      {"through PATH", "game", in.elsewhere, {{"PATH", in.bin}}},
      {"through PATH, by a symbolic link", "game", in.elsewhere, {{"PATH", in.link}}},
      {"by a relative symbolic link", "../link/game", in.elsewhere, {}},
  };
}

qortest::CommandRun start(const Start& s, const std::vector<std::string>& args = {}) {
  // The word comes first, then the arguments in order, as a shell would pass them.
  std::vector<std::string> argv = {s.word};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_file(argv, s.cwd, s.env);
}

TEST(SelfContained, LoadsItsOwnImageAndPassesTheArguments) {
  Install in = install(self_contained(join_arguments_program()));
  // The last set mixes runtime-looking options and "--". A self-contained game hands them all to
  // its image untouched.
  const std::vector<std::vector<std::string>> arg_sets = {
      {}, {"one"}, {"a", "--help", "--frames", "1", "--", "game.qor"}};
  for (const Start& s : ways_to_start(in)) {
    for (const auto& args : arg_sets) {
      SCOPED_TRACE(s.name + " with " + testing::PrintToString(args));
      auto run = start(s, args);
      // The program exits with its argument count, for example 6 for the third set.
      EXPECT_EQ(run.status, int(args.size()));
      EXPECT_EQ(run.output, joined(args));
    }
  }
}

// Started without arguments it changes into "resources" (when there is one)
// and still finds itself, whatever name it was started by.
TEST(SelfContained, StartedWithoutArgumentsBesideResources) {
  Install in = install(self_contained(join_arguments_program()));
  // Each start folder gets a resources folder. After the game enters it, a relative word such as
  // ./game or bin/game no longer resolves from there, yet the game must still load its image.
  for (const std::string& d : {in.bin, in.dir, in.elsewhere})
    mkdir((d + "/resources").c_str(), 0755);
  for (const Start& s : ways_to_start(in)) {
    SCOPED_TRACE(s.name);
    auto run = start(s);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, joined({}));
  }
}

TEST(SelfContained, ResourcesThatCannotBeEntered) {
  for (bool as_file : {false, true}) {
    SCOPED_TRACE(as_file ? "resources is a file" : "no resources");
    Install in = install(self_contained(join_arguments_program()));
    // A plain file named resources cannot be entered; the game must carry on from bin as if there
    // were none.
    if (as_file) qortest::write_text(in.bin + "/resources", "not a folder");
    auto run = start({"", "./game", in.bin, {}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, joined({}));
  }
}

// Starts argv (a game that never ends by itself) and watches its working
// directory until it is `want` or `wait` passes; then stops it. Returns the
// last working directory seen.
std::string watch_working_directory(const std::vector<std::string>& argv, const std::string& cwd,
                                    const Env& env, const std::string& want,
                                    std::chrono::milliseconds wait) {
  // The environment the game gets, and the file it runs (a bare name is
  // looked up in the PATH given, which holds one folder in these tests).
  std::vector<std::string> vars;
  // posix_spawn does no PATH search. A bare name is therefore joined to the PATH override below,
  // which holds one folder in these tests.
  std::string program = argv[0];
  const Env overrides = clean_env(env);
  for (char** e = environ; *e; e++) {
    std::string var = *e;
    bool replaced = false;
    // rfind at position 0 is a prefix test: a variable counts as replaced when it begins with
    // "KEY=".
    for (const auto& o : overrides) replaced |= var.rfind(o.first + "=", 0) == 0;
    if (!replaced) vars.push_back(var);
  }
  for (const auto& [k, v] : overrides) {
    // An override with an empty value removes the variable instead of setting it to an empty
    // string.
    if (!v.empty()) vars.push_back(k + "=" + v);
    if (k == "PATH" && program.find('/') == std::string::npos) program = v + "/" + program;
  }
  std::vector<char*> envp, args;
  // envp points into vars, so vars must stay alive and unchanged until posix_spawn returns.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout goes to /dev/null and stderr is duplicated onto it, so nothing the game prints reaches
  // the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The chdir happens in the child before exec, so a relative program such as ../bin/game is
  // resolved from cwd.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    ADD_FAILURE() << "cannot start " << program;
    return {};
  }
  std::string seen;
  // On Linux, /proc/<pid>/cwd is a symbolic link to the process's current folder, already
  // resolved. That is why expectations go through real_path.
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    char buf[PATH_MAX];
    // readlink writes no terminator, so only the n bytes returned are taken.
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    if (n > 0) seen.assign(buf, size_t(n));
    // The loop ends early once the wanted folder is seen, or once the process has exited; WNOHANG
    // reaps it without blocking.
    if (seen == want || waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The game is killed whether or not it ended by itself, then reaped, so no child outlives the
  // call.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(SelfContained, EntersResourcesOnlyWithoutArguments) {
  // The image loops on frame forever, so the process is still alive while its folder is watched.
  Install in = install(self_contained("process main\n@loop:\n    frame\n    jump @loop\nend\n"));
  mkdir((in.bin + "/resources").c_str(), 0755);
  mkdir((in.elsewhere + "/resources").c_str(), 0755);
  for (const Start& s : ways_to_start(in)) {
    SCOPED_TRACE(s.name);
    const std::string resources = real_path(s.cwd + "/resources");
    // Only bin and elsewhere have resources, so the case that starts from the install folder is
    // skipped.
    if (access(resources.c_str(), F_OK) != 0) continue;  // started from a folder without one
    // Without arguments, the watch allows up to five seconds for the move into resources.
    EXPECT_EQ(watch_working_directory({s.word}, s.cwd, s.env, resources, 5s), resources);
    // With an argument it stays where it was started (watched for a while).
    EXPECT_EQ(watch_working_directory({s.word, "x"}, s.cwd, s.env, resources, 300ms),
              real_path(s.cwd));
  }
}

TEST(SelfContained, PrintsItsErrorTexts) {
  // Every start below must print this text, whatever folder the runtime is left in.
  const std::string expected = error_report(101, "key");
  Bytes pack(5000);
  // The data block gets a repeating byte pattern, so the test shows the runtime still finds its
  // texts behind a non-empty data block.
  for (size_t k = 0; k < pack.size(); k++) pack[k] = uint8_t(k * 7);
  for (bool with_data : {false, true}) {
    Install in = install(self_contained(kKeyZeroProgram, with_data ? pack : Bytes{}));
    mkdir((in.bin + "/resources").c_str(), 0755);
    for (const Start& s : ways_to_start(in)) {
      for (bool with_args : {false, true}) {
        SCOPED_TRACE(s.name + (with_data ? ", with a data block" : "") +
                     (with_args ? ", with an argument" : ""));
        auto run = start(s, with_args ? std::vector<std::string>{"x"} : std::vector<std::string>{});
        // Status 26 comes with the error text, with or without data, arguments and a resources
        // folder.
        EXPECT_EQ(run.status, 26);
        EXPECT_EQ(run.output, expected);
      }
    }
  }
}

// The plain runtime finds its texts however it is started.
TEST(RuntimeFile, FoundWhenStartedThroughPathOrALink) {
  Install in = install(runtime_bytes());
  // The image lives in elsewhere and is named by its absolute path, so only finding the runtime's
  // own file varies between cases.
  const std::string image = save(in.elsewhere, "game.qor", assemble_or_fail(kKeyZeroProgram));
  const std::string expected = error_report(101, "key");
  for (const Start& s : ways_to_start(in)) {
    SCOPED_TRACE(s.name);
    auto run = start(s, {image});
    EXPECT_EQ(run.status, 26);
    EXPECT_EQ(run.output, expected);
  }
}

TEST(SelfContained, DebugFileGoesFromTheStartFolderOnly) {
  Install in = install(self_contained(kKeyZeroProgram));
  mkdir((in.bin + "/resources").c_str(), 0755);
  qortest::write_text(in.bin + "/DEBUGSRC.TXT", "old");
  qortest::write_text(in.bin + "/resources/DEBUGSRC.TXT", "kept");
  auto run = start({"", "./game", in.bin, {}});
  EXPECT_EQ(run.status, 26);
  // The debug file is removed from bin while the copy inside resources stays, although the game
  // started without arguments and entered resources.
  EXPECT_NE(access((in.bin + "/DEBUGSRC.TXT").c_str(), F_OK), 0);
  EXPECT_EQ(access((in.bin + "/resources/DEBUGSRC.TXT").c_str(), F_OK), 0);
}

// ---- Trailers ------------------------------------------------------------------

Bytes with_trailer(Bytes file, uint32_t image_len, uint32_t data_len) {
  // Ten zero bytes make room for the trailer: the image length at size-10, the data length at
  // size-6, then the two marker bytes.
  for (char c : std::string(10, '\0')) file.push_back(uint8_t(c));
  put_u32(file, file.size() - 10, image_len);
  put_u32(file, file.size() - 6, data_len);
  file[file.size() - 2] = 'Q';
  file[file.size() - 1] = 'Z';
  return file;
}

// "QZ" with an image length of 0 is not a self-contained game: the file is a
// plain runtime that wants an image named on its command line.
TEST(SelfContained, ImageLengthZeroIsNotSelfContained) {
  Install in = install(with_trailer(runtime_bytes(), 0, 0));
  save(in.bin, "game.qor", assemble_or_fail(exit_program("ok", 7)));
  save(in.bin, "count.qor", assemble_or_fail(frame_counter_program(3)));
  const Start s = {"", "./game", in.bin, {}};

  auto run = start(s);
  EXPECT_EQ(run.status, 26);
  EXPECT_EQ(run.output.rfind(kBanner, 0), 0u) << run.output;
  // The first line is the banner and the rest must be exactly the needs-an-image text.
  EXPECT_EQ(run.output.substr(run.output.find('\n') + 1), kNeedsImage);

  run = start(s, {"game.qor"});
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.output, "ok\n");

  // With the zero-length trailer the runtime reads its own options again, instead of passing them
  // on as game arguments.
  run = start(s, {"--frames", "2", "count.qor"});  // its options are read again
  EXPECT_EQ(run.status, 26);
  EXPECT_EQ(run.output, "");
}

TEST(SelfContained, DamagedTrailersAreRefused) {
  const Bytes runtime = runtime_bytes();
  const Bytes image = assemble_or_fail(exit_program("ok", 7));
  // The file holds the runtime and the image but no data block, so each trailer below lies about
  // these real lengths.
  Bytes with_image = runtime;
  with_image.insert(with_image.end(), image.begin(), image.end());
  const uint32_t n = uint32_t(image.size());
  struct Case {
    std::string name;
    uint32_t image_len, data_len;
  };
  // With image length n the image starts exactly after the runtime. n+1000 moves its start 1000
  // bytes back into the runtime, and n-100 moves it 100 bytes into the image. The last case's
  // lengths add up to n but leave a one-byte image.
  const Case cases[] = {
      {"image longer than the file", 0xFFFFFFFF, 0},
      {"data longer than the file", n, 0xFFFFFFFF},
      {"both lengths huge", 0x80000000, 0x80000000},
      {"image starting inside the runtime", n + 1000, 0},
      {"image starting just after the runtime's block", n + 4, 0},
      {"image starting inside the image", n - 100, 0},
      {"image shorter than a header", 30, 0},
      {"image of three bytes", 3, 0},
      {"image of one byte", 1, 0},
      {"data block swallowing the image", 1, n - 1},
  };
  std::string dir = make_temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string game = save_executable(dir, "game", with_trailer(with_image, c.image_len, c.data_len));
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"x"}}) {
      std::vector<std::string> argv = {game};
      argv.insert(argv.end(), args.begin(), args.end());
      auto run = run_file(argv, dir);
      // Each damaged trailer, with or without an argument, must give status 26 and a loader
      // message rather than a run.
      EXPECT_EQ(run.status, 26);
      EXPECT_TRUE(is_loader_message(run.output)) << run.output;
    }
  }
}

TEST(SelfContained, RefusedAndUnknownFormats) {
  Bytes image = assemble_or_fail(exit_program("ok", 7));
  std::string dir = make_temp_dir();
  for (auto [format, output] : {std::pair<uint8_t, std::string>{0x73, ""}, {0x21, kUnknownFormat}}) {
    SCOPED_TRACE(int(format));
    Bytes bad = image;
    // Byte 2 of the image is overwritten. One value is refused with no output, the other is
    // reported as an unknown format, both with status 26.
    bad[2] = format;
    std::string game = save_executable(dir, "game", qorasm::make_self_contained(runtime_bytes(), bad, {}));
    auto run = run_file({game}, dir);
    EXPECT_EQ(run.status, 26);
    EXPECT_EQ(run.output, output);
  }
}

}  // namespace
}  // namespace loadtest
