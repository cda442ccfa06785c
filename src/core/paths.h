// The small path layer: splitting names, and the directory search.
//
// Glossary:
//   _splitpath     directory (up to the last slash), name (to its first dot),
//                  extension (from that dot, dot included)
//   _makepath      the parts joined
//   _dos_findfirst starts a search of the current directory by mask and type
//   _dos_findnext  the next entry of that search
#pragma once

#include <cstdint>
#include <string>

namespace qor {

struct SplitPath {
  std::string dir, name, ext;  // ext keeps its dot; "" when there is none
};
SplitPath _splitpath(const char* path);
std::string _makepath(const std::string& drive, const std::string& dir,
                      const std::string& name, const std::string& ext);

// Shell wildcard matching as the search does it: star, question mark and
// bracket sets ("[a-c]", "[!x]"); a backslash is an ordinary character.
bool mask_matches(const char* mask, const char* name);

// What a directory search hands back for one entry.
struct FindRecord {
  std::string name;
  int32_t attrib = 0;  // 16 for a directory, 0 for a file
  int64_t size = 0;
  int32_t time = 0, date = 0;  // packed as the classic file systems did
};
// 0 when an entry was found, nonzero at the end of the listing.
int32_t _dos_findfirst(const char* mask, int32_t type, FindRecord& record);
int32_t _dos_findnext(FindRecord& record);

void paths_reset();

}  // namespace qor
