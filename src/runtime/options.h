// The runtime's own command-line options. They come before the program
// image's name; each also works as an environment variable named QORLUNE_
// and the option's name in upper case with dashes as underscores, so that
// self-contained games (whose arguments all belong to the game) can use them.
#pragma once

#include <cstdint>
#include <string>

namespace qor {

struct HostOptions {
  bool help = false;
  bool version = false;
  int64_t frames = 0;         // end after this many frames; 0 = no limit
  std::string dispatch = "goto";
};
extern HostOptions host_options;

// Reads the environment, then (when `from_argv`) the options at the start of
// argv. Returns the index of the first argument that is not an option, or -1
// after printing what was wrong.
int parse_options(int argc, char** argv, bool from_argv);

void print_help();
void options_reset();

}  // namespace qor
