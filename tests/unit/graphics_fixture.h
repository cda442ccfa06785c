// A fresh runtime for the graphics tests: a data area for the names the
// built-ins read, a 320 x 200 screen, the default palette installed, and a
// temporary working directory for the files the loaders open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_files.h"
#include "process_runner.h"
#include "vm_harness.h"
#include "resources/graphics.h"
#include "resources/palette_files.h"
#include "runtime/builtins.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "runtime/runtime.h"
#include "core/termination.h"
#include "video/palette.h"
#include "video/video.h"

namespace qor::gfxtest {

using qortest::RunEnded;
using qortest::throw_on_exit;

// Built-in numbers.
enum : int {
  kLoadFpg = 3,
  kUnloadFpg = 20,
  kConvertPalette = 72,
  kLoadMap = 73,
  kUnloadMap = 75,
  kNewMap = 87,
  kLoadScreen = 164,
};

struct Call {
  int error = 0;       // error reported, 0 for none
  int32_t result = 0;  // result, when no error ended the run
  std::string out;     // standard output of the call
};

class GraphicsTest : public testing::Test {
 protected:
  static constexpr int32_t kImemMax = 8000;
  static constexpr int32_t kNameWord = 3000;

  void SetUp() override {
    runtime_reset();
    set_exit_hook(throw_on_exit);
    ASSERT_TRUE(arena_create(kImemMax + kExtraWords));
    imem_max = kImemMax;
    vga_an = 320;
    vga_al = 200;
    alloc_frame_buffers(vga_an, vga_al);
    std::memcpy(paleta, system_dac, 768);
    nueva_paleta();
    dir_ = qortest::make_temp_dir();
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    runtime_reset();
  }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    qortest::write_file(dir_ + "/" + name, bytes);
  }

  // Puts `s` into the data area and returns its word index.
  static int32_t name(const std::string& s) {
    std::memset(memb + 4 * kNameWord, 0, 256);
    std::memcpy(memb + 4 * kNameWord, s.data(), s.size());
    return kNameWord;
  }

  // Calls a built-in as the interpreter does and sees what it reports.
  static Call call(int number, std::vector<int32_t> args) {
    Call c;
    BuiltinFn fn = builtin_implementation(number);
    EXPECT_NE(fn, nullptr) << number;
    if (!fn) return c;
    v_function = number;
    args.push_back(0);
    testing::internal::CaptureStdout();
    try {
      c.result = fn(args.data());
    } catch (const RunEnded&) {
      c.result = -1;
    }
    c.out = testing::internal::GetCapturedStdout();
    size_t at = c.out.find("Error ");
    if (at != std::string::npos) c.error = std::atoi(c.out.c_str() + at + 6);
    return c;
  }

  static Call load_fpg(const std::string& file) { return call(kLoadFpg, {name(file)}); }
  static Call load_map(const std::string& file) { return call(kLoadMap, {name(file)}); }
  static Call new_map(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t colour) {
    return call(kNewMap, {w, h, cx, cy, colour});
  }

  // The pixels of a map, row after row.
  static std::vector<uint8_t> pixels_of(const uint8_t* m) {
    const uint8_t* p = map_pixels(m);
    return std::vector<uint8_t>(p, p + size_t(map_width(m)) * size_t(map_height(m)));
  }

  // Whether the graphics table is as a fresh start-up leaves it.
  static bool table_untouched() {
    for (int f = 0; f < kGraphicsFiles; f++)
      if (!g[f].file_image.empty() || (f > 0 && !g[f].codes.empty())) return false;
    for (int c = 0; c < 2000; c++)
      if (g[0].codes[size_t(c)]) return false;
    return next_map_code == 1000;
  }

  std::string dir_;

 private:
  std::string old_cwd_;
};

}  // namespace qor::gfxtest
