// The loader.
//
// The runtime's own file is resolved once, at the very start, to an absolute
// path: the first command-line word is not a path when the runtime is started
// through PATH, and a self-contained game started without arguments changes
// into "resources" before it reads itself again.
#include "runtime/loader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/joystick.h"
#include "input/keyboard.h"
#include "platform/platform.h"
#include "core/allocation.h"
#include "core/data_area.h"
#include "core/errors.h"
#include "resources/lookup.h"
#include "runtime/frame.h"
#include "core/image_format.h"
#include "runtime/interpreter.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/termination.h"
#include "video/video.h"

namespace qor {


namespace {

constexpr const char* kBanner = "Qorlune Run time library - version 2.02a - https://qorlune.org";
constexpr const char* kNeedsImage = "Error: Needs a QOR executable to load.";
constexpr const char* kCannotOpen = "Error: Needs a QOR executable to load!";

// Largest data area we agree to reserve, in words (the arena holds 1 GiB).
constexpr int64_t kMaxDataWords = int64_t(1) << 26;
// Largest image file we read into memory.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

int32_t header_word(const uint8_t* h, int i) {
  return static_cast<int32_t>(image::get_u32le(h + 4 * i));
}

// Stores the game's arguments as strings after the temporary strings. The
// area holds 258 words; an argument that does not fit is cut so that every
// later argument still gets at least an empty string.
void store_arguments(int argc, const char* const* argv) {
  int n = std::min(argc, 10);
  mem[w::argument_count] = n;
  int32_t at = imem_max + 1032;
  int32_t end = at + kArgTextWords;
  for (int i = 0; i < 10; i++) {
    if (i >= n) {
      mem[w::arguments + i] = 0;
      continue;
    }
    int32_t room = end - at - (n - i - 1);  // words this one may take
    size_t len = std::strlen(argv[i]);
    size_t max_chars = size_t(room) * 4 - 1;
    if (len > max_chars) len = max_chars;
    std::memcpy(memb + 4u * uint32_t(at), argv[i], len);
    memb[4u * uint32_t(at) + len] = 0;
    mem[w::arguments + i] = at;
    at += static_cast<int32_t>((len + 4) / 4);
  }
}

// No memory for the bytes is fatal error 1, as for the data area.
bool read_file(const std::string& path, int64_t from, int64_t size, std::vector<uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, long(from), SEEK_SET) == 0;
  if (ok) {
    if (!try_resize(out, size_t(size))) {
      std::fclose(f);
      exer(1);
    }
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

// Only a regular file can hold an image: a directory opens for reading here,
// and opening a named pipe would wait for a writer.
int64_t file_length(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fclose(f);
  return int64_t(st.st_size);
}

[[noreturn]] void fail(const char* message) {
  if (message) std::printf("%s\n", message);
  end_run(end_error, 26);
}

[[noreturn]] void fail_load(LoadResult r) {
  switch (r) {
    case LoadResult::refused: fail(nullptr);
    case LoadResult::unknown_format: fail("Unknown qor code, aborting");
    case LoadResult::not_executable: fail(kNeedsImage);
    case LoadResult::out_of_memory:
    case LoadResult::ok: exer(1);
  }
  exer(1);
}

}  // namespace

LoadResult load_program(const uint8_t* image, size_t size, int argc, const char* const* argv) {
  if (size < image::kFormatOffset + 1) return LoadResult::not_executable;
  uint8_t format = image[image::kFormatOffset];
  if (format == image::kFormatRefused) return LoadResult::refused;
  uint32_t stub = image::stub_length(format);
  if (!stub) return LoadResult::unknown_format;
  if (size < stub + image::kHeaderBytes) return LoadResult::not_executable;
  const uint8_t* h = image + stub;

  int64_t priv = header_word(h, 5), pub = header_word(h, 6);
  int64_t data_end = header_word(h, 8), inflated = header_word(h, 9);
  int64_t max_proc = header_word(h, 3);
  if (priv < 0 || pub < 0 || priv + pub < 1 || priv + pub > (1 << 20) || data_end < 10)
    return LoadResult::not_executable;
  int64_t len = priv + pub + ((priv + pub) & 1);
  int64_t words;
  if (max_proc > 0) {
    words = data_end + len * (max_proc + 1) + 2;
  } else {
    words = std::clamp<int64_t>(data_end + len * 129 + 2, 524288, 2097152);
  }
  // Room for the root and the main process, after the statics.
  if (words < data_end + 1 + 2 * len) return LoadResult::not_executable;
  if (words + kExtraWords > kMaxDataWords) return LoadResult::out_of_memory;
  int64_t total = words + kExtraWords;
  if (inflated < 0 || inflated > 4 * (total - image::kFirstInflatedWord))
    return LoadResult::not_executable;

  if (!arena_create(static_cast<uint32_t>(total))) return LoadResult::out_of_memory;
  imem_max = static_cast<int32_t>(words);
  iloc_len = static_cast<int32_t>(len);
  filenames = imem_max + 1290;
  for (int k = 0; k < 4; k++) {
    nullstring[k] = imem_max + 1 + kTempSlotWords * k;
    mem[nullstring[k] - 1] = static_cast<int32_t>(kTempStringHeader);
  }
  for (int i = 0; i < 10; i++) mem[i] = header_word(h, i);

  uLongf dest_len = static_cast<uLongf>(inflated);
  const uint8_t* stream = h + image::kHeaderBytes;
  uLong stream_len = static_cast<uLong>(size - stub - image::kHeaderBytes);
  if (uncompress(memb + 4 * image::kFirstInflatedWord, &dest_len, stream, stream_len) != Z_OK)
    return LoadResult::out_of_memory;

  if (mem[w::options] & 128) mem[w::options] &= ~128;
  if (mem[w::options] & 512) {
    mem[w::options] &= ~512;
    ignore_errors = 1;
  }
  store_arguments(argc, argv);
  if (static_cast<uint32_t>(mem[w::options]) > 1) return LoadResult::not_executable;
  return LoadResult::ok;
}

int run_main(int argc, char** argv) {
  platform::init();
  std::remove("DEBUGSRC.TXT");
  {
    char cwd[4097];
    if (getcwd(cwd, sizeof cwd)) qorpath = cwd;
  }
  at_shutdown(kbdReset, end_normal | end_exit | end_error);
  at_shutdown(rvmode, end_normal | end_exit | end_error);

  const std::string own = platform::own_executable_path(argc > 0 ? argv[0] : nullptr);
  int64_t own_len = file_length(own);
  uint32_t image_len = 0, data_len = 0;
  bool self_contained = false;
  if (own_len >= int64_t(image::kTrailerBytes)) {
    std::vector<uint8_t> trailer;
    if (read_file(own, own_len - image::kTrailerBytes, image::kTrailerBytes, trailer) &&
        trailer[8] == 'Q' && trailer[9] == 'Z') {
      image_len = image::get_u32le(trailer.data());
      data_len = image::get_u32le(trailer.data() + 4);
      self_contained = image_len != 0;
    }
  }

  int first = parse_options(argc, argv, !self_contained);
  if (first < 0) end_run(end_error, 26);
  if (host_options.help) {
    print_help();
    end_run(end_error, 0);
  }
  if (host_options.version) {
    std::printf("Qorlune %s\n", QORLUNE_VERSION);
    end_run(end_error, 0);
  }
  set_dispatch(host_options.dispatch == "switch" ? Dispatch::switch_loop
               : host_options.dispatch == "goto"  ? Dispatch::computed_goto
                                                  : Dispatch::decoded);
  frame_limit = host_options.frames;

  vga_an = 320;
  vga_al = 200;
  max_saltos = 0;
  ireloj = 100.0 / 24;

  std::string image_path;
  int game_argc = 0;
  char** game_argv = nullptr;
  if (self_contained) {
    if (argc <= 1 && chdir("resources") != 0) {
      // No resources folder: the game runs from where it was started.
    }
    image_path = own;
    game_argc = argc - 1;
    game_argv = argv + 1;
  } else if (first < argc) {
    // The game's arguments start with the image's name as it was typed; only
    // the runtime's own name and options are not the game's.
    image_path = argv[first];
    game_argc = argc - first;
    game_argv = argv + first;
  } else {
    std::printf("%s\n", kBanner);
    fail(kNeedsImage);
  }

  int64_t length = file_length(image_path);
  if (length < 0) fail(kCannotOpen);

  int64_t base = 0;
  int64_t image_size = length;
  if (self_contained) {
    base = length - int64_t(image_len) - int64_t(data_len) - image::kTrailerBytes;
    image_size = image_len;
    if (base < 0) fail(kNeedsImage);
  }
  inicializa_textos(own.c_str(), static_cast<uint64_t>(self_contained ? base : own_len));
  if (data_len != 0) {
    datastartpos = base + image_len;
    exebin = own;
  }

  if (image_size > kMaxImageBytes) exer(1);
  std::vector<uint8_t> bytes;
  if (!read_file(image_path, base, image_size, bytes)) fail(kNeedsImage);
  LoadResult r = load_program(bytes.data(), bytes.size(), game_argc, game_argv);
  if (r != LoadResult::ok) fail_load(r);
  bytes.clear();
  bytes.shrink_to_fit();

  kbdInit();
  joy_start();
  interprete();
  end_run(end_normal, 26);
}

void loader_reset() {
  exebin.clear();
  datastartpos = 0;
}

}  // namespace qor
