// The runtime under memory pressure, seen from outside: the real binary runs
// with its address space limited as `ulimit -v` does (RLIMIT_AS set in the
// child before exec). A game starts under such a limit; a resource too large
// for the memory left is error 100 for the game, which carries on when it
// ignores that error; an archive entry that expands 1000 times is read with
// memory bounded by its size, or refused before anything is allocated.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "loader_support.h"
#include "resources/fingerprint.h"

namespace loadtest {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t(1) << 20;
// The large resource of every case: 200 MiB, mostly zeros.
constexpr uint64_t kBigBytes = 200 * kMiB;
// `ulimit -v 1000000`: less than the runtime's usual 1 GiB arena.
constexpr uint64_t kUlimit1000000 = uint64_t(1000000) * 1024;
// Room for the runtime with its libraries and a small data area (about
// 120 MB headless, the arena's room for blocks included), but not for a
// further 200 MiB buffer.
constexpr uint64_t kTightLimit = 256 * kMiB;

const uint8_t kFpgMagic[8] = {'f', 'p', 'g', 0x1A, 0x0D, 0x0A, 0x00, 0x00};

// A file of `size` bytes that starts with `head` and is zeros after it,
// stored sparse so that it costs no disk.
void sparse_file(const std::string& path, const std::vector<uint8_t>& head, uint64_t size) {
  qortest::write_file(path, head);
  fs::resize_file(path, size);
}

// A zlib stream of `size` zero bytes, deflated a megabyte at a time.
Bytes zlib_zeros(uint64_t size) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::vector<uint8_t> zeros(kMiB, 0);
  Bytes out;
  uint8_t buf[1 << 16];
  for (uint64_t left = size;;) {
    uint64_t n = std::min<uint64_t>(left, zeros.size());
    left -= n;
    z.next_in = const_cast<uint8_t*>(zeros.data());
    z.avail_in = uInt(n);
    int flush = left ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

// A pack file for `image` holding one entry `name` (upper case) whose
// contents are `size` zeros. Written field by field: magic, version, three
// fingerprints, count, one 28-byte directory entry, the zlib stream.
Bytes pack_of_zeros(const Bytes& image, const std::string& name, uint64_t size) {
  static const Bytes stream = zlib_zeros(kBigBytes);
  EXPECT_EQ(size, kBigBytes);
  uint32_t fp = 0;
  EXPECT_TRUE(qor::image_fingerprint(image.data(), image.size(), fp));
  Bytes b = {'d', 'a', 't', 0x1A, 0x0D, 0x0A, 0x00, 0x00};
  for (uint32_t v : {0u, 0u, fp, 1u}) append_u32(b, v);
  Bytes entry_name(16, 0);
  std::copy(name.begin(), name.end(), entry_name.begin());
  b.insert(b.end(), entry_name.begin(), entry_name.end());
  append_u32(b, 24 + 28);
  append_u32(b, uint32_t(stream.size()));
  append_u32(b, uint32_t(size));
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Cases share one archive made by the zip command, holding BOMB.FPG: an FPG
// header followed by zeros up to 200 MiB.
class MemoryLimits : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    archive_dir_ = qortest::make_temp_dir();
    sparse_file(archive_dir_ + "/BOMB.FPG", Bytes(kFpgMagic, kFpgMagic + 8), kBigBytes);
    qortest::CommandRun r = qortest::run_command({"zip", "-q", "-X", "data.qor", "BOMB.FPG"}, archive_dir_);
    EXPECT_EQ(r.status, 0) << r.output;
    fs::remove(archive_dir_ + "/BOMB.FPG");
  }
  static void TearDownTestSuite() { fs::remove_all(archive_dir_); }
  static std::string archive() { return archive_dir_ + "/data.qor"; }

 private:
  static inline std::string archive_dir_;
};

// Calls `builtin` with `name`, then ends with "continued" and status 40 plus
// the built-in's result. With `ignore` (an error number), that error is
// ignored first.
std::string load_program(const std::string& builtin, const std::string& name, int ignore) {
  return std::string("process main\n") +
         (ignore ? "    push " + std::to_string(ignore) + "\n    call_builtin_drop ignore_error\n" : "") +
         "    push \"continued\"\n    push \"" + name + "\"\n    call_builtin " + builtin +
         "\n    push 40\n    add\n    call_builtin exit\nend\n";
}

qortest::CommandRun run_game(const std::string& dir, const Bytes& image, uint64_t address_space) {
  save(dir, "game.qor", image);
  qortest::CommandRun r = qortest::run_command({kRuntime, "game.qor"}, dir, clean_env(), 60, address_space);
  r.output = qortest::without_video_lines(r.output);
  return r;
}

TEST(MemoryLimitsStart, SmallGameRunsUnderAnAddressSpaceLimit) {
  std::string dir = qortest::make_temp_dir();
  const Bytes image = qortest::assemble_or_fail(frame_counter_program(3));
  for (uint64_t limit : {kUlimit1000000, kTightLimit}) {
    SCOPED_TRACE(limit);
    qortest::CommandRun r = run_game(dir, image, limit);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_EQ(r.output, "reached\n");
  }
  // An image file as large as the whole limit: the loader's out of memory.
  sparse_file(dir + "/game.qor", image, kTightLimit);
  qortest::CommandRun r =
      qortest::run_command({kRuntime, "game.qor"}, dir, clean_env(), 60, kTightLimit);
  EXPECT_EQ(r.status, 26) << r.output;
  EXPECT_EQ(qortest::without_video_lines(r.output), kOutOfMemory);
  fs::remove_all(dir);
}

// Where the large resource comes from in a case.
enum class Source { disk, pack, archive };

// Error 100, except for load_fnt reading through the disk lookup (disk
// candidates and archive), which reports 118.
TEST_F(MemoryLimits, ResourceTooLargeForTheMemoryLeftIsError100) {
  struct Case {
    const char* builtin;
    Source source;
    const char* name;
    // Without a limit the bytes are read: what the game then prints.
    std::string unlimited;
    int unlimited_status;
    int error = 100;
  };
  const Case cases[] = {
      {"load_fpg", Source::disk, "big.fpg", "continued\n", 40},
      {"load_map/pcx", Source::pack, "big.map", error_report(144, "load_map/pcx"), 26},
      {"load_fpg", Source::archive, "bomb.fpg", "continued\n", 40},
      {"load_fnt", Source::archive, "bomb.fpg", error_report(115, "load_fnt"), 26, 118},
      {"load_fnt", Source::disk, "big.fpg", error_report(115, "load_fnt"), 26, 118},
      {"load_fnt", Source::pack, "big.map", error_report(115, "load_fnt"), 26, 100},
      {"load_pal", Source::archive, "bomb.fpg", "continued\n", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builtin) + " " + c.name);
    std::string dir = qortest::make_temp_dir();
    const Bytes reporting = qortest::assemble_or_fail(load_program(c.builtin, c.name, 0));
    const Bytes ignoring = qortest::assemble_or_fail(load_program(c.builtin, c.name, c.error));
    switch (c.source) {
      case Source::disk: sparse_file(dir + "/big.fpg", Bytes(kFpgMagic, kFpgMagic + 8), kBigBytes); break;
      case Source::pack:
        // The pack file is recognised by the fingerprint of the game reading it.
        save(dir, "reporting.dat", pack_of_zeros(reporting, "BIG.MAP", kBigBytes));
        save(dir, "ignoring.dat", pack_of_zeros(ignoring, "BIG.MAP", kBigBytes));
        break;
      case Source::archive: fs::create_hard_link(archive(), dir + "/data.qor"); break;
    }

    qortest::CommandRun r = run_game(dir, reporting, kTightLimit);
    EXPECT_EQ(r.status, 26) << r.output;
    EXPECT_NE(r.output.find(error_report(c.error, c.builtin)), std::string::npos) << r.output;
    // People are told why on standard error.
    EXPECT_NE(r.output.find("more than the memory left"), std::string::npos) << r.output;

    r = run_game(dir, ignoring, kTightLimit);
    EXPECT_EQ(r.status, 40) << r.output;
    EXPECT_TRUE(r.output.ends_with("continued\n")) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;

    r = run_game(dir, reporting, 0);
    EXPECT_EQ(r.status, c.unlimited_status) << r.output;
    // (An error report may be followed by the file's name on standard error.)
    EXPECT_NE(r.output.find(c.unlimited), std::string::npos) << r.output;
    fs::remove_all(dir);
  }
}

