// qorasm's command line: assemble, disassemble, and build self-contained
// games. Callable as a function (the fuzz tests drive it) that returns the
// exit status and writes only to the streams it is given.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qorasm.h"
#include "core/whole_file.h"

namespace qorasm {

namespace {

// Printed to the output stream for --help and to the error stream when no input is named; it is
// the only description the command line gives of its options and exit statuses.
const char kUsage[] =
    "usage:\n"
    "  qorasm SOURCE [-o IMAGE]      assemble SOURCE into a program image\n"
    "                                (default IMAGE: SOURCE with the extension .qor)\n"
    "  qorasm -d IMAGE [-o FILE]     disassemble IMAGE to standard output (or FILE)\n"
    "  qorasm -d --addresses IMAGE   the same, each line ending with the word address of\n"
    "                                its first word (\"the instruction at 1643\" of an error)\n"
    "  qorasm --self-contained RUNTIME [--data FILE] INPUT -o OUT\n"
    "                                append INPUT (a source or an image) and the optional\n"
    "                                data block FILE to a copy of RUNTIME, as one game\n"
    "  qorasm --opcodes              list the instructions: code, mnemonic, words,\n"
    "                                stack effect (popped -> pushed) and meaning\n"
    "  qorasm --help                 this text\n"
    "\n"
    "The assembly language is described in docs/assembly.md, the built-ins in\n"
    "docs/builtins.md. A call of a built-in this version does not run is\n"
    "assembled with a warning on standard error.\n"
    "Every error of a source is reported, one line each (file:line: message).\n"
    "Exit status: 0 on success, 1 when the source has errors or a file cannot be\n"
    "written, 2 for a wrong command line or an input file that cannot be used.\n";

// Exit statuses.
constexpr int kFailed = 1;
// Every failure returns one of these two statuses; success returns 0.
constexpr int kBadInput = 2;

// Holds the two streams a run writes to, so helpers report only there and never to the process's
// own standard streams.
struct Cli {
  std::FILE* out;
  std::FILE* err;

  // Prints "qorasm: MSG" on the error stream and hands back the status, so callers can write
  // `return cli.fail(...)`.
  int fail(int status, const std::string& msg) const {
    std::fprintf(err, "qorasm: %s\n", msg.c_str());
    return status;
  }
};

// "" or "'PATH': why it cannot be used".
std::string read_input(const std::string& path, std::vector<uint8_t>* out) {
  // read_whole_file is given qor::kMaxToolInputBytes as its limit and returns an empty string on
  // success or a reason otherwise, which is prefixed here with the path.
  std::string why = qor::read_whole_file(path, qor::kMaxToolInputBytes, out);
  return why.empty() ? why : "cannot read '" + path + "': " + why;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string* err) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *err = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // Skipping fwrite for an empty buffer lets a zero-length file count as written.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose is checked too, because buffered bytes can fail to reach the file only when it is
  // flushed on close; fclose is evaluated first, so it still runs when the write already failed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *err = "cannot write '" + path + "'";
  return ok;
}

// Images hold zero bytes in their stub; source text does not.
bool looks_like_image(const std::vector<uint8_t>& bytes) {
  // Only the first 4096 bytes are scanned, so a large source is not searched in full; an empty
  // file is never taken as an image.
  size_t n = std::min<size_t>(bytes.size(), 4096);
  return n != 0 && std::memchr(bytes.data(), 0, n) != nullptr;
}

// Assembles `path` unless it already is an image; returns the exit status of
// a failure, or 0.
int image_of(const Cli& cli, const std::string& path, std::vector<uint8_t>* image) {
  std::vector<uint8_t> bytes;
  std::string err = read_input(path, &bytes);
  if (!err.empty()) return cli.fail(kBadInput, err);
  // An image is only checked by decode_image: the parts are discarded and the original bytes are
  // returned unchanged.
  if (looks_like_image(bytes)) {
    qorasm::ImageParts parts;
    if (!qorasm::decode_image(bytes, &parts, &err)) return cli.fail(kBadInput, path + ": " + err);
    *image = std::move(bytes);
    return 0;
  }
  qorasm::Result r = qorasm::assemble(std::string(bytes.begin(), bytes.end()), path);
  // Warnings are printed whether or not assembly succeeds, and before any errors.
  if (!r.warnings.empty()) std::fprintf(cli.err, "%s\n", r.warnings.c_str());
  if (!r.ok) {
    std::fprintf(cli.err, "%s\n", r.error.c_str());
    return kFailed;
  }
  *image = std::move(r.image);
  return 0;
}

}  // namespace

