// qorasm: assemble, disassemble, and build self-contained games.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "qorasm.h"

namespace {

// Printed on --help to standard output, and to standard error when no input is named.
const char kUsage[] =
    "usage:\n"
    "  qorasm SOURCE [-o IMAGE]      assemble SOURCE into a program image\n"
    "                                (default IMAGE: SOURCE with the extension .qor)\n"
    "  qorasm -d IMAGE [-o FILE]     disassemble IMAGE to standard output (or FILE)\n"
    "  qorasm --self-contained RUNTIME [--data FILE] INPUT -o OUT\n"
    "                                append INPUT (a source or an image) and the optional\n"
    "                                data block FILE to a copy of RUNTIME, as one game\n"
    "  qorasm --help                 this text\n"
    "\n"
    "The assembly language is described in docs/assembly.md.\n";

// Every failure of this program exits with status 1.
int fail(const std::string& msg) {
  std::cerr << "qorasm: " << msg << "\n";
  return 1;
}

// Reads the whole file; only a stream error (bad), not reaching the end of the file, counts as a
// failure.
bool read_file(const std::string& path, std::vector<uint8_t>* out, std::string* err) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *err = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  // istreambuf_iterator copies the bytes as they are, with no text translation.
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    *err = "cannot read '" + path + "'";
    return false;
  }
  return true;
}

bool write_file(const std::string& path, const void* data, size_t size, std::string* err) {
  // trunc empties an existing file before writing.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(static_cast<const char*>(data), std::streamsize(size));
  // Closing explicitly makes a flush failure show up in the stream state checked next.
  if (f) f.close();
  if (!f) {
    *err = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// Images hold zero bytes in their stub; source text does not.
bool looks_like_image(const std::vector<uint8_t>& bytes) {
  // Scans at most the first 4096 bytes for a zero byte.
  size_t n = std::min<size_t>(bytes.size(), 4096);
  return std::memchr(bytes.data(), 0, n) != nullptr;
}

// Assembles `path` unless it already is an image.
bool image_of(const std::string& path, std::vector<uint8_t>* image, std::string* err) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, &bytes, err)) return false;
  // An image is checked by decode_image and then returned exactly as read.
  if (looks_like_image(bytes)) {
    qorasm::ImageParts parts;
    if (!qorasm::decode_image(bytes, &parts, err)) {
      *err = path + ": " + *err;
      return false;
    }
    *image = std::move(bytes);
    return true;
  }
  qorasm::Result r = qorasm::assemble(std::string(bytes.begin(), bytes.end()), path);
  // Only the error text is handed back; warnings in r are not printed here.
  if (!r.ok) {
    *err = r.error;
    return false;
  }
  *image = std::move(r.image);
  return true;
}

}  // namespace

// Parses all arguments, checks the combinations, then runs disassembly, self-contained build or
// plain assembly, the first that applies.
int main(int argc, char** argv) {
  std::string input, output, runtime, data;
  bool disasm = false, self_contained = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the next argument as the option's value, or "" at the end of argv, so a missing value
    // fails like an empty one.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    // --help ends the run at once, before later arguments are checked.
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "-d" || a == "--disassemble") {
      disasm = true;
    } else if (a == "-o") {
      output = value();
      if (output.empty()) return fail("-o needs a file name");
    } else if (a == "--self-contained") {
      self_contained = true;
      runtime = value();
      if (runtime.empty()) return fail("--self-contained needs the runtime file");
    } else if (a == "--data") {
      data = value();
      if (data.empty()) return fail("--data needs a file name");
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option '" + a + "' (see qorasm --help)");
    } else if (input.empty()) {
      input = a;
    } else {
      return fail("more than one input file ('" + input + "' and '" + a + "')");
    }
  }
  if (input.empty()) {
    std::cerr << kUsage;
    return 1;
  }
  if (disasm && self_contained) return fail("-d and --self-contained do not go together");
  if (!data.empty() && !self_contained) return fail("--data only goes with --self-contained");

  std::string err;
  if (disasm) {
    std::vector<uint8_t> image;
    if (!read_file(input, &image, &err)) return fail(err);
    std::string text;
    if (!qorasm::disassemble(image, &text, &err)) return fail(input + ": " + err);
    if (output.empty()) {
      std::cout << text;
      return std::cout.good() ? 0 : fail("cannot write the listing");
    }
    return write_file(output, text.data(), text.size(), &err) ? 0 : fail(err);
  }

  std::vector<uint8_t> image;
  if (self_contained) {
    if (output.empty()) return fail("--self-contained needs -o OUT");
    std::vector<uint8_t> rt, block;
    if (!read_file(runtime, &rt, &err)) return fail(err);
    // The runtime and data block are read before the input is assembled, so a missing file fails
    // before any assembly is done.
    if (!data.empty() && !read_file(data, &block, &err)) return fail(err);
    if (!image_of(input, &image, &err)) return fail(err);
    std::vector<uint8_t> out = qorasm::make_self_contained(rt, image, block);
    if (!write_file(output, out.data(), out.size(), &err)) return fail(err);
    std::error_code ec;
    namespace fs = std::filesystem;
    // Execute bits are added best effort; a failure only sets ec, and the exit status stays 0.
    fs::permissions(output, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return 0;
  }

  std::vector<uint8_t> bytes;
  if (!read_file(input, &bytes, &err)) return fail(err);
  if (looks_like_image(bytes))
    return fail("'" + input + "' looks like a program image, not source (use -d to disassemble)");
  qorasm::Result r = qorasm::assemble(std::string(bytes.begin(), bytes.end()), input);
  if (!r.ok) {
    std::cerr << r.error << "\n";
    return 1;
  }
  // "level.src" becomes "level.qor"; with no -o, an input already ending in .qor maps to itself
  // and is refused on the next line.
  if (output.empty()) output = std::filesystem::path(input).replace_extension(".qor").string();
  if (output == input) return fail("the output would overwrite the source; name it with -o");
  return write_file(output, r.image.data(), r.image.size(), &err) ? 0 : fail(err);
}
