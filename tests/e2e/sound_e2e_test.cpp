// Sound effects and songs through the real runtime, heard for real: SDL's
// "disk" audio driver writes the mixed stream (44100 Hz, 16-bit, stereo) to a
// file, and each test measures what came out. Sounds are made by sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

constexpr double kRate = 44100;

// A game in assembly: `$name` pushes a global's value, anything else is pushed
// as written.
struct Game {
  std::string body;
  int labels = 0;

  void line(const std::string& l) { body += "    " + l + "\n"; }
  void push(const std::string& a) { line(a[0] == '$' ? "push_global " + a.substr(1) : "push " + a); }
  // var = builtin(args) (var empty: the result is dropped).
  Game& call(const std::string& var, const std::string& builtin, const std::vector<std::string>& args = {}) {
    if (!var.empty()) line("push " + var);
    for (const std::string& a : args) push(a);
    line((var.empty() ? "call_builtin_drop " : "call_builtin ") + builtin);
    if (!var.empty()) line("store_pop");
    return *this;
  }
  // Runs `f` n times (counting in the global k).
  template <class F>
  Game& repeat(int n, F f) {
    std::string l = std::to_string(labels++);
    line("push k\n    push 0\n    store_pop");
    body += "@r" + l + ":\n";
    f(*this);
    line("push k\n    push_global k\n    push 1\n    add\n    store_pop");
    line("push_global k\n    push " + std::to_string(n) + "\n    lt\n    jump_false @e" + l);
    line("jump @r" + l);
    body += "@e" + l + ":\n";
    return *this;
  }
  // Waits, a frame at a time, while the channel in `var` plays.
  Game& wait_while_playing(const std::string& var) {
    std::string n = std::to_string(labels++);
    body += "@w" + n + ":\n";
    line("frame");
    line("push_global " + var);
    line("call_builtin is_playing_sound");
    line("jump_false @d" + n);
    line("jump @w" + n);
    body += "@d" + n + ":\n";
    return *this;
  }
  // Plays the sound in `sound` on a channel kept in `channel` and waits for its end.
  Game& play_to_end(const std::string& sound, const std::string& volume, const std::string& channel) {
    call(channel, "sound", {"$" + sound, volume, "256"});
    return wait_while_playing(channel);
  }
  // r = r * 2 + (var == value): a bit of the exit status.
  Game& check(const std::string& var, int value) {
    line("push r");
    line("push_global r");
    line("push 2");
    line("mul");
    line("push_global " + var);
    line("push " + std::to_string(value));
    line("eq");
    line("add");
    line("store_pop");
    return *this;
  }
  std::string source() const {
    return ".global a, b, c, d, k, r, t\nprocess main\n" + body +
           "    push \"end\"\n    push_global r\n    call_builtin exit\nend\n";
  }
};

struct Heard {
  qortest::CommandRun run;
  std::vector<int16_t> left;  // the left channel of the mixed stream
};

