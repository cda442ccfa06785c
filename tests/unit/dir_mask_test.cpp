// The directory search's wildcard matching, checked against the C library's
// fnmatch (with backslash as an ordinary character) as an independent judge.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths.h"

namespace {

bool judge(const std::string& mask, const std::string& name) {
  return fnmatch(mask.c_str(), name.c_str(), FNM_NOESCAPE) == 0;
}

TEST(DirMask, AgreesWithFnmatchOnChosenCases) {
  const char* const masks[] = {"*.*",   "*",        "*.txt", "?.*",    "[ab]*", "[!a]*",   "[^a]*", "[a-c]?.t*",
                               "a\\b",  "x[1].map", "x[",    "[]a]*",  "[a-]*", "*[",      "**a**", "a*b*c",
                               "",      "*.",       "?",     "[z-a]*", "\\*",   "star*.f?g", "*/*"};
  const char* const names[] = {"a.txt", "b.dat", "noext", "c.t",  "x1.map", "x[1].map", "x[",   "]", "a\\b",
                               "abc",   "aXbYc", "-x",    "",     "a",      "star.fpg", "..",   "a.", "\\*",
                               "d/e"};
  for (const char* m : masks)
    for (const char* n : names) EXPECT_EQ(qor::mask_matches(m, n), judge(m, n)) << "mask " << m << ", name " << n;
}

// Every mask of up to five characters from a small alphabet against every
// name of up to four characters from another.
TEST(DirMask, AgreesWithFnmatchOnEveryShortMask) {
  const std::string mask_chars = "ab*?";
  const std::string name_chars = "ab.";
  std::vector<std::string> masks{""}, names{""};
  for (size_t k = 0; masks[k].size() < 5; k++)
    for (char c : mask_chars) masks.push_back(masks[k] + c);
  for (size_t k = 0; names[k].size() < 4; k++)
    for (char c : name_chars) names.push_back(names[k] + c);
  int disagreements = 0;
  for (const std::string& m : masks)
    for (const std::string& n : names)
      if (qor::mask_matches(m.c_str(), n.c_str()) != judge(m, n) && ++disagreements < 10)
        ADD_FAILURE() << "mask " << m << ", name " << n;
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
