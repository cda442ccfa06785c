// The export pool, the external function table and plug-in loading, in
// process: the probe plug-in (tests/plugins/probe.c) in its variants is
// copied into a scratch directory and loaded from there.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugins/plugins.h"
#include "process_runner.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

class Plugins : public testing::Test {
 protected:
  void SetUp() override { plugins_reset(); }
  void TearDown() override { plugins_reset(); }

  // Copies test plug-in `variant` into the scratch directory as `as`.
  void copy_probe(const std::string& variant, const std::string& as) {
    fs::copy_file(std::string(QORLUNE_TEST_PLUGINS) + "/" + variant + ".so", dir.path() + "/" + as,
                  fs::copy_options::overwrite_existing);
  }

  // What `f` prints on standard output.
  template <typename F>
  std::string printed(F f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  qortest::ScratchDir dir;
};

int marker_a, marker_b, marker_c;

TEST_F(Plugins, ThePoolKeepsTheFirstExportOfAName) {
  dll_error = nullptr;  // as after a good load
  EXPECT_EQ(QOR_export("one", &marker_a), 1);
  EXPECT_EQ(QOR_export("one", &marker_b), 0);
  EXPECT_EQ(QOR_import("one"), &marker_a);
  EXPECT_EQ(QOR_import("two"), nullptr);
  EXPECT_EQ(QOR_export(nullptr, &marker_a), 0);
  EXPECT_EQ(pool_size(), 1);
}

TEST_F(Plugins, NothingIsFoundWhileALoadHasFailed) {
  EXPECT_STREQ(dll_error, "No error");  // the start value counts as set
  QOR_export("one", &marker_a);
  EXPECT_EQ(QOR_import("one"), nullptr);
  dll_error = nullptr;
  EXPECT_EQ(QOR_import("one"), &marker_a);
}

TEST_F(Plugins, RemovingAnEntryMovesTheHeadIntoItsPlace) {
  dll_error = nullptr;
  QOR_export("a", &marker_a);
  QOR_export("b", &marker_b);
  QOR_export("c", &marker_c);  // the head
  QOR_RemoveExport("a");
  EXPECT_EQ(QOR_import("a"), nullptr);
  EXPECT_EQ(QOR_import("b"), &marker_b);
  EXPECT_EQ(QOR_import("c"), &marker_c);
  QOR_RemoveExport("missing");
  EXPECT_EQ(pool_size(), 2);
  QOR_RemoveExport("c");
  QOR_RemoveExport("b");
  EXPECT_EQ(pool_size(), 0);
  QOR_RemoveExport("b");  // an empty pool
  EXPECT_EQ(QOR_export("a", &marker_b), 1);
}

TEST_F(Plugins, AFullPoolRefusesWithAMessage) {
  std::vector<std::string> names;
  for (int i = 0; i <= kMaxPoolEntries; i++) names.push_back("n" + std::to_string(i));
  for (int i = 0; i < kMaxPoolEntries; i++) ASSERT_EQ(QOR_export(names[size_t(i)].c_str(), &marker_a), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(QOR_export(names.back().c_str(), &marker_a), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("export pool is full"), std::string::npos);
}

void f0() {}
void f1() {}
void f2() {}

void* as_pointer(void (*f)()) {
  void* p;
  std::memcpy(&p, &f, sizeof p);
  return p;
}

std::string hex(void (*f)()) {
  char s[32];
  std::snprintf(s, sizeof s, "%" PRIxPTR, reinterpret_cast<uintptr_t>(as_pointer(f)));
  return s;
}

TEST_F(Plugins, AnnouncedFunctionsTakeSlotsInOrderAndTheTraceShowsWholeAddresses) {
  std::string out = printed([] {
    CNT_export("silent", as_pointer(f0), 1);
    CMP_export("first", as_pointer(f0), 0);
    CMP_export("second", as_pointer(f1), 2);
    CMP_export("third", as_pointer(f2), 1);
  });
  EXPECT_EQ(out, "first[0] " + hex(f0) + " 0 \nsecond[1] " + hex(f1) + " 2 \nthird[2] " + hex(f2) +
                     " 1 \n");
  EXPECT_EQ(nExt, 3);
  EXPECT_EQ(ExternDirs[0], f0);
  EXPECT_EQ(ExternDirs[1], f1);
  EXPECT_EQ(ExternDirs[2], f2);
  // On a 64-bit machine the functions lie above 4 GiB more often than not;
  // the trace keeps every digit either way.
  EXPECT_EQ(std::strtoull(hex(f1).c_str(), nullptr, 16), reinterpret_cast<uintptr_t>(as_pointer(f1)));
}

TEST_F(Plugins, AFullFunctionTableRefusesWithAMessage) {
  printed([] {
    for (int i = 0; i < kExternCount; i++) CMP_export("f", as_pointer(f0), 0);
  });
  testing::internal::CaptureStderr();
  std::string out = printed([] { CMP_export("late", as_pointer(f1), 0); });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("late was not added"), std::string::npos);
  EXPECT_EQ(out, "");
  EXPECT_EQ(nExt, kExternCount);
  EXPECT_EQ(ExternDirs[kExternCount - 1], f0);
}

TEST_F(Plugins, FailedLoadsSayWhyAndSetTheError) {
  copy_probe("probe_nomain", "nomain.so");
  copy_probe("probe_nolib", "nolib.so");
  std::FILE* f = std::fopen("junk.so", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a shared object", f);
  std::fclose(f);
  struct Case {
    std::string name, output;
    const char* error;
  };
  const Case cases[] = {
      {"nothere.so", "Loading dll [./nothere.so]\nNot found\n", nullptr},
      {"junk.so", "Loading dll [./junk.so]\nNot found\n", nullptr},
      {"nomain.so", "Loading dll [./nomain.so]\nCouldn't find QOR entrypoint\n",
       "Couldn't find QOR entrypoint"},
      {"nolib.so", "Loading dll [./nolib.so]\nprobe nolib: main, shared 1\nCouldn't find QOR qorlibrary\n",
       "Couldn't find QOR qorlibrary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> name(c.name.begin(), c.name.end());
    name.push_back(0);
    PluginHandle h = reinterpret_cast<PluginHandle>(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(printed([&] { h = QOR_LoadDll(name.data()); }), c.output);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(h, nullptr);
    if (c.error)
      EXPECT_STREQ(dll_error, c.error);
    else
      EXPECT_EQ(dll_error, nullptr);
  }
  // What the closed plug-in exported went with it.
  dll_error = nullptr;
  EXPECT_EQ(QOR_import("probe_nolib"), nullptr);
  EXPECT_EQ(QOR_import(QOR_HOOK_PRE_PROCESS_BUFFER), nullptr);
  EXPECT_EQ(pool_size(), 0);
}

TEST_F(Plugins, ANameWithBackslashesOpensTheSameFile) {
  fs::create_directory(dir.path() + "/sub");
  copy_probe("probe_a", "sub/a.so");
  char name[] = "sub\\a.so";
  COM_export = CMP_export;
  std::string out = printed([&] { load_plugin(name); });
  EXPECT_STREQ(name, "sub/a.so");  // rewritten in place, as the game sees it
  EXPECT_EQ(out.rfind("Loading dll [./sub/a.so]\nprobe a: main, shared 1\nvalue[0] ", 0), 0u) << out;
  EXPECT_EQ(nDLL, 1);
  EXPECT_EQ(nExt, 3);
  EXPECT_EQ(dll_error, nullptr);
}

TEST_F(Plugins, UnloadingRunsEndEntriesLastFirstAndForgetsTheirEntries) {
  copy_probe("probe_a", "a.so");
  copy_probe("probe_b", "b.so");
  copy_probe("probe_noend", "noend.so");
  COM_export = CMP_export;
  dll_error = nullptr;
  QOR_export("runtime", &marker_a);
  char a[] = "a.so", b[] = "b.so", n[] = "noend.so";
  std::string out = printed([&] {
    load_plugin(a);
    load_plugin(b);
    load_plugin(n);
  });
  EXPECT_NE(out.find("probe b: main, shared 0"), std::string::npos) << out;
  ASSERT_EQ(nDLL, 3);
  ASSERT_EQ(nExt, 9);
  EXPECT_NE(QOR_import("probe_noend"), nullptr);
  out = printed([] { unload_plugins(); });
  EXPECT_EQ(out, "probe b: end, 0 drawn, 0 palettes\nprobe a: end, 0 drawn, 0 palettes\n");
  EXPECT_EQ(nDLL, 0);
  // Only the runtime's entry is left: the one without an end entry lost
  // its exports too, and no slot names a closed function.
  EXPECT_EQ(pool_size(), 1);
  EXPECT_EQ(QOR_import("runtime"), &marker_a);
  for (ExternFn f : ExternDirs) EXPECT_EQ(f, nullptr);
}

TEST_F(Plugins, AFullPluginTableRefusesFurtherLoads) {
  copy_probe("probe_a", "a.so");
  nDLL = kMaxPlugins;  // the slots stay empty: nothing is loaded by this test
  char a[] = "a.so";
  testing::internal::CaptureStderr();
  std::string out = printed([&] { load_plugin(a); });
  std::string err = testing::internal::GetCapturedStderr();
  nDLL = 0;
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("a.so was not loaded: 128 plug-ins are loaded already"), std::string::npos) << err;
}

TEST_F(Plugins, AutoLoadKeepsOnlyWhatAsksForItAndAnnouncesNothing) {
  // Listed alphabetically: "a" has no "Autoload" and is closed; "b" asks
  // for it; "c" stays because the name is in the pool by then.
  copy_probe("probe_a", "a.so");
  copy_probe("probe_auto", "b.so");
  copy_probe("probe_noend", "c.so");
  std::string out = printed([] { LookForAutoLoadDlls(); });
  EXPECT_EQ(out,
            "Loading dll [./a.so]\nprobe a: main, shared 1\n"
            "Loading dll [./b.so]\nprobe auto: main, shared 1\n"
            "Loading dll [./c.so]\nprobe noend: main, shared 0\n");
  EXPECT_EQ(nDLL, 2);
  EXPECT_EQ(nExt, 0);
  EXPECT_EQ(QOR_import("probe_a"), nullptr);
  EXPECT_NE(QOR_import("probe_auto"), nullptr);
  EXPECT_NE(QOR_import("probe_shared"), nullptr);  // b's, a's went with a
}

TEST_F(Plugins, NoPluginsLeaveTheStartValue) {
  printed([] { LookForAutoLoadDlls(); });
  EXPECT_EQ(nDLL, 0);
  EXPECT_STREQ(dll_error, "No error");
}

}  // namespace
}  // namespace qor
