// Host options: one table drives the command line, the environment and --help.
#include "core/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/messages.h"

namespace qor {

HostOptions host_options;

namespace {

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
  const std::string range = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  bool digits = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || end != v.data() + v.size()) return "expected " + range;
  if (ec == std::errc::result_out_of_range || n > hi) return "too large: expected " + range;
  if (n < lo) return "expected " + range;
  *out = n;
  return "";
}

bool flag_value(const char* v) { return v == nullptr || (std::strcmp(v, "0") != 0 && *v); }

std::string set_flag(bool* flag, const char* v) {
  *flag = flag_value(v);
  return "";
}

std::string set_name(std::string* name, const char* v) {
  if (!*v) return "expected a name, not nothing";
  *name = v;
  return "";
}

const OptionDef kOptions[] = {
    {"help", nullptr, "show this help and exit",
     [](const char* v) { return set_flag(&host_options.help, v); }},
    {"version", nullptr, "show the version and exit",
     [](const char* v) { return set_flag(&host_options.version, v); }},
    {"frames", "N", "end the run after N frames (0: run until the game ends)",
     [](const char* v) { return parse_number(v, 0, INT64_MAX, &host_options.frames); }},
    {"text-key", "KEY", "four-character key of enciphered message texts",
     [](const char* v) -> std::string {
       if (std::strlen(v) != 4) return "expected four characters";
       text_key = v;
       return "";
     }},
    {"dispatch", "decoded|goto|switch", "interpreter dispatch loop (for testing the runtime)",
     [](const char* v) -> std::string {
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
       if (why.empty()) host_options.scale = static_cast<int32_t>(n);
       return why;
     }},
    {"aspect", nullptr, "show 320x200 games at 4:3, as on the monitors of their day",
     [](const char* v) { return set_flag(&host_options.aspect, v); }},
    {"dump-frame", "N=FILE.png", "write the picture presented at frame N as PNG (repeatable)",
     [](const char* v) -> std::string {
       const char* eq = std::strchr(v, '=');
       if (!eq || !eq[1]) return "expected N=FILE.png";
       // Frames count from 1: a dump asked for frame 0 would never be written.
       int64_t n = 0;
       std::string why = parse_number(std::string_view(v, size_t(eq - v)), 1, INT64_MAX, &n);
       if (!why.empty()) return "the frame number: " + why;
       host_options.dump_frame.emplace_back(n, eq + 1);
       return "";
     }},
    {"dump-frames", "DIR", "write every presented picture as DIR/frameNNNNNN.png",
     [](const char* v) { return set_name(&host_options.dump_frames, v); }},
    {"input", "FILE", "replay key, text, mouse and gamepad events from FILE at given frames",
     [](const char* v) { return set_name(&host_options.input, v); }},
};

std::string env_name(const char* option) {
  std::string n = "QORLUNE_";
  for (const char* c = option; *c; c++) n += *c == '-' ? '_' : char(std::toupper(uint8_t(*c)));
  return n;
}

bool apply(const OptionDef& o, const char* value, const char* source) {
  std::string why = o.apply(value);
  if (why.empty()) return true;
  std::printf("Error: bad value \"%s\" for %s\n", value ? value : "", source);
  std::fflush(stdout);
  std::fprintf(stderr, "qorlune: %s: %s\n", source, why.c_str());
  return false;
}

}  // namespace

int parse_options(int argc, char** argv, bool from_argv) {
  for (const OptionDef& o : kOptions) {
    std::string env = env_name(o.name);
    // A variable set to nothing counts as not set.
    const char* v = std::getenv(env.c_str());
    if (v && *v && !apply(o, v, env.c_str())) return -1;
  }
  int i = 1;
  if (!from_argv) return i;
  for (; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) return i + 1;
    if (std::strncmp(a, "--", 2) != 0) break;
    const char* name = a + 2;
    const char* eq = std::strchr(name, '=');
    size_t len = eq ? size_t(eq - name) : std::strlen(name);
    const OptionDef* found = nullptr;
    for (const OptionDef& o : kOptions)
      if (std::strlen(o.name) == len && std::strncmp(o.name, name, len) == 0) found = &o;
    if (!found) {
      std::printf("Error: unknown option %s (see --help)\n", a);
      return -1;
    }
    const char* value = nullptr;
    if (found->value) {
      if (eq) {
        value = eq + 1;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        std::printf("Error: %s needs a value (%s)\n", a, found->value);
        return -1;
      }
    } else if (eq) {
      value = eq + 1;
    }
    if (!apply(*found, value, a)) return -1;
  }
  return i;
}

void print_help() {
  std::printf(
      "Usage: qorlune [options] GAME.qor [up to ten game arguments]\n"
      "       a self-contained game runs by its own name; its arguments all go to the game\n\n"
      "Options (each also as an environment variable: --frames 10 is QORLUNE_FRAMES=10;\n"
      "an empty variable counts as not set, and a flag is on unless its variable is 0):\n");
  for (const OptionDef& o : kOptions) {
    std::string left = std::string("--") + o.name + (o.value ? std::string(" ") + o.value : "");
    std::printf("  %-26s %s\n", left.c_str(), o.help);
  }
}

void options_reset() { host_options = HostOptions{}; }

}  // namespace qor
