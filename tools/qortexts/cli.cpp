// qortexts: writes the message-text block that the runtime reads from the end
// of its own file, either to a file of its own or appended to a runtime.
// Callable as a function (the fuzz tests drive it) that returns the exit
// status and writes only to the streams it is given.
#include "qortexts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/whole_file.h"

namespace qortexts {

namespace {

// Printed to `out` with the help text, and alone to `err` after a command line that parse_args
// refuses.
constexpr char kUsage[] =
    "Usage: qortexts write TEXTFILE OUT [--encipher] [--key K]\n"
    "       qortexts append RUNTIME TEXTFILE [--encipher] [--key K]\n"
    "       qortexts --help\n";

// Printed only for --help or -h, after the usage lines.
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
    "a comment to the end of the line. Lines may end in LF or CR LF.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be written, 2 for a wrong\n"
    "command line or an input file that cannot be used.\n";

// Exit statuses.
constexpr int kFailed = 1;
// The status every Cli::fail call gets unless it names another; only write_file passes kFailed.
constexpr int kBadInput = 2;

// The pointers point into argv. What `first` and `second` mean depends on the command (write:
// TEXTFILE then OUT; append: RUNTIME then TEXTFILE), and run sorts that out.
struct Options {
  const char* command = nullptr;
  const char* first = nullptr;
  const char* second = nullptr;
  bool encipher = false;
  const char* key = nullptr;
};

// Where messages go, and the status of the first failure.
struct Cli {
  std::FILE* err;
  int status = 0;

  // Prints "qortexts: MESSAGE: WHAT" (or just the message), records `why` as the exit status and
  // returns false, so a caller can write `return cli.fail(...)`.
  bool fail(int why, const std::string& message, const char* what = nullptr) {
    if (what)
      std::fprintf(err, "qortexts: %s: %s\n", message.c_str(), what);
    else
      std::fprintf(err, "qortexts: %s\n", message.c_str());
    status = why;
    return false;
  }
  bool fail(const std::string& message, const char* what = nullptr) { return fail(kBadInput, message, what); }
};

bool parse_args(Cli& cli, int argc, char** argv, Options& o) {
  auto fail = [&](const char* message, const char* what = nullptr) { return cli.fail(message, what); };
  if (argc < 2) return fail("no command given (try --help)");
  o.command = argv[1];
  // The command must be argv[1], so "qortexts --encipher write ..." is refused as an unknown
  // command.
  if (std::strcmp(o.command, "write") != 0 && std::strcmp(o.command, "append") != 0)
    return fail("unknown command", o.command);
  // Options may come before, between or after the two file names.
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
  // Both file names are required; only checking the second is enough because `first` is always
  // filled before it.
  if (!o.second) return fail("missing file name (try --help)");
  if (o.key && !o.encipher) return fail("--key needs --encipher");
  // strlen counts bytes, so a key of non-ASCII characters fails unless it is four bytes long.
  if (o.key && std::strlen(o.key) != 4) return fail("the key must be four characters");
  return true;
}

// The text file: readable, bounded, and text (a zero byte means a binary
// file, such as a runtime named in the wrong place).
bool read_text_file(Cli& cli, const char* path, std::string& out) {
  // An empty reason means success; a file over the tool's size limit comes back with a reason too.
  std::string why = qor::read_whole_file(path, qor::kMaxToolInputBytes, &out);
  if (!why.empty()) return cli.fail("cannot read " + std::string(path), why.c_str());
  size_t zero = out.find('\0');
  if (zero != std::string::npos)
    return cli.fail(std::string(path) + ": not a text file (a zero byte at offset " +
                    std::to_string(zero) + ")");
  return true;
}

bool write_file(Cli& cli, const char* path, const char* mode, const std::string& bytes) {
  FILE* f = std::fopen(path, mode);
  if (!f) return cli.fail(kFailed, "cannot open for writing", path);
  // fclose runs even when fwrite came up short, so the file is always closed; a failing close
  // counts as a failed write because buffered bytes are only flushed there.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return (written && closed) || cli.fail(kFailed, "cannot write", path);
}

bool run(Cli& cli, const Options& o) {
  // For append the argument order is RUNTIME TEXTFILE, the reverse of write.
  const bool append = std::strcmp(o.command, "append") == 0;
  const char* text_path = append ? o.second : o.first;
  const char* out_path = append ? o.first : o.second;
  std::string source;
  if (!read_text_file(cli, text_path, source)) return false;
  std::string key;
  if (o.encipher) {
    const char* env = std::getenv("QORLUNE_TEXT_KEY");
    // The key comes from --key first, then a non-empty QORLUNE_TEXT_KEY, then the default. An
    // empty variable counts as unset.
    key = o.key ? o.key : (env && *env ? env : qor::kDefaultTextKey);
    // Only the environment variable can fail here, since a --key value was already checked in
    // parse_args.
    if (key.size() != 4) return cli.fail("the key must be four characters (QORLUNE_TEXT_KEY)");
  }
  const std::string block = qor::build_text_block(source, o.encipher, key);
  if (block.empty()) return cli.fail("text file too large", text_path);
  if (append) {
    // Appending to something that is not there is a build mistake, not a new
    // file; appending to a directory or a device is one too.
    struct stat st;
    // Without this check, fopen with "ab" would create a missing runtime as a new file holding
    // only the block.
    if (stat(out_path, &st) != 0) return cli.fail("cannot open", out_path);
    if (!S_ISREG(st.st_mode))
      return cli.fail(std::string(out_path) + ": not a regular file, nothing to append to");
  }
  return write_file(cli, out_path, append ? "ab" : "wb", block);
}

}  // namespace

int command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Help is looked for before any parsing, so "qortexts write --help" or even "--key --help"
  // prints help and exits 0.
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--help") == 0 || std::strcmp(argv[k], "-h") == 0) {
      std::fputs(kUsage, out);
      std::fputs(kHelp, out);
      return 0;
    }
  }
  Cli cli{err};
  Options o;
  if (!parse_args(cli, argc, argv, o)) {
    // parse_args only reports through the two-argument fail, so the status here is kBadInput.
    std::fputs(kUsage, err);
    return cli.status;
  }
  // A failed run returns whichever status its fail call recorded: 1 for a file that cannot be
  // written, 2 for bad input.
  return run(cli, o) ? 0 : cli.status;
}

}  // namespace qortexts