// Little-endian 32-bit field of `bytes` at `at`.
void set32(Bytes& bytes, size_t at, uint32_t v) { put_u32(bytes, at, v); }

// Offsets of every zip header with signature PK c d.
std::vector<size_t> zip_headers(const Bytes& z, uint8_t c, uint8_t d) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 4 <= z.size(); i++)
    if (z[i] == 'P' && z[i + 1] == 'K' && z[i + 2] == c && z[i + 3] == d) at.push_back(i);
  return at;
}

TEST_F(MemoryLimits, ArchiveEntryIsReadOnceOrRefused) {
  const Bytes bomb = qortest::read_file(archive());
  ASSERT_LT(bomb.size(), kBigBytes / 1000);  // a bomb: over 1000 times smaller than its entry
  // The entry's uncompressed size claimed larger than its archive could ever
  // expand to: byte 22 of the local header, 24 of the central one.
  Bytes lying = bomb;
  const uint32_t claimed = uint32_t(250 * kMiB);
  for (size_t at : zip_headers(lying, 3, 4)) set32(lying, at + 22, claimed);
  for (size_t at : zip_headers(lying, 1, 2)) set32(lying, at + 24, claimed);
  struct Case {
    const char* what;
    const Bytes& zip;
    int status;
    std::string ends;
    uint64_t peak_below;  // bytes of resident memory the run stays under
  };
  const Case cases[] = {
      // One buffer of the entry's size, and the runtime around it.
      {"read", bomb, 40, "continued\n", 2 * kBigBytes},
      // Nothing of the claimed size is ever allocated.
      {"refused", lying, 26, error_report(100, "load_fpg"), kBigBytes / 4},
  };
  const Bytes image = qortest::assemble_or_fail(load_program("load_fpg", "bomb.fpg", 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = qortest::make_temp_dir();
    save(dir, "data.qor", c.zip);
    auto start = std::chrono::steady_clock::now();
    qortest::CommandRun r = run_game(dir, image, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ memory ] %s: %u-byte archive, entry of %llu bytes: peak %ld KiB, %.2f s\n", c.what,
                unsigned(c.zip.size()), static_cast<unsigned long long>(kBigBytes), r.peak_kib, seconds);
    EXPECT_EQ(r.status, c.status) << r.output;
    // (Standard error may add the file's name after the report.)
    EXPECT_NE(r.output.find(c.ends), std::string::npos) << r.output;
    EXPECT_GT(r.peak_kib, 0);
    EXPECT_LT(uint64_t(r.peak_kib) * 1024, c.peak_below);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace loadtest
