// Runs an assembled program headless on the fixed clock and compares the
// picture it presents at a given frame with an expected picture of palette
// indexes (shown through the default palette).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"
#include "process_runner.h"
#include "video/palette.h"

namespace qortest {

constexpr int kScreenW = 320, kScreenH = 200;

// One palette index per pixel, row after row.
using Indexed = std::vector<uint8_t>;

// Statements joined by '|' go on lines of their own.
inline std::string lines_of(std::string s) {
  for (size_t at; (at = s.find('|')) != std::string::npos;) s.replace(at, 1, "\n    ");
  return s;
}

// Assembles and runs `source` in a fresh directory, dumps frame `frame` and
// compares it with `want`; names the first few pixels that differ.
inline void expect_indexed_frame(const std::string& source, int frame, const Indexed& want,
                                 const std::string& what) {
  SCOPED_TRACE(what);
  const std::string dir = make_temp_dir();
  write_file(dir + "/game.qor", assemble_or_fail(lines_of(source)));
  const std::string n = std::to_string(frame);
  CommandRun r = run_command({QORLUNE_BIN, "--headless", "--fixed-clock", "--no-splash", "--frames", n,
                              "--dump-frame", n + "=shot.png", "game.qor"},
                             dir, {}, 60);
  EXPECT_EQ(r.status, 26) << r.output;
  const Picture got = read_png(dir + "/shot.png");
  ASSERT_EQ(got.rgb.size(), size_t(kScreenW) * kScreenH * 3) << r.output;
  int wrong = 0;
  for (int y = 0; y < kScreenH; y++)
    for (int x = 0; x < kScreenW; x++) {
      const size_t at = size_t(y) * kScreenW + size_t(x);
      const int k = want[at];
      bool same = true;
      for (int c = 0; c < 3; c++) same = same && got.rgb[at * 3 + c] == qor::system_dac[3 * k + c] * 4;
      if (!same && wrong++ < 8)
        ADD_FAILURE() << "pixel " << x << ", " << y << " is rgb " << int(got.rgb[at * 3]) << ","
                      << int(got.rgb[at * 3 + 1]) << "," << int(got.rgb[at * 3 + 2]) << ", want colour "
                      << k;
    }
  EXPECT_EQ(wrong, 0) << "pixels that differ";
}

}  // namespace qortest
