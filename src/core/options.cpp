// Host options: one table drives the command line, the environment and --help.
#include "core/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"

namespace qor {

HostOptions host_options;

namespace {

struct OptionDef {
  const char* name;
  const char* value;  // name of the value, or nullptr for a flag
  const char* help;
  // Applies the option; returns false when the value is not acceptable.
  bool (*apply)(const char* value);
};

bool parse_count(const char* v, int64_t* out) {
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  if (!*v || *end || n < 0) return false;
  *out = n;
  return true;
}

bool flag_value(const char* v) { return v == nullptr || (std::strcmp(v, "0") != 0 && *v); }

const OptionDef kOptions[] = {
    {"help", nullptr, "show this help and exit",
     [](const char* v) { return host_options.help = flag_value(v), true; }},
    {"version", nullptr, "show the version and exit",
     [](const char* v) { return host_options.version = flag_value(v), true; }},
    {"frames", "N", "end the run after N frames (0: run until the game ends)",
     [](const char* v) { return parse_count(v, &host_options.frames); }},
    {"text-key", "KEY", "four-character key of enciphered message texts",
     [](const char* v) {
       if (std::strlen(v) != 4) return false;
       text_key = v;
       return true;
     }},
    {"dispatch", "goto|switch", "interpreter dispatch loop (for testing the runtime)",
     [](const char* v) {
       if (std::strcmp(v, "goto") != 0 && std::strcmp(v, "switch") != 0) return false;
       host_options.dispatch = v;
       return true;
     }},
    {"no-splash", nullptr, "skip the 5-second start-up picture",
     [](const char* v) { return host_options.no_splash = flag_value(v), true; }},
    {"headless", nullptr, "no window and no audio device (pictures can still be dumped)",
     [](const char* v) { return host_options.headless = flag_value(v), true; }},
    {"fixed-clock", nullptr, "each frame advances the clock by one frame interval, never waiting",
     [](const char* v) { return host_options.fixed_clock = flag_value(v), true; }},
    {"scale", "N", "window size as N times the game's resolution (default: largest that fits)",
     [](const char* v) {
       int64_t n = 0;
       if (!parse_count(v, &n) || n < 1 || n > 16) return false;
       host_options.scale = static_cast<int32_t>(n);
       return true;
     }},
    {"aspect", nullptr, "show 320x200 games at 4:3, as on the monitors of their day",
     [](const char* v) { return host_options.aspect = flag_value(v), true; }},
    {"dump-frame", "N=FILE.png", "write the picture presented at frame N as PNG (repeatable)",
     [](const char* v) {
       const char* eq = std::strchr(v, '=');
       int64_t n = 0;
       if (!eq || !eq[1] || !parse_count(std::string(v, eq).c_str(), &n)) return false;
       host_options.dump_frame.emplace_back(n, eq + 1);
       return true;
     }},
    {"dump-frames", "DIR", "write every presented picture as DIR/frameNNNNNN.png",
     [](const char* v) { return host_options.dump_frames = v, true; }},
    {"input", "FILE", "replay key, text, mouse and gamepad events from FILE at given frames",
     [](const char* v) { return host_options.input = v, true; }},
};

std::string env_name(const char* option) {
  std::string n = "QORLUNE_";
  for (const char* c = option; *c; c++) n += *c == '-' ? '_' : char(std::toupper(uint8_t(*c)));
  return n;
}

bool apply(const OptionDef& o, const char* value, const char* source) {
  if (o.apply(value)) return true;
  std::printf("Error: bad value \"%s\" for %s\n", value ? value : "", source);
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
