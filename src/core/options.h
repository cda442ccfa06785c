// The runtime's own command-line options. They come before the program
// image's name; each also works as an environment variable named QORLUNE_
// and the option's name in upper case with dashes as underscores, so that
// self-contained games (whose arguments all belong to the game) can use them,
// and as a line `name = value` of the player's configuration file
// ($XDG_CONFIG_HOME/qorlune/qorlune.conf, or the one --config names) or of a
// self-contained game's own qorlune.conf. The command line wins over the
// environment, which wins over the player's file, which wins over the game's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor {

struct HostOptions {
  bool help = false;
  bool version = false;
  int64_t frames = 0;         // end after this many frames; 0 = no limit
  std::string dispatch = "decoded";
  bool no_splash = false;     // skip the start-up splash
  bool headless = false;      // no window, no audio device
  bool mute = false;          // no audio device, window or not
  bool fixed_clock = false;   // one frame interval per frame, never waiting
  int32_t scale = 0;          // window scale factor; 0 = the largest that fits
  bool aspect = false;        // show 320x200 games at 4:3
  std::vector<std::pair<int64_t, std::string>> dump_frame;  // frame number, PNG file
  std::string dump_frames;    // directory for every presented frame as PNG
  std::string input;          // recorded input file
  bool fullscreen = false;    // start in desktop full screen
  std::string config;         // the player's configuration file ("" = the usual place)
  std::string title;          // window caption ("" = "Qorlune")
};
extern HostOptions host_options;

// Exit status of a command line, variable or configuration line we cannot take.
inline constexpr int kUsageStatus = 2;

// Reads, lowest first, a self-contained game's own configuration text
// (`bundled`, which may be empty), the player's configuration file, the
// environment, then (when `from_argv`) the options at the start of argv.
// Returns the index of the first argument that is not an option, or -1 after
// telling on standard error what was wrong.
int parse_options(int argc, char** argv, bool from_argv, const std::string& bundled = "");

// The player's configuration file when no --config names one: under
// $XDG_CONFIG_HOME, else ~/.config; "" when neither can be told.
std::string default_config_path();

void print_help();
void options_reset();

}  // namespace qor
