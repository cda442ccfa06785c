// The loader: finds the program image (named on the command line or
// appended to the runtime's own file), sizes and fills the data area, stores
// the game's arguments and runs the game.
// A data block appended after the image is recorded in the lookup's
// `exebin` and `datastartpos` (resources/lookup.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor {

enum class LoadResult {
  ok,
  refused,         // format byte 0x73: refused without a message
  unknown_format,  // "Unknown qor code, aborting"
  not_executable,  // truncated, senseless header words, or options word above 1
  out_of_memory,   // data area, read buffer or inflate failure
};

// Loads an image held in memory (bytes from the image's first byte; anything
// after its zlib stream is ignored) into a fresh data area and stores the
// game's arguments. Prints nothing; when `why` is given and the image is not
// loaded, it says why in words for people ("truncated: 650 of 11984 bytes").
LoadResult load_program(const uint8_t* image, size_t size, int argc, const char* const* argv,
                        std::string* why = nullptr);

// The body of main.
int run_main(int argc, char** argv);

void loader_reset();

}  // namespace qor
