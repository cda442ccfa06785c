// Writes the generated references into a docs folder, or checks that the
// files there are what it would write.
//
//   qordocs write DOCS     writes DOCS/builtins.md and DOCS/opcodes.md
//   qordocs check DOCS     exit status 1 when either file differs
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "reference.h"

namespace {

struct Reference {
  const char* file;
  std::string (*text)();
};
const Reference kReferences[] = {
    {"builtins.md", qorasm::builtins_markdown},
    {"opcodes.md", qorasm::opcodes_markdown},
};

bool read(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "write" && mode != "check") {
    std::fputs("usage: qordocs write DOCS | qordocs check DOCS\n", stderr);
    return 2;
  }
  const std::string dir = argv[2];
  int status = 0;
  for (const Reference& r : kReferences) {
    const std::string path = dir + "/" + r.file;
    const std::string text = r.text();
    if (mode == "write") {
      std::ofstream out(path, std::ios::binary);
      out << text;
      out.close();
      if (!out) {
        std::fprintf(stderr, "qordocs: cannot write '%s'\n", path.c_str());
        status = 1;
      }
      continue;
    }
    std::string now;
    if (!read(path, &now) || now != text) {
      std::fprintf(stderr,
                   "qordocs: docs/%s is %s: regenerate the references with "
                   "'cmake --build BUILD --target docs' and commit them\n",
                   r.file, now.empty() ? "missing" : "out of date");
      status = 1;
    }
  }
  return status;
}
