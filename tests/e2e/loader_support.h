// Helpers for the loader, error and command-line tests: running the real
// runtime (its output without the video-mode lines), writing images and
// runtime copies, and editing image bytes.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "process_runner.h"
#include "qorasm.h"

namespace loadtest {

using Bytes = std::vector<uint8_t>;
using Env = std::vector<std::pair<std::string, std::string>>;

inline const std::string kRuntime = QORLUNE_BIN;
inline const std::string kQortexts = QORTEXTS_BIN;
inline const std::string kTextSource = std::string(QORLUNE_SOURCE_DIR) + "/src/core/messages_en.txt";

// Everything the runtime prints when no image is named.
inline const std::string kBanner = "Qorlune Run time library - version 2.02a - ";
inline const std::string kNeedsImage = "Error: Needs a QOR executable to load.\n";
inline const std::string kCannotOpen = "Error: Needs a QOR executable to load!\n";
inline const std::string kUnknownFormat = "Unknown qor code, aborting\n";
inline const std::string kOutOfMemory = "Error: Out of memory!";

// Every way the loader refuses an image (format 0x73 prints nothing).
inline bool is_loader_message(const std::string& out) {
  return out == kNeedsImage || out == kCannotOpen || out == kUnknownFormat || out == kOutOfMemory ||
         out.empty();
}

// Options that would change a run must not leak in from the caller's environment.
inline Env clean_env(Env extra = {}) {
  Env env = {{"QORLUNE_FRAMES", ""},     {"QORLUNE_TEXT_KEY", ""}, {"QORLUNE_DISPATCH", ""},
             {"QORLUNE_HELP", ""},       {"QORLUNE_VERSION", ""},  {"QORLUNE_CONFIG", ""},
             {"QORLUNE_FULLSCREEN", ""}, {"QORLUNE_WINDOW", ""},   {"QORLUNE_TITLE", ""}};
  for (auto& e : extra) env.push_back(std::move(e));
  return env;
}

// The runtime's standard output in `output` (what these tests check: the
// lines of the contract), its standard error in `errors`.
inline qortest::CommandRun run_runtime(const std::vector<std::string>& args, const std::string& cwd,
                                       Env env = {}) {
  std::vector<std::string> argv = {kRuntime};
  argv.insert(argv.end(), args.begin(), args.end());
  qortest::CommandRun r = qortest::run_command_split(argv, cwd, clean_env(std::move(env)), 30);
  r.output = qortest::without_video_lines(r.output);
  return r;
}

// As run_runtime, with standard output in `output` (without the video-mode
// lines) and standard error in `errors`.
inline qortest::CommandRun run_runtime_split(const std::vector<std::string>& args,
                                             const std::string& cwd, Env env = {}) {
  std::vector<std::string> argv = {kRuntime};
  argv.insert(argv.end(), args.begin(), args.end());
  qortest::CommandRun r = qortest::run_command_split(argv, cwd, clean_env(std::move(env)), 30);
  r.output = qortest::without_video_lines(r.output);
  return r;
}

// Runs any file (a runtime copy, a self-contained game) by the word given;
// standard output and error apart, as run_runtime.
inline qortest::CommandRun run_file(const std::vector<std::string>& argv, const std::string& cwd,
                                    Env env = {}) {
  qortest::CommandRun r = qortest::run_command_split(argv, cwd, clean_env(std::move(env)), 30);
  r.output = qortest::without_video_lines(r.output);
  return r;
}

inline std::string save(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::string path = dir + "/" + name;
  qortest::write_file(path, bytes);
  return path;
}

inline std::string save_executable(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::string path = save(dir, name, bytes);
  if (chmod(path.c_str(), 0755) != 0) ADD_FAILURE() << "cannot make " << path << " executable";
  return path;
}

inline uint32_t get_u32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
inline void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
inline void append_u32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  put_u32(b, b.size() - 4, v);
}

// Byte offset of header word i in an image written by the assembler.
inline size_t header_at(const Bytes& image, int i) {
  return (image[2] == 0x90 ? 11984u : 602u) + 4u * unsigned(i);
}
inline Bytes with_header(Bytes image, int i, uint32_t value) {
  put_u32(image, header_at(image, i), value);
  return image;
}
inline int32_t header_word(const Bytes& image, int i) {
  return int32_t(get_u32(image, header_at(image, i)));
}

inline Bytes runtime_bytes() { return qortest::read_file(kRuntime); }

// The built runtime cut just before its message-text block (its last four
// bytes give the block's length).
inline Bytes runtime_without_block() {
  Bytes b = runtime_bytes();
  uint32_t len = get_u32(b, b.size() - 4);
  EXPECT_LT(size_t(len) + 4, b.size());
  b.resize(b.size() - 4 - len);
  return b;
}

// The English text the runtime ships for error n, read from the text source.
inline std::string english_text(int n) {
  std::ifstream f(kTextSource);
  std::string line, prefix = std::to_string(n) + " \"";
  while (std::getline(f, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    size_t end = line.find('"', prefix.size());
    return line.substr(prefix.size(), end - prefix.size());
  }
  ADD_FAILURE() << "no text for error " << n << " in " << kTextSource;
  return "?";
}

// A program that prints `text` and exits with `status`.
inline std::string exit_program(const std::string& text, int status) {
  return "process main\n    push \"" + text + "\"\n    push " + std::to_string(status) +
         "\n    call_builtin exit\nend\n";
}

// A program that raises error 101 (key(0)) and, if that returns, prints
// "carried on" and exits with 5.
inline const std::string kKeyZeroProgram = R"(
process main
    push 0
    call_builtin key
    pop
    push "carried on"
    push 5
    call_builtin exit
end
)";

// A program that prints its ten argument slots joined by '|' (an empty
// string where a slot holds no argument) and exits with the argument count.
inline std::string join_arguments_program() {
  std::string s = "process main\n    push_global arguments\n";
  for (int i = 1; i < 10; i++)
    s += "    push '|'\n    string_concat\n    push_global arguments+" + std::to_string(i) +
         "\n    string_concat\n";
  return s + "    push_global argument_count\n    call_builtin exit\nend\n";
}

// What join_arguments_program prints for these arguments.
inline std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (size_t i = 0; i < 10; i++) s += (i ? "|" : "") + (i < args.size() ? args[i] : "");
  return s + "\n";
}

// A program that counts its frames and, in frame `k`, prints "reached" and
// exits with status k; it never ends by itself before that.
inline std::string frame_counter_program(int k) {
  return ".global count\nprocess main\n@loop:\n    push count\n    pre_inc\n    push " +
         std::to_string(k) +
         "\n    eq\n    jump_false @next\n    push \"reached\"\n    push " + std::to_string(k) +
         "\n    call_builtin exit\n@next:\n    frame\n    jump @loop\nend\n";
}

inline std::string error_report(int n, const std::string& builtin) {
  return "Error " + std::to_string(n) + " (" + builtin + ") " + english_text(n) + "\n\n";
}

}  // namespace loadtest
