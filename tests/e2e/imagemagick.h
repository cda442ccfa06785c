// What the tests that make or read pictures with ImageMagick share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_runner.h"

namespace qortest {

inline bool have_imagemagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

inline void run_ok(const std::vector<std::string>& argv, const std::string& cwd) {
  CommandRun r = run_command(argv, cwd);
  ASSERT_EQ(r.status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.output;
}

// Runs game.qor in `dir` for 20 frames, dumps the last one and reads it back
// through ImageMagick: RGB triples, row after row (empty when the run failed).
inline std::vector<uint8_t> last_frame_rgb(const std::string& dir) {
  CommandRun r = run_command({QORLUNE_BIN, "--frames", "20", "--dump-frame", "20=shot.png", "game.qor"}, dir, {}, 30);
  EXPECT_EQ(r.status, 26) << r.output;
  if (r.status != 26) return {};
  run_ok({"convert", "shot.png", "-depth", "8", "rgb:frame.rgb"}, dir);
  return read_file(dir + "/frame.rgb");
}

}  // namespace qortest
