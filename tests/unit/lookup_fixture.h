// A fixture for lookup tests: each test runs in its own empty directory,
// with a clean runtime, and returns to the starting directory after.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"
#include "runtime/runtime.h"

namespace qortest {

class LookupDirTest : public testing::Test {
 protected:
  void SetUp() override {
    qor::runtime_reset();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    start_ = buf;
    root_ = make_temp_dir();
    enter_fresh_dir();
  }
  void TearDown() override {
    qor::runtime_reset();
    EXPECT_EQ(chdir(start_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Moves into a new empty directory under this test's root.
  void enter_fresh_dir() {
    std::string d = root_ + "/" + std::to_string(dirs_++);
    std::filesystem::create_directories(d);
    ASSERT_EQ(chdir(d.c_str()), 0);
  }
  // Writes a file relative to the current directory, making its directories.
  static void put(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    write_text(path, text);
  }
  static void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    write_file(path, bytes);
  }
  // Calls `open` on a writable copy of `name`, keeping what it printed.
  static std::FILE* call_quietly(std::FILE* (*open)(char*), const char* name, std::string* trace) {
    std::string buf = name;
    testing::internal::CaptureStdout();
    std::FILE* f = open(buf.data());
    std::string out = testing::internal::GetCapturedStdout();
    if (trace) *trace = out;
    return f;
  }
  static std::string read_all(std::FILE* f) {
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
  }

  std::string start_, root_;
  int dirs_ = 0;
};

}  // namespace qortest