// Runs the game with a window driver that needs no display and the disk
// audio driver, in real time (the stream is written at the device's pace).
Heard play(const std::string& dir, const Game& g, const std::vector<std::string>& options = {}) {
  qortest::write_file(dir + "/game.qor", qortest::assemble_or_fail(g.source()));
  std::string out = dir + "/mixed.raw";
  std::vector<std::string> argv = {QORLUNE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  Heard h;
  h.run = qortest::run_command(argv, dir,
                               {{"QORLUNE_HEADLESS", ""},
                                {"QORLUNE_FIXED_CLOCK", ""},
                                {"SDL_VIDEODRIVER", "dummy"},
                                {"SDL_AUDIODRIVER", "disk"},
                                {"SDL_DISKAUDIOFILE", out},
                                {"SDL_DISKAUDIODELAY", ""}},
                               60);
  std::vector<uint8_t> raw = qortest::read_file(out);
  for (size_t i = 0; i + 3 < raw.size(); i += 4) h.left.push_back(int16_t(raw[i] | raw[i + 1] << 8));
  return h;
}

// sox writes the sounds: a missing sox fails the test that needs it.
void sox(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sox"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = qortest::run_command(argv);
  ASSERT_EQ(r.status, 0) << "sox (scripts/install-deps.sh installs it) could not run: " << r.output;
}

// A sine tone of `hz` for `seconds` at `rate` Hz, `bits` bits, `channels` channels.
void tone(const std::string& path, double hz, double seconds, int rate = 44100, int bits = 16,
          int channels = 1, double level = 0.5) {
  sox({"-n", "-r", std::to_string(rate), "-b", std::to_string(bits), "-c", std::to_string(channels),
       path, "synth", std::to_string(seconds), "sine", std::to_string(hz), "vol", std::to_string(level)});
}

void silence(const std::string& path, double seconds) {
  sox({"-n", "-r", "44100", "-b", "16", "-c", "1", path, "trim", "0", std::to_string(seconds)});
}

// Stretches of sound separated by at least `gap` silent samples.
struct Burst {
  size_t first = 0, last = 0;
  double seconds() const { return double(last - first + 1) / kRate; }
};
std::vector<Burst> bursts(const std::vector<int16_t>& s, int threshold = 300, size_t gap = 2205) {
  std::vector<Burst> out;
  for (size_t i = 0; i < s.size(); i++) {
    if (std::abs(s[i]) < threshold) continue;
    if (out.empty() || i - out.back().last > gap)
      out.push_back({i, i});
    else
      out.back().last = i;
  }
  return out;
}

// Frequency from the zero crossings inside a burst.
double frequency(const std::vector<int16_t>& s, const Burst& b) {
  int crossings = 0;
  for (size_t i = b.first + 1; i <= b.last; i++) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings / 2.0 / b.seconds();
}

int peak(const std::vector<int16_t>& s, const Burst& b) {
  int p = 0;
  for (size_t i = b.first; i <= b.last; i++) p = std::max(p, std::abs(int(s[i])));
  return p;
}

// Strength of `hz` in a burst (Goertzel), relative to the burst's length.
double strength(const std::vector<int16_t>& s, const Burst& b, double hz) {
  double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (size_t i = b.first; i <= b.last; i++) {
    double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / double(b.last - b.first + 1);
}

// ---- The frequency effect ----------------------------------------------------

struct SpeedCase {
  std::string name;
  int frequency;
  double speed;  // times the sound's own speed
};

class SoundSpeed : public testing::TestWithParam<SpeedCase> {};

// frequency 256 is the sound's own speed; 512 twice as fast, so half as long
// and an octave higher; above 1024 the effect plays at 1024.
TEST_P(SoundSpeed, LengthAndPitchFollowTheFrequency) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/tone.wav", 441, 0.4);
  Game g;
  g.call("a", "load_pcm/wav", {"\"tone.wav\"", "0"});
  g.call("c", "sound", {"$a", "256", std::to_string(GetParam().frequency)});
  g.wait_while_playing("c");
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 0) << h.run.output;
  auto b = bursts(h.left);
  ASSERT_EQ(b.size(), 1u) << h.run.output;
  double speed = GetParam().speed;
  EXPECT_NEAR(b[0].seconds(), 0.4 / speed, 0.4 / speed * 0.04);
  EXPECT_NEAR(frequency(h.left, b[0]), 441 * speed, 441 * speed * 0.04);
}

INSTANTIATE_TEST_SUITE_P(SoundE2E, SoundSpeed,
                         testing::Values(SpeedCase{"own_speed", 256, 1}, SpeedCase{"octave_up", 512, 2},
                                         SpeedCase{"octave_down", 128, 0.5},
                                         SpeedCase{"above_1024", 2000, 4}),
                         [](const testing::TestParamInfo<SpeedCase>& p) { return p.param.name; });

// A looping sound keeps playing until it is stopped, and is silent after.
// The game tells time by a sound of silence of known length.
TEST(SoundE2E, LoopKeepsPlayingAndAStoppedChannelIsSilent) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/beep.wav", 441, 0.1);
  silence(dir.path() + "/second.wav", 1.0);
  silence(dir.path() + "/half.wav", 0.5);
  Game g;
  g.call("a", "load_pcm/wav", {"\"beep.wav\"", "1"});
  g.call("b", "load_pcm/wav", {"\"second.wav\"", "0"});
  g.call("d", "load_pcm/wav", {"\"half.wav\"", "0"});
  g.call("c", "sound", {"$a", "256", "256"});
  g.call("t", "sound", {"$b", "256", "256"});
  g.wait_while_playing("t");
  g.call("", "stop_sound", {"$c"});
  g.call("t", "is_playing_sound", {"$c"}).check("t", 0);
  g.call("t", "sound", {"$d", "256", "256"});
  g.wait_while_playing("t");
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 1) << h.run.output;
  // Each time the sound ends, the rest of that pass of the mixer (less than
  // 4096 frames) is silent before it starts again.
  auto b = bursts(h.left, 300, 4200);
  ASSERT_EQ(b.size(), 1u);
  // About the second it was left to play: ten times the sound's length.
  EXPECT_GT(b[0].seconds(), 0.9);
  EXPECT_LT(b[0].seconds(), 1.2);
  // Half a second of silence was measured by the game after the stop.
  EXPECT_GT(double(h.left.size() - b[0].last) / kRate, 0.45);
}

