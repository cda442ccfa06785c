// Host options: one table drives the command line, the environment and --help.
#include "core/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/messages.h"
#include "core/whole_file.h"

namespace qor {

// The one set of host settings that every apply function in kOptions writes into; options_reset
// puts it back to its defaults.
HostOptions host_options;

namespace {

// One row per option. A null value marks a flag, and that decides two things: how the command line
// takes the option's value, and whether a configuration line must spell out on or off.
struct OptionDef {
  const char* name;
  const char* value;  // name of the value, or nullptr for a flag
  const char* help;
  // Applies the option; returns why the value is not acceptable, or "".
  std::string (*apply)(const char* value);
};

// A whole number in [lo, hi] written in decimal digits alone: no sign, no
// spaces, and nothing that does not fit (which would otherwise saturate).
std::string parse_number(std::string_view v, int64_t lo, int64_t hi, int64_t* out) {
  // The range text is built first, so every refusal names the bounds it accepts, e.g. "a whole
  // number from 1 to 16" for --scale.
  const std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // from_chars alone would accept a leading minus, so this digit check is what refuses "", "+5",
  // "-1" and " 7".
  bool digits = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || end != v.data() + v.size()) return "expected " + range;
  // A digit string too long for int64_t makes from_chars report result_out_of_range, and it gets
  // the same "too large" message as "17" does for --scale.
  if (ec == std::errc::result_out_of_range || n > hi) return "too large: expected " + range;
  // For example, "0" for --scale, whose lowest value is 1.
  if (n < lo) return "expected " + range;
  *out = n;
  return "";
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to uint8_t keeps bytes above 127 from reaching tolower as negative ints.
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}

bool is_off_word(std::string_view v) {
  for (const char* off : {"0", "no", "false", "off"})
    if (equal_ignoring_case(v, off)) return true;
  return false;
}

// A null value is a flag given alone (--mute) and means on. An empty value is off, and so is any
// off word in any case. For example, QORLUNE_MUTE=No is off, while --mute=yes and --mute=maybe are
// on.
bool flag_value(const char* v) { return v == nullptr || (*v && !is_off_word(v)); }

std::string set_flag(bool* flag, const char* v) {
  *flag = flag_value(v);
  return "";
}

std::string set_name(std::string* name, const char* v) {
  // Refuses an empty value such as --title= and leaves the previous name in place.
  if (!*v) return "expected a name, not nothing";
  *name = v;
  return "";
}

// The order of this table is the order of the --help listing and the order in which environment
// variables are applied.
const OptionDef kOptions[] = {
    {"help", nullptr, "show this help and exit",
     [](const char* v) { return set_flag(&host_options.help, v); }},
    {"version", nullptr, "show the version and exit",
     [](const char* v) { return set_flag(&host_options.version, v); }},
    {"frames", "N", "end the run after N frames (0: run until the game ends)",
     [](const char* v) { return parse_number(v, 0, INT64_MAX, &host_options.frames); }},
    {"text-key", "KEY", "four-character key of enciphered message texts",
     [](const char* v) -> std::string {
       // This writes text_key, not a host_options field, so options_reset leaves it as it is.
       if (std::strlen(v) != 4) return "expected four characters";
       text_key = v;
       return "";
     }},
    {"dispatch", "decoded|goto|switch", "interpreter dispatch loop (for testing the runtime)",
     [](const char* v) -> std::string {
       // Only these three words are accepted, matched case-sensitively.
       if (std::strcmp(v, "decoded") != 0 && std::strcmp(v, "goto") != 0 && std::strcmp(v, "switch") != 0)
         return "expected decoded, goto or switch";
       host_options.dispatch = v;
       return "";
     }},
    {"no-splash", nullptr, "skip the 5-second start-up picture",
     [](const char* v) { return set_flag(&host_options.no_splash, v); }},
    {"headless", nullptr, "no window and no audio device (pictures can still be dumped)",
     [](const char* v) { return set_flag(&host_options.headless, v); }},
    {"mute", nullptr, "no sound: the game runs as on a machine without an audio device",
     [](const char* v) { return set_flag(&host_options.mute, v); }},
    {"fixed-clock", nullptr, "each frame advances the clock by one frame interval, never waiting",
     [](const char* v) { return set_flag(&host_options.fixed_clock, v); }},
    {"scale", "N", "window size as N times the game's resolution (default: largest that fits)",
     [](const char* v) {
       int64_t n = 0;
       std::string why = parse_number(v, 1, 16, &n);
       // The scale is assigned only on success, so a refused value keeps the earlier setting.
       if (why.empty()) host_options.scale = static_cast<int32_t>(n);
       return why;
     }},
    {"aspect", nullptr, "show 320x200 games at 4:3, as on the monitors of their day",
     [](const char* v) { return set_flag(&host_options.aspect, v); }},
    {"dump-frame", "N=FILE.png", "write the picture presented at frame N as PNG (repeatable)",
     [](const char* v) -> std::string {
       const char* eq = std::strchr(v, '=');
       // The value splits at its first '=', so the file name may itself hold '='. For example,
       // "12=out.png" gives frame 12 and the file "out.png".
       if (!eq || !eq[1]) return "expected N=FILE.png";
       // Frames count from 1: a dump asked for frame 0 would never be written.
       int64_t n = 0;
       // The lower bound of 1 refuses "0=a.png" here instead of leaving a dump that would never be
       // written.
       std::string why = parse_number(std::string_view(v, size_t(eq - v)), 1, INT64_MAX, &n);
       if (!why.empty()) return "the frame number: " + why;
       // Each value is appended, so entries from the bundled text, the player's file, the
       // environment and the command line all add up instead of replacing one another.
       host_options.dump_frame.emplace_back(n, eq + 1);
       return "";
     }},
    {"dump-frames", "DIR", "write every presented picture as DIR/frameNNNNNN.png",
     [](const char* v) { return set_name(&host_options.dump_frames, v); }},
    {"input", "FILE", "replay key, text, mouse and gamepad events from FILE at given frames",
     [](const char* v) { return set_name(&host_options.input, v); }},
    {"fullscreen", nullptr, "start in full screen (Alt+Enter still switches)",
     [](const char* v) { return set_flag(&host_options.fullscreen, v); }},
    {"window", nullptr, "start in a window, whatever a configuration file or variable says",
     [](const char* v) -> std::string {
       // Only an on value clears fullscreen; --window=0 leaves it untouched. Sources are applied
       // in order, so the last one to speak decides.
       if (flag_value(v)) host_options.fullscreen = false;
       return "";
     }},
    {"title", "TEXT", "window caption, to tell several games apart (default: Qorlune)",
     [](const char* v) { return set_name(&host_options.title, v); }},
    {"config", "FILE", "read options from FILE instead of the player's configuration file",
     [](const char* v) { return set_name(&host_options.config, v); }},
};

// Options that make no sense as a standing setting in a file.
bool allowed_in_file(const OptionDef& o) {
  // The environment loop still applies these three names; only configuration lines are refused.
  return std::strcmp(o.name, "help") != 0 && std::strcmp(o.name, "version") != 0 &&
         std::strcmp(o.name, "config") != 0;
}

std::string env_name(const char* option) {
  std::string n = "QORLUNE_";
  // For example, "dump-frame" becomes QORLUNE_DUMP_FRAME.
  for (const char* c = option; *c; c++) n += *c == '-' ? '_' : char(std::toupper(uint8_t(*c)));
  return n;
}

const OptionDef* find_option(std::string_view name) {
  // An exact, case-sensitive match on the long name.
  for (const OptionDef& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

void print_usage() {
  std::fprintf(stderr,
               "Usage: qorlune [options] GAME.qor [up to ten game arguments]\n"
               "Try 'qorlune --help' for the options.\n");
}

// Everything that stops the run before it starts goes to standard error,
// with the usage, and ends with kUsageStatus.
int refuse(const std::string& where, const std::string& why) {
  // Flushing stdout first keeps earlier output ahead of the error when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "qorlune: %s: %s\n", where.c_str(), why.c_str());
  print_usage();
  return -1;
}

// Lets the boolean helpers report and return false in one expression.
bool refused(const std::string& where, const std::string& why) {
  refuse(where, why);
  return false;
}

bool apply(const OptionDef& o, const char* value, const std::string& source) {
  std::string why = o.apply(value);
  if (why.empty()) return true;
  // A flag given alone has a null value and shows as "" in the message.
  return refused(source, "bad value \"" + std::string(value ? value : "") + "\": " + why);
}

// One option as the command line gave it, applied after the files and the
// environment.
struct Given {
  const OptionDef* def;
  const char* value;  // nullptr: a flag given alone
  std::string source;
};

std::string trim(std::string_view s) {
  // Trimming carriage returns as well lets files with CRLF line ends parse. A line that is all
  // blanks yields "".
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// `key = value` lines; '#' starts a comment line. `name` says where the text
// came from in messages.
bool apply_config_text(const std::string& text, const std::string& name) {
  size_t at = 0;
  for (int line_no = 1; at < text.size(); line_no++) {
    size_t nl = text.find('\n', at);
    // When there is no newline, nl is npos and the substring runs to the end of the text, which
    // covers a last line without a newline.
    std::string line = trim(std::string_view(text).substr(at, nl == std::string::npos ? nl : nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
    // A line is a comment only when '#' is its first non-blank character; a '#' after a value
    // stays part of the value.
    if (line.empty() || line[0] == '#') continue;
    std::string where = name + ":" + std::to_string(line_no);
    // The line splits at the first '=', so "title = a=b" gives the value "a=b".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return refused(where, "expected name = value, not \"" + line + "\"");
    std::string key = trim(std::string_view(line).substr(0, eq));
    std::string value = trim(std::string_view(line).substr(eq + 1));
    const OptionDef* o = find_option(key);
    if (!o) return refused(where, "unknown option \"" + key + "\"");
    if (!allowed_in_file(*o)) return refused(where, "\"" + key + "\" belongs on the command line");
    // In a file a flag says plainly whether it is on.
    if (!o->value && !is_off_word(value)) {
      bool on = false;
      for (const char* w : {"1", "yes", "true", "on"}) on = on || equal_ignoring_case(value, w);
      if (!on) return refused(where, "bad value \"" + value + "\" for " + key + ": expected 1 or 0");
    }
    // value.c_str() is never null here, so a flag receives its word instead of counting as given
    // alone.
    if (!apply(*o, value.c_str(), where)) return false;
  }
  return true;
}

// The player's file: a missing file at the usual place is no mistake, a
// missing file the player named is.
bool apply_config_file(const std::string& path, bool named) {
  std::string text;
  // A limit of 1 << 20 bytes is passed to the reader.
  std::string why = read_whole_file(path, size_t(1) << 20, &text);
  if (!why.empty()) {
    // Nothing there (or a folder on the way that cannot be entered).
    std::error_code ec;
    // Only the unnamed default path may be absent. A file that exists but cannot be read is still
    // refused, and an error from exists counts as absent.
    if (!named && !std::filesystem::exists(path, ec)) return true;
    return refused(path, why);
  }
  return apply_config_text(text, path);
}

// Short forms of the options people type most.
const char* long_form(std::string_view a) {
  // These are the only short forms; any other single-dash argument is refused below as unknown.
  if (a == "-h") return "help";
  if (a == "-V") return "version";
  return nullptr;
}

}  // namespace

std::string default_config_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is absolute; a relative value falls through to HOME.
  if (xdg && *xdg == '/') return std::string(xdg) + "/qorlune/qorlune.conf";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/qorlune/qorlune.conf";
  return "";
}

int parse_options(int argc, char** argv, bool from_argv, const std::string& bundled) {
  // The command line first only to learn its options: it is applied last.
  std::vector<Given> given;
  int i = 1;
  // Without from_argv nothing is scanned and i stays 1.
  for (; from_argv && i < argc; i++) {
    const char* a = argv[i];
    // "--" ends the options, and the returned index points past it.
    if (std::strcmp(a, "--") == 0) {
      i++;
      break;
    }
    // The first argument not starting with '-', or a lone "-", is the game's name.
    if (a[0] != '-' || a[1] == 0) break;
    if (const char* name = long_form(a)) {
      given.push_back({find_option(name), nullptr, a});
      continue;
    }
    if (a[1] != '-') return refuse(a, "unknown option");
    const char* name = a + 2;
    const char* eq = std::strchr(name, '=');
    // The name is looked up only up to any '=', so "--frames=10" finds "frames".
    const OptionDef* found = find_option(std::string_view(name, eq ? size_t(eq - name) : std::strlen(name)));
    if (!found) return refuse(a, "unknown option");
    const char* value = nullptr;
    if (found->value) {
      if (eq) {
        value = eq + 1;
      } else if (i + 1 < argc) {
        // Without '=', the next argument is taken as the value even if it starts with a dash, e.g.
        // "--title -x".
        value = argv[++i];
      } else {
        return refuse(a, std::string("needs a value (") + found->value + ")");
      }
    } else if (eq) {
      // A flag also takes an inline value, so "--mute=0" turns it off.
      value = eq + 1;
    }
    given.push_back({found, value, a});
  }

  std::string config;
  bool named = false;
  // The last --config wins. It must be picked out now, because the file it names is read before
  // any command-line option is applied.
  for (const Given& g : given)
    if (std::strcmp(g.def->name, "config") == 0) config = g.value, named = true;
  if (!named) {
    const char* v = std::getenv("QORLUNE_CONFIG");
    if (v && *v) config = v, named = true;
  }
  if (!named) config = default_config_path();

  // Sources are applied lowest first, and each later apply overwrites the earlier ones: bundled
  // text, then the player's file, then the environment, then the command line.
  if (!bundled.empty() && !apply_config_text(bundled, "the game's qorlune.conf")) return -1;
  if (!config.empty() && !apply_config_file(config, named)) return -1;
  for (const OptionDef& o : kOptions) {
    std::string env = env_name(o.name);
    // A variable set to nothing counts as not set.
    const char* v = std::getenv(env.c_str());
    // Each option's variable is looked up by its derived name; the first refused value stops
    // parsing.
    if (v && *v && !apply(o, v, env)) return -1;
  }
  for (const Given& g : given)
    if (!apply(*g.def, g.value, g.source)) return -1;
  // For example, "qorlune --mute game.qor a" returns 2, the index of game.qor.
  return i;
}

void print_help() {
  std::printf(
      "Usage: qorlune [options] GAME.qor [up to ten game arguments]\n"
      "       a self-contained game runs by its own name; its arguments all go to the game\n\n"
      "Options (each also as an environment variable: --frames 10 is QORLUNE_FRAMES=10;\n"
      "an empty variable counts as not set, and a flag is on unless its variable is 0;\n"
      "and as a line \"frames = 10\" of the configuration file %s;\n"
      "the command line wins over the environment, which wins over the file).\n"
      "-h is short for --help, -V for --version.\n",
      default_config_path().empty() ? "~/.config/qorlune/qorlune.conf" : default_config_path().c_str());
  for (const OptionDef& o : kOptions) {
    // Builds the left column, e.g. "--frames N", which is padded to 26 characters.
    std::string left = std::string("--") + o.name + (o.value ? std::string(" ") + o.value : "");
    std::printf("  %-26s %s\n", left.c_str(), o.help);
  }
}

// Resets only host_options, back to the defaults its type declares.
void options_reset() { host_options = HostOptions{}; }

}  // namespace qor
