// The built-in reference: the hand-kept argument lists agree with the list of
// built-ins, and docs/builtins.md lists every built-in under the number,
// name and argument count the runtime dispatches by, with what this version
// does with a call.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/builtin_names.h"
#include "reference.h"
#include "runtime/builtins.h"

namespace {

using qorasm::BuiltinDoc;

TEST(BuiltinReference, EveryArgumentListNamesAsManyArgumentsAsTheBuiltInTakes) {
  std::set<int> seen;
  for (int i = 0; i < qorasm::kBuiltinDocCount; i++) {
    const BuiltinDoc& d = qorasm::kBuiltinDocs[i];
    ASSERT_GE(d.number, 0);
    ASSERT_LT(d.number, qor::kBuiltinCount);
    EXPECT_TRUE(seen.insert(d.number).second) << "two rows for " << qor::fname[d.number];
    // Counted here from the separators, independently of the generator.
    std::string a = d.arguments;
    int commas = 0;
    for (size_t at = a.find(','); at != std::string::npos; at = a.find(',', at + 1)) commas++;
    const int named = a.empty() ? 0 : commas + 1;
    EXPECT_EQ(named, qor::kBuiltinArgs[d.number]) << qor::fname[d.number] << ": " << a;
    EXPECT_EQ(qorasm::argument_count(d.arguments), named) << qor::fname[d.number];
    EXPECT_STRNE(d.result, "") << qor::fname[d.number];
  }
  // Every built-in that takes its arguments has a row; the names that the
  // language leaves without an implementation have none.
  for (int n = 0; n < qor::kBuiltinCount; n++)
    EXPECT_EQ(seen.count(n) == 1, qor::kBuiltinArgs[n] >= 0) << qor::fname[n];
}

TEST(BuiltinReference, SupportFollowsTheRegistry) {
  for (int n = 0; n < qor::kBuiltinCount; n++) {
    qorasm::BuiltinSupport want = qor::kBuiltinArgs[n] < 0 ? qorasm::BuiltinSupport::kNameOnly
                                  : qor::builtin_implementation(n) ? qorasm::BuiltinSupport::kImplemented
                                                                    : qorasm::BuiltinSupport::kMissing;
    EXPECT_EQ(qorasm::builtin_support(n), want) << qor::fname[n];
  }
  // Numbers the language gives no implementation (written out by hand).
  for (int n : {79, 80, 81, 88, 92, 100, 132, 137})
    EXPECT_EQ(qorasm::builtin_support(n), qorasm::BuiltinSupport::kNameOnly) << n;
}

std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  size_t at = 1;
  while (at < row.size()) {
    size_t end = row.find(" |", at);
    if (end == std::string::npos) break;
    std::string c = row.substr(at, end - at);
    if (!c.empty() && c[0] == ' ') c.erase(0, 1);
    cells.push_back(c);
    at = end + 2;
  }
  return cells;
}

// The table rows of the committed file, which the build regenerates.
std::vector<std::vector<std::string>> rows_in_reference() {
  std::ifstream in(std::string(QORLUNE_SOURCE_DIR) + "/docs/builtins.md");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line))
    if (line.size() > 2 && line[0] == '|' && line[2] >= '0' && line[2] <= '9')
      rows.push_back(cells_of(line));
  return rows;
}

TEST(BuiltinReference, DocumentListsEveryBuiltInByItsNumber) {
  const std::vector<std::vector<std::string>> rows = rows_in_reference();
  ASSERT_EQ(rows.size(), size_t(qor::kBuiltinCount));
  for (int n = 0; n < qor::kBuiltinCount; n++) {
    const std::vector<std::string>& r = rows[size_t(n)];
    ASSERT_EQ(r.size(), 6u) << n;
    EXPECT_EQ(r[0], std::to_string(n));
    EXPECT_EQ(r[1], std::string("`") + qor::fname[n] + "`");
    EXPECT_EQ(r[2], qor::kBuiltinArgs[n] < 0 ? std::string("—") : std::to_string(qor::kBuiltinArgs[n]));
    const char* here = qor::kBuiltinArgs[n] < 0            ? "none"
                       : qor::builtin_implementation(n) ? "yes"
                                                          : "**no**";
    EXPECT_EQ(r[3], here) << qor::fname[n];
  }
}

// Rows written out by hand from the language's description of the
// built-ins: number, name, argument count and the arguments in order.
TEST(BuiltinReference, DocumentGivesArgumentsInCallingOrder) {
  const std::vector<std::vector<std::string>> rows = rows_in_reference();
  ASSERT_EQ(rows.size(), size_t(qor::kBuiltinCount));
  struct Want {
    int number;
    const char* name;
    const char* count;
    const char* arguments;
  };
  const Want wants[] = {
      {0, "`signal`", "2", "target, code"},
      {16, "`write`", "5", "font, x, y, alignment, string"},
      {23, "`xput`", "8", "file, graph, x, y, angle, size, flags, region"},
      {33, "`clear_screen`", "0", "none"},
      {37, "`load_pcm/wav`", "2", "file name, loop flag"},
      {67, "`exit`", "2", "message, code"},
      {88, "`load_wld`", "—", "—"},
      {112, "`sort`", "6", "array, element size, count, key offset, key type, mode"},
      {124, "`fread`", "3", "buffer, count, handle"},
      {148, "`draw`", "8", "type, colour, opacity, region, x0, y0, x1, y1"},
  };
  for (const Want& w : wants) {
    const std::vector<std::string>& r = rows[size_t(w.number)];
    ASSERT_EQ(r.size(), 6u) << w.number;
    EXPECT_EQ(r[1], w.name);
    EXPECT_EQ(r[2], w.count) << w.name;
    EXPECT_EQ(r[4], w.arguments) << w.name;
  }
}

}  // namespace
