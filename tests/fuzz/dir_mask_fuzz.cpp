// Fuzzes the directory search's masks: the input's first line is a mask,
// matched against the rest of the input taken as a name, and then used to
// search a scratch directory that holds a few files and folders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  qor::fuzz::enter_scratch_dir("dir_mask_fuzz");
  for (const char* f : {"a.txt", "B.DAT", "noext", ".hidden", "x[1].map", "star*.fpg", "back\\slash"})
    std::ofstream(f) << "x";
  std::filesystem::create_directories("sub");
  std::filesystem::create_directories("dir.d");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\n');
  std::string mask = in.substr(0, cut);
  std::string name = cut == std::string::npos ? "" : in.substr(cut + 1);
  mask = mask.c_str();  // strings reach the runtime zero-terminated
  name = name.c_str();
  qor::mask_matches(mask.c_str(), name.c_str());
  qor::FindRecord r;
  for (int32_t type : {0, 16, 22}) {
    int found = 0;
    for (int32_t rc = qor::_dos_findfirst(mask.c_str(), type, r); rc == 0; rc = qor::_dos_findnext(r))
      if (++found > 64) std::abort();  // more entries than the directory holds
  }
  return 0;
}