// A sound shorter than one pass of the mixer wraps inside that pass: it
// still ends where its data ends, once, and its channel stops.
TEST(SoundE2E, ShortSoundEndsOnceEvenWhenItWrapsInsideAPass) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/blip.wav", 441, 0.01);
  silence(dir.path() + "/half.wav", 0.5);
  Game g;
  g.call("a", "load_pcm/wav", {"\"blip.wav\"", "0"});
  g.call("d", "load_pcm/wav", {"\"half.wav\"", "0"});
  g.play_to_end("a", "256", "c").play_to_end("d", "256", "t");
  g.call("t", "is_playing_sound", {"$c"}).check("t", 0);
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 1) << h.run.output;
  auto b = bursts(h.left);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_LT(b[0].seconds(), 0.012);
}

TEST(SoundE2E, TwoSoundsMix) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/low.wav", 441, 0.3, 44100, 16, 1, 0.3);
  tone(dir.path() + "/high.wav", 1102.5, 0.3, 44100, 16, 1, 0.3);
  Game g;
  g.call("a", "load_pcm/wav", {"\"low.wav\"", "0"});
  g.call("b", "load_pcm/wav", {"\"high.wav\"", "0"});
  g.call("c", "sound", {"$a", "256", "256"});
  g.call("d", "sound", {"$b", "256", "256"});
  g.call("t", "is_playing_sound", {"-1"}).check("t", 2);
  g.wait_while_playing("c");
  g.wait_while_playing("d");
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 1) << h.run.output;
  auto b = bursts(h.left);
  ASSERT_EQ(b.size(), 1u);
  double low = strength(h.left, b[0], 441), high = strength(h.left, b[0], 1102.5),
         none = strength(h.left, b[0], 700);
  EXPECT_GT(low, 10 * none);
  EXPECT_GT(high, 10 * none);
  EXPECT_NEAR(low / high, 1.0, 0.2);
}

// Mixer volume is the game's volume / 2, at most 128: 256 and 600 play at
// full level, 128 at half.
TEST(SoundE2E, VolumeScalesTheAmplitude) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/tone.wav", 441, 0.2);
  silence(dir.path() + "/gap.wav", 0.2);
  Game g;
  g.call("a", "load_pcm/wav", {"\"tone.wav\"", "0"});
  g.call("b", "load_pcm/wav", {"\"gap.wav\"", "0"});
  for (const char* volume : {"256", "128", "600"}) g.play_to_end("a", volume, "c").play_to_end("b", "256", "t");
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 0) << h.run.output;
  auto b = bursts(h.left);
  ASSERT_EQ(b.size(), 3u);
  double full = peak(h.left, b[0]);
  EXPECT_NEAR(full, 16384, 16384 * 0.03);
  EXPECT_NEAR(peak(h.left, b[1]) / full, 0.5, 0.02);
  EXPECT_NEAR(peak(h.left, b[2]) / full, 1.0, 0.02);
}

// ---- Files of several kinds --------------------------------------------------

struct FileCase {
  std::string name;
  std::vector<std::string> sox_format;  // -r RATE -b BITS -c CHANNELS [-e ...]
  std::string file;
};

class SoundFiles : public testing::TestWithParam<FileCase> {};

// Each file plays its 0.3 s tone at its own pitch.
TEST_P(SoundFiles, PlayAtTheirOwnLengthAndPitch) {
  qortest::ScratchDir dir;
  std::vector<std::string> args = {"-n"};
  args.insert(args.end(), GetParam().sox_format.begin(), GetParam().sox_format.end());
  args.insert(args.end(), {dir.path() + "/" + GetParam().file, "synth", "0.3", "sine", "441", "vol", "0.5"});
  sox(args);
  Game g;
  g.call("a", "load_pcm/wav", {"\"" + GetParam().file + "\"", "0"});
  g.play_to_end("a", "256", "c");
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 0) << h.run.output;
  auto b = bursts(h.left);
  ASSERT_EQ(b.size(), 1u) << h.run.output;
  EXPECT_NEAR(b[0].seconds(), 0.3, 0.3 * 0.04);
  EXPECT_NEAR(frequency(h.left, b[0]), 441, 441 * 0.04);
}

