// Path splitting and the directory search.
//
// The search always lists the current directory, whatever directory the mask
// names, sorted by name; the mask is matched against bare names.
#include "core/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qor {

namespace {

// State of the one directory search in progress.
struct FindState {
  std::string findmask;  // lower-cased
  int32_t type = 0;
  dirent** namelist = nullptr;
  int nummatch = 0;
  int np = 0;
};
FindState fs;

constexpr size_t kMaxMask = 254;

void release_listing() {
  for (int i = 0; i < fs.nummatch; i++) std::free(fs.namelist[i]);
  std::free(fs.namelist);
  fs.namelist = nullptr;
  fs.nummatch = 0;
  fs.np = 0;
}

std::string lower(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void fill_times(const struct stat& st, FindRecord& record) {
  std::time_t t = st.st_mtime;
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) {
    record.time = record.date = 0;
    return;
  }
  int year = tm.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  record.date = (year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
  record.time = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
}

// The set that starts at p (just after its '['), matched against c; *end
// gets the position after its ']'. False with *end = nullptr when the set
// has no ']', which makes the '[' an ordinary character.
bool set_matches(const char* p, unsigned char c, const char** end) {
  bool negate = *p == '!' || *p == '^';
  if (negate) p++;
  bool hit = false;
  bool first = true;
  for (; *p && (*p != ']' || first); first = false) {
    unsigned char lo = static_cast<unsigned char>(*p++), hi = lo;
    if (*p == '-' && p[1] && p[1] != ']') {
      hi = static_cast<unsigned char>(p[1]);
      p += 2;
    }
    if (lo <= c && c <= hi) hit = true;
  }
  if (*p != ']') {
    *end = nullptr;
    return false;
  }
  *end = p + 1;
  return hit != negate;
}

}  // namespace

// Shell wildcards, with the last star retried one character further on a
// mismatch: no pattern can make this slower than mask length times name length.
bool mask_matches(const char* mask, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  const char* p = mask;
  const char* s = name;
  while (*s) {
    const char* next = nullptr;
    if (*p == '*') {
      while (*p == '*') p++;
      star = p;
      resume = s;
      continue;
    }
    if (*p == '?') {
      next = p + 1;
    } else if (*p == '[') {
      const char* end = nullptr;
      bool hit = set_matches(p + 1, static_cast<unsigned char>(*s), &end);
      if (end)
        next = hit ? end : nullptr;
      else if (*s == '[')
        next = p + 1;
    } else if (*p && *p == *s) {
      next = p + 1;
    }
    if (next) {
      p = next;
      s++;
    } else if (star) {
      p = star;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') p++;
  return *p == 0;
}

SplitPath _splitpath(const char* path) {
  SplitPath out;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  out.dir.assign(path, static_cast<size_t>(base - path));
  const char* dot = std::strchr(base, '.');
  if (dot) {
    out.name.assign(base, static_cast<size_t>(dot - base));
    out.ext.assign(dot);
  } else {
    out.name.assign(base);
  }
  return out;
}

std::string _makepath(const std::string& drive, const std::string& dir,
                      const std::string& name, const std::string& ext) {
  return drive + dir + name + ext;
}

int32_t _dos_findfirst(const char* mask, int32_t type, FindRecord& record) {
  std::string m = lower(mask);
  if (m.size() > kMaxMask) m.resize(kMaxMask);
  fs.findmask = m;
  fs.type = type;
  release_listing();
  int n = scandir(".", &fs.namelist, nullptr, alphasort);
  if (n < 0) {
    fs.namelist = nullptr;
    n = 0;
  }
  fs.nummatch = n;
  return _dos_findnext(record);
}

int32_t _dos_findnext(FindRecord& record) {
  while (fs.np < fs.nummatch) {
    const char* name = fs.namelist[fs.np++]->d_name;
    if (name[0] == '.' && name[1] != '.') continue;
    struct stat st {};
    if (stat(name, &st) != 0) continue;  // vanished, or a dangling link
    bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir && fs.type == 16) {
      if (fs.findmask.find('*') == std::string::npos) continue;
      record.name = name;
      record.attrib = 16;
      record.size = 0;
      fill_times(st, record);
      return 0;
    }
    if (!mask_matches(fs.findmask.c_str(), lower(name).c_str())) continue;
    if (is_dir || !S_ISREG(st.st_mode) || fs.type == 16) continue;
    record.name = name;
    record.attrib = 0;
    record.size = st.st_size;
    fill_times(st, record);
    return 0;
  }
  return 1;
}

void paths_reset() {
  release_listing();
  fs.findmask.clear();
  fs.type = 0;
}

}  // namespace qor
