// qortexts: writes the message-text block that the runtime reads from the end
// of its own file, either to a file of its own or appended to a runtime.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/messages.h"

namespace {

// Printed before the help on --help, and alone on stderr after any argument error, so a failed run
// always shows the accepted forms.
constexpr char kUsage[] =
    "Usage: qortexts write TEXTFILE OUT [--encipher] [--key K]\n"
    "       qortexts append RUNTIME TEXTFILE [--encipher] [--key K]\n"
    "       qortexts --help\n";

constexpr char kHelp[] =
    "\n"
    "Builds the block of run-time error texts that the qorlune runtime reads at\n"
    "start-up from the end of its own file: the block's bytes followed by their\n"
    "length as 4 bytes little-endian.\n"
    "\n"
    "  write    writes the block to OUT (replacing it)\n"
    "  append   appends the block to the end of RUNTIME; the last block appended\n"
    "           is the one the runtime reads\n"
    "\n"
    "Options:\n"
    "  --encipher  encipher the texts, so they cannot be read in the binary\n"
    "  --key K     cipher key (needs --encipher); default: the environment\n"
    "              variable QORLUNE_TEXT_KEY if set, else QRLN\n"
    "  --help      show this help\n"
    "\n"
    "The runtime deciphers with the key given by its --text-key option or the\n"
    "QORLUNE_TEXT_KEY environment variable, QRLN when neither is set; it must be\n"
    "the key the block was written with. Keys are four characters.\n"
    "\n"
    "Text file syntax: a number sets the number (0 to 255) of the next text;\n"
    "\"...\" is a text, which takes the current number, the next one following\n"
    "on; inside a text \\n starts a new line and a backslash before any other\n"
    "character keeps that character (\\\" for a quote); '#' outside a text starts\n"
    "a comment to the end of the line. Lines may end in LF or CR LF.\n";

// Filled by parse_args in argument order; first and second are positional and mean different files
// per command, which run sorts out.
struct Options {
  const char* command = nullptr;
  const char* first = nullptr;
  const char* second = nullptr;
  bool encipher = false;
  const char* key = nullptr;
};

// Always returns false, so callers can write `return fail(...)` or `ok || fail(...)` and report
// and fail in one expression.
bool fail(const char* message, const char* what = nullptr) {
  if (what)
    std::fprintf(stderr, "qortexts: %s: %s\n", message, what);
  else
    std::fprintf(stderr, "qortexts: %s\n", message);
  return false;
}

bool parse_args(int argc, char** argv, Options& o) {
  // The --help check is not needed here because main handles it before parsing.
  if (argc < 2) return fail("no command given (try --help)");
  o.command = argv[1];
  if (std::strcmp(o.command, "write") != 0 && std::strcmp(o.command, "append") != 0)
    return fail("unknown command", o.command);
  for (int k = 2; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (a == "--encipher") {
      o.encipher = true;
    } else if (a == "--key") {
      if (k + 1 >= argc) return fail("--key needs a value");
      o.key = argv[++k];
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option", argv[k]);
    } else if (!o.first) {
      o.first = argv[k];
    } else if (!o.second) {
      o.second = argv[k];
    } else {
      return fail("too many arguments", argv[k]);
    }
  }
  // Both commands need exactly two file names; a single one stops here.
  if (!o.second) return fail("missing file name (try --help)");
  if (o.key && !o.encipher) return fail("--key needs --encipher");
  // Only a key given with --key is checked here; a key from the environment is checked in run once
  // it is chosen.
  if (o.key && std::strlen(o.key) != 4) return fail("the key must be four characters");
  return true;
}

bool read_file(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return fail("cannot open", path);
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok || fail("cannot read", path);
}

bool write_file(const char* path, const char* mode, const std::string& bytes) {
  FILE* f = std::fopen(path, mode);
  if (!f) return fail("cannot open for writing", path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close result is checked too, since buffered bytes may only fail to reach the file when it
  // is flushed at close.
  const bool closed = std::fclose(f) == 0;
  return (written && closed) || fail("cannot write", path);
}

bool run(const Options& o) {
  const bool append = std::strcmp(o.command, "append") == 0;
  // The positions swap between commands: `append rt.bin msgs.txt` gives text_path msgs.txt and
  // out_path rt.bin, while `write msgs.txt out.bin` gives text_path msgs.txt and out_path out.bin.
  const char* text_path = append ? o.second : o.first;
  const char* out_path = append ? o.first : o.second;
  std::string source;
  if (!read_file(text_path, source)) return false;
  std::string key;
  if (o.encipher) {
    const char* env = std::getenv("QORLUNE_TEXT_KEY");
    // Key precedence is --key, then QORLUNE_TEXT_KEY if set and non-empty, then
    // qor::kDefaultTextKey; without --encipher the key stays empty.
    key = o.key ? o.key : (env && *env ? env : qor::kDefaultTextKey);
    if (key.size() != 4) return fail("the key must be four characters (QORLUNE_TEXT_KEY)");
  }
  const std::string block = qor::build_text_block(source, o.encipher, key);
  // An empty result from build_text_block is reported as a text file too large for the block.
  if (block.empty()) return fail("text file too large", text_path);
  if (append) {
    // Appending to something that is not there is a build mistake, not a new file.
    FILE* probe = std::fopen(out_path, "rb");
    if (!probe) return fail("cannot open", out_path);
    std::fclose(probe);
  }
  // "ab" would create a missing runtime, which the probe above prevents; "wb" truncates any
  // existing OUT.
  return write_file(out_path, append ? "ab" : "wb", block);
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument equal to --help or -h wins, wherever it appears, even after an unknown command or
  // as the value of --key.
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  Options o;
  if (!parse_args(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  return run(o) ? 0 : 1;
}