INSTANTIATE_TEST_SUITE_P(
    SoundE2E, SoundFiles,
    testing::Values(FileCase{"u8_11025", {"-r", "11025", "-b", "8", "-c", "1"}, "a.wav"},
                    FileCase{"s16_22050", {"-r", "22050", "-b", "16", "-c", "1"}, "b.wav"},
                    FileCase{"s16_48000_stereo", {"-r", "48000", "-b", "16", "-c", "2"}, "c.wav"},
                    FileCase{"s24_32000", {"-r", "32000", "-b", "24", "-c", "1"}, "d.wav"},
                    FileCase{"s32_44100", {"-r", "44100", "-b", "32", "-c", "1"}, "e.wav"},
                    FileCase{"float_44100", {"-r", "44100", "-b", "32", "-e", "floating-point", "-c", "1"}, "f.wav"}),
    [](const testing::TestParamInfo<FileCase>& p) { return p.param.name; });

// Raw 8-bit PCM is wrapped as 11025 Hz mono: 1000 bytes last 1000/11025 s.
TEST(SoundE2E, RawBytesPlayAsEightBitMonoAt11025) {
  qortest::ScratchDir dir;
  std::vector<uint8_t> raw(1000);
  // A square wave of 25-sample periods: 441 Hz at 11025 Hz. It does not
  // start with "RIFF", and the second file starts with RIFF but lacks WAVE.
  for (size_t i = 0; i < raw.size(); i++) raw[i] = i % 25 < 12 ? 200 : 56;
  qortest::write_file(dir.path() + "/square.raw", raw);
  std::vector<uint8_t> riff = raw;
  riff[0] = 'R', riff[1] = 'I', riff[2] = 'F', riff[3] = 'F';
  qortest::write_file(dir.path() + "/riff.raw", riff);
  silence(dir.path() + "/gap.wav", 0.2);
  Game g;
  g.call("b", "load_pcm/wav", {"\"gap.wav\"", "0"});
  for (const char* f : {"\"square.raw\"", "\"riff.raw\""}) {
    g.call("a", "load_pcm/wav", {f, "0"});
    g.play_to_end("a", "256", "c").play_to_end("b", "256", "t");
  }
  Heard h = play(dir.path(), g);
  ASSERT_EQ(h.run.status, 0) << h.run.output;
  auto b = bursts(h.left);
  ASSERT_EQ(b.size(), 2u);
  for (const Burst& x : b) {
    EXPECT_NEAR(x.seconds(), 1000 / 11025.0, 0.003);
    EXPECT_NEAR(frequency(h.left, x), 441, 441 * 0.05);
  }
}

// ---- Tables, channels and ends -------------------------------------------------

// Each case leaves one bit per check in the exit status, all of them 1 when
// the rules hold.
struct RuleCase {
  std::string name;
  void (*game)(Game&);
  int status;
};

void full_table(Game& g) {
  g.repeat(128, [](Game& h) { h.call("b", "load_pcm/wav", {"\"tone.wav\"", "0"}); });
  g.check("b", 127);
  g.call("b", "load_pcm/wav", {"\"tone.wav\"", "0"}).check("b", -1);
}

// 64 channels: the 65th sound finds none; stop_sound(-1) stops them all.
void all_channels(Game& g) {
  g.call("a", "load_pcm/wav", {"\"tone.wav\"", "1"});
  g.repeat(64, [](Game& h) { h.call("c", "sound", {"$a", "256", "256"}); });
  g.check("c", 63);
  g.call("c", "sound", {"$a", "256", "256"}).check("c", -1);
  g.call("t", "is_playing_sound", {"-1"}).check("t", 64);
  g.call("", "stop_sound", {"-1"});
  g.call("t", "is_playing_sound", {"-1"}).check("t", 0);
}

