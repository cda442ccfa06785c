// Portable games: reading ldd's list, telling the desktop's libraries from
// the ones a game ships, and reading a runtime's library search path from
// its ELF headers without reading past damaged ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorkit.h"

namespace {

TEST(QorkitPortable, ReadsLddsList) {
  const std::string text =
      "\tlinux-vdso.so.1 (0x00007ffd2a5f4000)\n"
      "\tlibSDL2-2.0.so.0 => /lib/x86_64-linux-gnu/libSDL2-2.0.so.0 (0x00007f1c8e400000)\n"
      "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f1c8e000000)\n"
      "\t/lib64/ld-linux-x86-64.so.2 (0x00007f1c8e9b4000)\n"
      "\tlibweird.so.2 => /opt/with space/libweird.so.2 (0x00007f1c8d000000)\n";
  std::vector<qorkit::SharedLibrary> libs;
  std::string error;
  ASSERT_TRUE(qorkit::parse_ldd(text, &libs, &error)) << error;
  ASSERT_EQ(libs.size(), 3u);
  EXPECT_EQ(libs[0].soname, "libSDL2-2.0.so.0");
  EXPECT_EQ(libs[0].path, "/lib/x86_64-linux-gnu/libSDL2-2.0.so.0");
  EXPECT_EQ(libs[1].soname, "libc.so.6");
  EXPECT_EQ(libs[2].path, "/opt/with space/libweird.so.2");

  libs.clear();
  EXPECT_FALSE(qorkit::parse_ldd("\tlibgone.so.1 => not found\n", &libs, &error));
  EXPECT_EQ(error, "the runtime needs libgone.so.1, which is not found on this machine");
}

TEST(QorkitPortable, DesktopLibrariesAreNotShipped) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"libc.so.6", true},           {"libm.so.6", true},
      {"libstdc++.so.6", true},      {"libgcc_s.so.1", true},
      {"ld-linux-x86-64.so.2", true}, {"libX11.so.6", true},
      {"libxcb-shm.so.0", true},     {"libwayland-client.so.0", true},
      {"libGL.so.1", true},          {"libasound.so.2", true},
      {"libpulsecommon-16.1.so", true}, {"libz.so.1", true},
      {"libSDL2-2.0.so.0", false},   {"libSDL2_mixer-2.0.so.0", false},
      {"libpng16.so.16", false},     {"libminizip.so.1", false},
      {"libfluidsynth.so.3", false}, {"libcairo.so.2", false},
      {"libcrystal.so.1", false},    {"libmagic.so.1", false},
  };
  for (const auto& [soname, desktop] : cases) EXPECT_EQ(qorkit::is_desktop_library(soname), desktop) << soname;
}

TEST(QorkitPortable, SearchPathOfDamagedFilesIsRefusedWithoutOverreading) {
  qorkit::Bytes self;
  std::string error;
  ASSERT_TRUE(qorkit::read_file("/proc/self/exe", &self, &error)) << error;
  std::string rpath;
  bool runpath = true, dynamic = false;
  ASSERT_TRUE(qorkit::library_search_path(self, &rpath, &runpath, &dynamic, &error)) << error;
  EXPECT_TRUE(dynamic);

  // Cut anywhere, or with its header fields scrambled: an answer or a
  // refusal, never a read outside the bytes.
  for (size_t cut : {size_t(0), size_t(10), size_t(63), size_t(64), size_t(100), size_t(4096), self.size() / 2}) {
    qorkit::Bytes part(self.begin(), self.begin() + std::min(cut, self.size()));
    qorkit::library_search_path(part, &rpath, &runpath, &dynamic, &error);
  }
  qorkit::Bytes far_headers = self;  // program headers far past the end
  for (size_t k = 0; k < 8; k++) far_headers[0x20 + k] = 0xFF;
  EXPECT_FALSE(qorkit::library_search_path(far_headers, &rpath, &runpath, &dynamic, &error));
  qorkit::Bytes tiny_headers = self;  // headers too small to be program headers
  tiny_headers[0x36] = 8;
  tiny_headers[0x37] = 0;
  EXPECT_FALSE(qorkit::library_search_path(tiny_headers, &rpath, &runpath, &dynamic, &error));
  qorkit::Bytes not_elf64 = self;
  not_elf64[4] = 1;  // 32-bit
  EXPECT_FALSE(qorkit::library_search_path(not_elf64, &rpath, &runpath, &dynamic, &error));
  EXPECT_EQ(error, "only 64-bit little-endian runtimes can be made portable");
}

}  // namespace
