// Resource lookup: pack file, file-system candidates, zip archive.
#include "resources/lookup.h"

namespace qor {

char full[145];
char packfile[128];
int32_t npackfiles = 0;
std::vector<PackEntry> packdir;
std::vector<uint8_t> packptr;
std::vector<uint8_t> zipptr;

void busca_packfile() {}

void lookup_reset() {
  full[0] = 0;
  packfile[0] = 0;
  npackfiles = 0;
  packdir.clear();
  packptr.clear();
  zipptr.clear();
}

}  // namespace qor
