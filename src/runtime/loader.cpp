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
#include <cerrno>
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
#include "video/host_features.h"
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
// and opening a named pipe would wait for a writer. `why` says what is wrong.
int64_t file_length(const std::string& path, std::string* why = nullptr) {
  struct stat st;
  std::string reason;
  int64_t len = -1;
  if (stat(path.c_str(), &st) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    reason = "not a regular file";
  } else if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    len = int64_t(st.st_size);
  } else {
    reason = std::strerror(errno);
  }
  if (why) *why = reason;
  return len;
}

// The contract's line on standard output; for people, one line on standard
// error that names the file and says why.
[[noreturn]] void fail(const char* message, const std::string& file = "", const std::string& why = "") {
  if (message) std::printf("%s\n", message);
  if (!why.empty()) {
    std::fflush(stdout);
    if (file.empty())
      std::fprintf(stderr, "qorlune: %s\n", why.c_str());
    else
      std::fprintf(stderr, "qorlune: %s: %s\n", file.c_str(), why.c_str());
  }
  end_run(end_error, 26);
}

[[noreturn]] void fail_load(LoadResult r, const std::string& file, const std::string& why) {
  switch (r) {
    case LoadResult::refused: fail(nullptr, file, why);
    case LoadResult::unknown_format: fail("Unknown qor code, aborting", file, why);
    case LoadResult::not_executable: fail(kNeedsImage, file, why);
    case LoadResult::out_of_memory:
    case LoadResult::ok: break;
  }
  if (!why.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "qorlune: %s: %s\n", file.c_str(), why.c_str());
  }
  exer(1);
}

// "89 50 4E 47": the first bytes, which tell what a file really is.
std::string first_bytes(const uint8_t* b, size_t size) {
  std::string out;
  char hex[4];
  for (size_t i = 0; i < std::min<size_t>(size, 4); i++) {
    std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", b[i]);
    out += hex;
  }
  return out;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Why a named image cannot be opened, with a hint when the name lacks ".qor"
// and the file with it is there.
std::string why_not_opened(const std::string& path, const std::string& reason) {
  std::string why = reason;
  if (!ends_with(path, ".qor") && file_length(path + ".qor") >= 0)
    why += " (did you mean " + path + ".qor?)";
  return why;
}

void set_why(std::string* why, const std::string& text) {
  if (why) *why = text;
}

}  // namespace

