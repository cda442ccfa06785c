// Fuzzes the command lines of qorasm, qorkit and qortexts: the input is one
// argument per line, the first naming the tool, run over a scratch directory
// laid out afresh each time with one file of every kind the tools read, a
// folder and an empty file. Every command ends with status 0, 1 or 2, never
// by a crash. Arguments that could reach outside the scratch directory (an
// absolute path, "..") are left out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "qorasm.h"
#include "qorkit.h"
#include "qortexts.h"
#include "resources/image_writers.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxWords = 24;

const char kSource[] =
    "process main\n"
    "    push \"ran\"\n"
    "    push 7\n"
    "    call_builtin exit\n"
    "end\n";

// name, contents; written afresh before every command.
std::vector<std::pair<std::string, Bytes>> fixtures;

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void make_fixtures() {
  qorasm::Result game = qorasm::assemble(kSource);
  if (!game.ok) std::abort();
  qorkit::Palette pal{};
  for (int i = 0; i < 768; i++) pal[size_t(i)] = uint8_t((i * 7) % 64);
  const uint8_t pixels[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  uint32_t argb[256];
  for (uint32_t i = 0; i < 256; i++) argb[i] = 0xFF000000u | i * 0x010305u;
  std::FILE* png = std::fopen("pic.png", "wb");
  if (!png || !qor::write_png(png, pixels, 4, 4, argb) || std::fclose(png) != 0) std::abort();
  qorkit::Graph graph;
  graph.code = 1;
  graph.width = graph.height = 4;
  graph.pixels.assign(pixels, pixels + 16);
  std::string error;
  Bytes pack;
  fixtures = {
      {"game.qasm", text_bytes(kSource)},
      {"game.qor", game.image},
      {"pic.png", file_bytes("pic.png")},
      {"game.pal", qorkit::build_pal(pal)},
      {"one.map", qorkit::build_map(pal, graph)},
      {"colours.txt", text_bytes("0 0 0\n255 128 0 orange\n")},
      {"texts.txt", text_bytes("100 \"Out of memory.\"\n101 \"Key out of range.\"\n")},
      {"runtime", text_bytes("not really a runtime, but a file to append to")},
      {"empty", {}},
      {"res/DATA.TXT", text_bytes("resource")},
  };
  for (const auto& [name, bytes] : fixtures) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
  }
  if (!qorkit::make_pack(game.image, {"colours.txt", "one.map"}, &pack, &error)) std::abort();
  fixtures.emplace_back("game.dat", pack);
}

void lay_out_scratch() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path(), ec);
  fs::create_directory("res", ec);
  fs::create_directory("folder", ec);
  for (const auto& [name, bytes] : fixtures) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

bool stays_inside(std::string_view word) {
  return !word.empty() && word[0] != '/' && word.find("..") == std::string_view::npos;
}

std::FILE* sink = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::enter_scratch_dir("tools_fuzz");
  std::error_code ec;
  fs::create_directory("res", ec);
  make_fixtures();
  sink = std::fopen("/dev/null", "w");
  if (!sink) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && words.size() < kMaxWords) {
    size_t nl = rest.find('\n');
    std::string_view word = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // An argument holds no zero byte; the tool's own name may be anything.
    if (word.find('\0') != std::string_view::npos) continue;
    if (words.empty() || stays_inside(word)) words.emplace_back(word);
  }
  if (words.empty()) return 0;
  int (*tool)(int, char**, std::FILE*, std::FILE*) = nullptr;
  if (words[0] == "qorasm") tool = qorasm::command_line;
  if (words[0] == "qorkit") tool = qorkit::command_line;
  if (words[0] == "qortexts") tool = qortexts::command_line;
  if (!tool) return 0;

  lay_out_scratch();
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int status = tool(int(words.size()), argv.data(), sink, sink);
  if (status < 0 || status > 2) std::abort();
  return 0;
}