// A negative channel other than -1 is no channel: it answers 0 and stops nothing.
void negative_channels(Game& g) {
  g.call("a", "load_pcm/wav", {"\"tone.wav\"", "1"});
  g.call("c", "sound", {"$a", "256", "256"});
  g.call("t", "is_playing_sound", {"-5"}).check("t", 0);
  g.call("t", "stop_sound", {"-5"}).check("t", 0);
  g.call("t", "is_playing_sound", {"$c"}).check("t", 1);
  g.call("t", "is_playing_sound", {"64"}).check("t", 0);
  g.call("t", "change_sound", {"-5", "100", "100"}).check("t", -5);
  g.call("t", "change_channel", {"-5", "100", "100"}).check("t", -5);
  g.call("t", "is_playing_sound", {"-2147483648"}).check("t", 0);
}

// Unloading a playing sound stops its channel and frees its slot.
void unload_playing(Game& g) {
  g.call("a", "load_pcm/wav", {"\"tone.wav\"", "1"});
  g.call("c", "sound", {"$a", "256", "256"});
  g.call("", "unload_pcm/wav", {"$a"});
  g.call("t", "is_playing_sound", {"$c"}).check("t", 0);
  g.call("t", "sound", {"$a", "256", "256"}).check("t", -1);
  g.call("t", "sound", {"200", "256", "256"}).check("t", -1);
  g.call("t", "sound", {"-1", "256", "256"}).check("t", -1);
  g.call("b", "load_pcm/wav", {"\"tone.wav\"", "0"}).check("b", 0);
}

// There is no CD drive: the answers stay, nothing plays.
void cd_audio(Game& g) {
  g.call("t", "play_cd", {"3", "0"}).check("t", 3);
  g.call("t", "is_playing_cd").check("t", 0);
  g.call("t", "play_cd", {"-1", "0"}).check("t", -1);
  g.call("t", "stop_cd").check("t", 0);
}

// set_volume folds the set-up volumes into 0..15.
void set_up_volumes(Game& g) {
  g.line("push setup+5\n    push 20\n    store_pop\n    push setup+6\n    push -3\n    store_pop");
  g.call("t", "set_volume").check("t", 0);
  g.line("push t\n    push_global setup+5\n    store_pop");
  g.check("t", 15);
  g.line("push t\n    push_global setup+6\n    store_pop");
  g.check("t", 0);
}

class SoundRules : public testing::TestWithParam<RuleCase> {};

TEST_P(SoundRules, Hold) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/tone.wav", 441, 0.5, 11025, 8);
  Game g;
  GetParam().game(g);
  Heard h = play(dir.path(), g);
  EXPECT_EQ(h.run.status, GetParam().status) << h.run.output;
}

INSTANTIATE_TEST_SUITE_P(SoundE2E, SoundRules,
                         testing::Values(RuleCase{"full_table", full_table, 3},
                                         RuleCase{"all_channels", all_channels, 15},
                                         RuleCase{"negative_channels", negative_channels, 127},
                                         RuleCase{"unload_playing", unload_playing, 31},
                                         RuleCase{"cd_audio", cd_audio, 15},
                                         RuleCase{"set_up_volumes", set_up_volumes, 7}),
                         [](const testing::TestParamInfo<RuleCase>& p) { return p.param.name; });

// Without a window (--headless) or with --mute the runtime is a machine
// without an audio device: nothing loads, nothing plays, nothing is said.
TEST(SoundE2E, HeadlessAndMuteHaveNoAudioDevice) {
  for (bool headless : {true, false}) {
    qortest::ScratchDir dir;
    tone(dir.path() + "/tone.wav", 441, 0.2);
    Game g;
    g.call("a", "load_pcm/wav", {"\"tone.wav\"", "0"}).check("a", -1);
    g.call("c", "sound", {"0", "256", "256"}).check("c", -1);
    g.call("t", "is_playing_sound", {"-1"}).check("t", 0);
    g.call("b", "load_song", {"\"tone.wav\"", "0"}).check("b", -1);
    qortest::write_file(dir.path() + "/game.qor", qortest::assemble_or_fail(g.source()));
    std::vector<std::pair<std::string, std::string>> env = {
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir.path() + "/mixed.raw"}};
    if (!headless) env.insert(env.end(), {{"QORLUNE_HEADLESS", ""}, {"SDL_VIDEODRIVER", "dummy"}});
    auto run = qortest::run_command({QORLUNE_BIN, headless ? "--headless" : "--mute", "game.qor"},
                                    dir.path(), env);
    EXPECT_EQ(run.status, 15) << run.output;
    EXPECT_EQ(run.output.find("FLAC"), std::string::npos) << run.output;
    EXPECT_TRUE(qortest::read_file(dir.path() + "/mixed.raw").empty());
  }
}