LoadResult load_program(const uint8_t* image, size_t size, int argc, const char* const* argv,
                        std::string* why) {
  if (size < image::kFormatOffset + 1) {
    set_why(why, "not a program image: " + std::to_string(size) + " bytes long");
    return LoadResult::not_executable;
  }
  uint8_t format = image[image::kFormatOffset];
  if (format == image::kFormatRefused) {
    set_why(why, "a kind of program image this runtime does not run (format byte 73)");
    return LoadResult::refused;
  }
  uint32_t stub = image::stub_length(format);
  if (!stub) {
    set_why(why, "not a program image: starts with " + first_bytes(image, size));
    return LoadResult::unknown_format;
  }
  if (size < stub + image::kHeaderBytes) {
    size_t wanted = size < stub ? stub : stub + image::kHeaderBytes;
    set_why(why, "truncated: " + std::to_string(size) + " of " + std::to_string(wanted) + " bytes");
    return LoadResult::not_executable;
  }
  const uint8_t* h = image + stub;

  int64_t priv = header_word(h, 5), pub = header_word(h, 6);
  int64_t data_end = header_word(h, 8), inflated = header_word(h, 9);
  int64_t max_proc = header_word(h, 3);
  if (priv < 0 || pub < 0 || priv + pub < 1 || priv + pub > (1 << 20) || data_end < 10) {
    set_why(why, "damaged: its header words give no room for processes or data");
    return LoadResult::not_executable;
  }
  int64_t len = priv + pub + ((priv + pub) & 1);
  int64_t words;
  if (max_proc > 0) {
    words = data_end + len * (max_proc + 1) + 2;
  } else {
    words = std::clamp<int64_t>(data_end + len * 129 + 2, 524288, 2097152);
  }
  // Room for the root and the main process, after the statics.
  if (words < data_end + 1 + 2 * len) {
    set_why(why, "damaged: its header words give no room for processes or data");
    return LoadResult::not_executable;
  }
  const std::string too_large =
      "its data area of " + std::to_string(words + kExtraWords) + " words cannot be had";
  if (words + kExtraWords > kMaxDataWords) {
    set_why(why, too_large);
    return LoadResult::out_of_memory;
  }
  int64_t total = words + kExtraWords;
  if (inflated < 0 || inflated > 4 * (total - image::kFirstInflatedWord)) {
    set_why(why, "damaged: its data is larger than its data area");
    return LoadResult::not_executable;
  }

  if (!arena_create(static_cast<uint32_t>(total))) {
    set_why(why, too_large);
    return LoadResult::out_of_memory;
  }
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
  int z = uncompress(memb + 4 * image::kFirstInflatedWord, &dest_len, stream, stream_len);
  if (z != Z_OK) {
    // zlib tells a cut stream from a corrupt one only by where it stopped.
    set_why(why, z == Z_BUF_ERROR ? std::string("truncated or damaged: its packed data is larger than its header says")
                                  : std::string("truncated or damaged: its packed data ends early or does not inflate (zlib: ") +
                                        zError(z) + ")");
    return LoadResult::out_of_memory;
  }

  if (mem[w::options] & 128) mem[w::options] &= ~128;
  if (mem[w::options] & 512) {
    mem[w::options] &= ~512;
    ignore_errors = 1;
  }
  store_arguments(argc, argv);
  if (static_cast<uint32_t>(mem[w::options]) > 1) {
    set_why(why, "made for another runtime: its options word is " +
                     std::to_string(static_cast<uint32_t>(mem[w::options])));
    return LoadResult::not_executable;
  }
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

  // A self-contained game's archive may carry its own settings.
  std::string bundled;
  if (self_contained && data_len != 0) {
    int64_t data_at = own_len - int64_t(data_len) - image::kTrailerBytes;
    if (data_at > 0) read_bundled_text(own, data_at, "qorlune.conf", size_t(1) << 20, &bundled);
  }
  int first = parse_options(argc, argv, !self_contained, bundled);
  if (first < 0) end_run(end_error, kUsageStatus);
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
  if (host_options.fullscreen) fsmode = 1;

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
    fail(kNeedsImage, "", "no game named\nUsage: qorlune [options] GAME.qor [up to ten game arguments]");
  }

  std::string why;
  int64_t length = file_length(image_path, &why);
  if (length < 0) fail(kCannotOpen, image_path, why_not_opened(image_path, why));

  int64_t base = 0;
  int64_t image_size = length;
  if (self_contained) {
    base = length - int64_t(image_len) - int64_t(data_len) - image::kTrailerBytes;
    image_size = image_len;
    if (base < 0)
      fail(kNeedsImage, image_path, "damaged: the appended game claims more bytes than the file has");
  }
  inicializa_textos(own.c_str(), static_cast<uint64_t>(self_contained ? base : own_len));
  if (data_len != 0) {
    datastartpos = base + image_len;
    exebin = own;
  }

  if (image_size > kMaxImageBytes) exer(1);
  std::vector<uint8_t> bytes;
  if (!read_file(image_path, base, image_size, bytes))
    fail(kNeedsImage, image_path, "cannot be read: " + std::string(std::strerror(errno)));
  LoadResult r = load_program(bytes.data(), bytes.size(), game_argc, game_argv, &why);
  if (r != LoadResult::ok) fail_load(r, image_path, why);
  bytes.clear();
  bytes.shrink_to_fit();

  at_shutdown(warn_undumped_frames, end_normal | end_exit | end_error);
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