// Parses every argument first, then checks which combinations are allowed, then runs one of
// disassembly, self-contained build or plain assembly, taking the first that applies. Returns 0,
// kFailed or kBadInput.
int command_line(int argc, char** argv, std::FILE* out, std::FILE* err_stream) {
  const Cli cli{out, err_stream};
  std::string input, output, runtime, data;
  bool disasm = false, self_contained = false, addresses = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Consumes the next argument as the option's value; at the end of argv it yields "", so a
    // missing value and an explicitly empty one are rejected alike.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    // --help and --opcodes act at once and end the run, so later arguments, even invalid ones, are
    // never looked at.
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, out);
      return 0;
    } else if (a == "--opcodes") {
      std::string table = qorasm::opcode_reference();
      bool ok = std::fwrite(table.data(), 1, table.size(), out) == table.size() && std::fflush(out) == 0;
      return ok ? 0 : cli.fail(kFailed, "cannot write the opcode list");
    } else if (a == "-d" || a == "--disassemble") {
      disasm = true;
    } else if (a == "--addresses") {
      addresses = true;
    } else if (a == "-o") {
      output = value();
      if (output.empty()) return cli.fail(kBadInput, "-o needs a file name");
    } else if (a == "--self-contained") {
      self_contained = true;
      runtime = value();
      if (runtime.empty()) return cli.fail(kBadInput, "--self-contained needs the runtime file");
    } else if (a == "--data") {
      data = value();
      if (data.empty()) return cli.fail(kBadInput, "--data needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return cli.fail(kBadInput, "unknown option '" + a + "' (see qorasm --help)");
    } else if (input.empty()) {
      input = a;
    } else {
      return cli.fail(kBadInput, "more than one input file ('" + input + "' and '" + a + "')");
    }
  }
  if (input.empty()) {
    std::fputs(kUsage, err_stream);
    return kBadInput;
  }
  // These checks run only after every argument is seen, so the order of options on the command
  // line does not matter.
  if (disasm && self_contained) return cli.fail(kBadInput, "-d and --self-contained do not go together");
  if (!data.empty() && !self_contained) return cli.fail(kBadInput, "--data only goes with --self-contained");
  if (addresses && !disasm) return cli.fail(kBadInput, "--addresses only goes with -d");

  std::string err;
  if (disasm) {
    std::vector<uint8_t> image;
    err = read_input(input, &image);
    if (!err.empty()) return cli.fail(kBadInput, err);
    std::string text;
    if (!qorasm::disassemble(image, &text, &err, addresses)) return cli.fail(kBadInput, input + ": " + err);
    if (output.empty()) {
      bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
      return ok ? 0 : cli.fail(kFailed, "cannot write the listing");
    }
    return write_file(output, text.data(), text.size(), &err) ? 0 : cli.fail(kFailed, err);
  }

  std::vector<uint8_t> image;
  if (self_contained) {
    // -o is required here; the default output name applies only to plain assembly.
    if (output.empty()) return cli.fail(kBadInput, "--self-contained needs -o OUT");
    std::vector<uint8_t> rt, block;
    err = read_input(runtime, &rt);
    // The data file is read only if the runtime was read, so the first failure's message is the
    // one reported.
    if (err.empty() && !data.empty()) err = read_input(data, &block);
    if (!err.empty()) return cli.fail(kBadInput, err);
    // The input is assembled, or checked as an image, only after both other files were read;
    // image_of has already printed its own messages and returns its status.
    if (int status = image_of(cli, input, &image)) return status;
    std::vector<uint8_t> game = qorasm::make_self_contained(rt, image, block);
    if (!write_file(output, game.data(), game.size(), &err)) return cli.fail(kFailed, err);
    std::error_code ec;
    namespace fs = std::filesystem;
    // Adding execute bits is best effort: the error code absorbs any failure, the game file stays
    // written and the exit status is 0.
    fs::permissions(output, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return 0;
  }

  std::vector<uint8_t> bytes;
  err = read_input(input, &bytes);
  if (!err.empty()) return cli.fail(kBadInput, err);
  // Plain assembly refuses an image instead of treating its bytes as source text.
  if (looks_like_image(bytes))
    return cli.fail(kBadInput, "'" + input + "' looks like a program image, not source (use -d to disassemble)");
  qorasm::Result r = qorasm::assemble(std::string(bytes.begin(), bytes.end()), input);
  if (!r.warnings.empty()) std::fprintf(err_stream, "%s\n", r.warnings.c_str());
  if (!r.ok) {
    std::fprintf(err_stream, "%s\n", r.error.c_str());
    return kFailed;
  }
  // The default output swaps the extension: "game.src" becomes "game.qor" and "game" becomes
  // "game.qor".
  if (output.empty()) output = std::filesystem::path(input).replace_extension(".qor").string();
  // With input "game.qor" and no -o, the default output is the input itself, which is refused
  // rather than overwritten.
  if (output == input) return cli.fail(kBadInput, "the output would overwrite the source; name it with -o");
  return write_file(output, r.image.data(), r.image.size(), &err) ? 0 : cli.fail(kFailed, err);
}

}  // namespace qorasm