// ---- Songs ---------------------------------------------------------------------

TEST(SoundE2E, SongSlotsSwitchingAndUnloading) {
  qortest::ScratchDir dir;
  tone(dir.path() + "/tune.ogg", 441, 0.5);
  std::vector<uint8_t> noise(4000);
  uint32_t x = 12345;
  for (uint8_t& v : noise) v = uint8_t((x = x * 1103515245 + 12345) >> 16);
  qortest::write_file(dir.path() + "/noise.bin", noise);
  Game g;
  g.call("a", "load_song", {"\"tune.ogg\"", "1"}).check("a", 0);
  g.call("b", "load_song", {"\"tune.ogg\"", "1"}).check("b", 1);
  g.call("t", "load_song", {"\"noise.bin\"", "0"}).check("t", -1);
  g.call("", "song", {"5"});
  g.call("", "song", {"200"});
  g.call("t", "is_playing_song").check("t", 0);
  g.call("", "song", {"$a"});
  g.call("t", "is_playing_song").check("t", 1);
  g.call("", "song", {"$b"});
  g.call("t", "is_playing_song").check("t", 1);
  g.call("", "unload_song", {"$b"});
  g.call("t", "is_playing_song").check("t", 0);
  g.call("t", "load_song", {"\"tune.ogg\"", "0"}).check("t", 1);
  Heard h = play(dir.path(), g);
  EXPECT_EQ(h.run.status, 255) << h.run.output;
  EXPECT_NE(h.run.output.find("Playing song 0\n"), std::string::npos);
  EXPECT_NE(h.run.output.find("Playing song 1\n"), std::string::npos);
  EXPECT_EQ(h.run.output.find("Playing song 5"), std::string::npos);
}

// A song played once ends by itself and is heard while it plays; where the
// decoder tells positions, the position advances.
struct SongCase {
  std::string name;
  std::string file;
  void (*make)(const std::string& path);
  bool positions;
};

// One track: a piano note (middle C) held for 960 ticks at 480 per beat and
// 120 beats a minute, one second.
void midi_note(const std::string& path) {
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                            'M', 'T', 'r', 'k', 0, 0, 0, 0};
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00,              // piano
                                0x00, 0x90, 60, 110,           // note on
                                0x87, 0x40, 0x80, 60, 64,      // 960 ticks later, off
                                0x00, 0xFF, 0x2F, 0x00};       // end of track
  f[21] = uint8_t(track.size());
  f.insert(f.end(), track.begin(), track.end());
  qortest::write_file(path, f);
}
void ogg_tone(const std::string& path) { tone(path, 441, 1.0); }

class Songs : public testing::TestWithParam<SongCase> {};

TEST_P(Songs, PlayOnceAndAreHeard) {
  qortest::ScratchDir dir;
  GetParam().make(dir.path() + "/" + GetParam().file);
  Game g;
  g.call("a", "load_song", {"\"" + GetParam().file + "\"", "0"}).check("a", 0);
  g.call("", "song", {"$a"});
  g.body += "@song:\n";
  g.line("frame");
  g.call("d", "get_song_pos");
  g.line("push b\n    push_global b\n    push_global d\n    push 0\n    gt\n    or\n    store_pop");
  g.line("call_builtin is_playing_song\n    jump_false @over\n    jump @song");
  g.body += "@over:\n";
  g.check("b", GetParam().positions ? 1 : 0);
  Heard h = play(dir.path(), g);
  EXPECT_EQ(h.run.status, 3) << h.run.output;
  auto b = bursts(h.left, 100, 22050);
  ASSERT_FALSE(b.empty()) << h.run.output;
  EXPECT_GT(b[0].seconds(), 0.5);
}

INSTANTIATE_TEST_SUITE_P(SoundE2E, Songs,
                         testing::Values(SongCase{"ogg", "tune.ogg", ogg_tone, true},
                                         SongCase{"midi", "tune.mid", midi_note, false}),
                         [](const testing::TestParamInfo<SongCase>& p) { return p.param.name; });

}  // namespace
