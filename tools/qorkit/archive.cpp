// Pack files for one program image, and self-contained games with their
// resource folder appended as a zip archive.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "qorasm.h"
#include "qorkit.h"
#include "resources/fingerprint.h"
#include "resources/pack_format.h"

namespace qorkit {

namespace fs = std::filesystem;

namespace {

// Sets *error only when a pointer is given and always returns false, so callers can write `return
// fail(...)`.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Converts ASCII a-z only; every other byte is kept unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// A temporary file that is removed again when it goes out of scope.
struct TempFile {
  std::string path;
  // mkstemp fills in the XXXXXX in place and creates the file. The descriptor is closed at once
  // and only the path is kept. On failure the path stays empty, and zip_folder checks for that.
  TempFile() {
    std::string pattern = (fs::temp_directory_path() / "qorkit-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      close(fd);
      path = pattern;
    }
  }
  // Removes the file whenever the object leaves scope, including on early error returns from
  // zip_folder.
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// Without spaces and tabs at either end: the settings file's reader drops them.
std::string trimmed(const std::string& s) {
  // A string of only spaces and tabs becomes "".
  const size_t first = s.find_first_not_of(" \t");
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// decode_image runs first, so an image whose stream does not inflate is refused even when the
// fingerprint call alone would accept it. The fingerprint is then written to *out.
bool image_fingerprint(const Bytes& image, uint32_t* out, std::string* error) {
  // The whole image must load, not only its header words.
  qorasm::ImageParts parts;
  std::string why;
  if (!qorasm::decode_image(image, &parts, &why))
    return fail(error, "not a program image (" + why + ")");
  if (!qor::image_fingerprint(image.data(), image.size(), *out))
    return fail(error, "not a program image");
  return true;
}

// The name is base_name(path) upper-cased and must be non-empty and at most kMaxPackName
// characters. The error names the path that was given.
bool pack_name(const std::string& path, std::string* out, std::string* error) {
  std::string name = upper(base_name(path));
  if (name.empty()) return fail(error, path + ": no file name");
  if (name.size() > kMaxPackName)
    return fail(error, path + ": name " + name + " is too long for a pack file (at most " +
                           std::to_string(kMaxPackName) + " characters)");
  *out = name;
  return true;
}

// Checks run in this order: the image, a non-empty file list, then each name and file. Duplicates
// are compared after upper-casing, so a.txt and A.TXT clash. The image's one fingerprint fills all
// three header slots.
bool make_pack(const Bytes& image, const std::vector<std::string>& files, Bytes* out,
               std::string* error) {
  uint32_t fp = 0;
  if (!image_fingerprint(image, &fp, error)) return false;
  if (files.empty()) return fail(error, "a pack file needs at least one file");
  std::vector<qor::pack::Item> items;
  std::set<std::string> names;
  for (const std::string& path : files) {
    qor::pack::Item item;
    if (!pack_name(path, &item.name, error)) return false;
    if (!names.insert(item.name).second)
      return fail(error, path + ": a second file named " + item.name);
    if (!read_file(path, &item.bytes, error)) return false;
    items.push_back(std::move(item));
  }
  std::string why;
  if (!qor::pack::build({fp, fp, fp}, items, *out, why)) return fail(error, why);
  return true;
}

// The output is a header line with the three fingerprints as 8-digit hex, then one line per entry:
// the name left-aligned in 15 columns, then size and packed size in 10 columns each. An entry with
// an empty name is shown as (deleted).
bool list_pack(const Bytes& pack, std::string* out, std::string* error) {
  qor::pack::Parsed parsed;
  std::string why;
  if (!qor::pack::parse(pack.data(), pack.size(), parsed, why))
    return fail(error, "not a usable pack file: " + why);
  char line[96];
  std::snprintf(line, sizeof line, "fingerprints %08x %08x %08x\n",
                parsed.header.fingerprints[0], parsed.header.fingerprints[1],
                parsed.header.fingerprints[2]);
  std::string text = line;
  for (const qor::PackEntry& e : parsed.entries) {
    std::string name = qor::pack::entry_name(e);
    if (name.empty()) name = "(deleted)";
    std::snprintf(line, sizeof line, "%-15s %10d %10d\n", name.c_str(), e.size, e.packed);
    text += line;
  }
  *out = text;
  return true;
}

// Names of "." or "..", or containing '/' or '\', are refused, so every file lands directly in the
// target folder. A repeated name keeps only its first entry. `files` is cleared first, but it may
// hold some entries if a later entry fails.
bool unpack(const Bytes& pack, std::vector<std::pair<std::string, Bytes>>* files, std::string* error) {
  qor::pack::Parsed parsed;
  std::string why;
  if (!qor::pack::parse(pack.data(), pack.size(), parsed, why))
    return fail(error, "not a usable pack file: " + why);
  files->clear();
  std::set<std::string> names;
  for (const qor::PackEntry& e : parsed.entries) {
    std::string name = qor::pack::entry_name(e);
    if (name.empty()) continue;  // deleted
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
      return fail(error, "entry name \"" + name + "\" is not a plain file name");
    if (!names.insert(name).second) continue;  // the runtime only ever finds the first
    Bytes bytes;
    if (!qor::pack::extract(pack.data(), pack.size(), e, bytes, why))
      return fail(error, "entry " + name + ": " + why);
    files->emplace_back(name, std::move(bytes));
  }
  return true;
}

bool write_unpacked(const std::vector<std::pair<std::string, Bytes>>& files, const std::string& dir,
                    std::vector<std::string>* written, std::string* error) {
  // An existing folder is accepted. Only the last path component is created, so the parent must
  // already exist.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    return fail(error, dir + ": " + std::strerror(errno));
  for (const auto& [name, bytes] : files) {
    std::string path = dir + "/" + name;
    if (!write_file(path, bytes, error)) return false;
    if (written) written->push_back(path);
  }
  return true;
}

// unpack reads and extracts every entry into memory before write_unpacked creates anything.
bool extract_pack(const Bytes& pack, const std::string& dir, std::vector<std::string>* written,
                  std::string* error) {
  // Every entry is checked before the first file is written.
  std::vector<std::pair<std::string, Bytes>> files;
  return unpack(pack, &files, error) && write_unpacked(files, dir, written, error);
}

// Collects the regular files under `dir` as relative, '/'-separated names, sorted so the archive
// is the same on every run. The `extra` entries follow in their given order, and a name that
// already comes from the folder is refused. With an empty `dir`, only the extras are archived.
bool zip_folder(const std::string& dir, Bytes* out, std::vector<std::string>* names,
                std::string* error, const std::vector<NamedBytes>& extra) {
  std::error_code ec;
  std::vector<std::string> files;
  if (!dir.empty()) {
    if (!fs::is_directory(dir, ec)) return fail(error, dir + ": not a folder");
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), dir, ec).generic_string());
    }
    if (ec) return fail(error, dir + ": " + ec.message());
    std::sort(files.begin(), files.end());
  }
  // The index where extras begin. An index k at or past it takes its bytes from extra[k -
  // from_folder] instead of reading a file.
  const size_t from_folder = files.size();
  for (const NamedBytes& e : extra) {
    if (std::find(files.begin(), files.end(), e.first) != files.end())
      return fail(error, (fs::path(dir) / e.first).string() + ": the folder already holds " + e.first +
                             ", which the command would write too; keep it in one place");
    files.push_back(e.first);
  }
  if (names) *names = files;
  // An archive without entries is no use, and zip readers refuse it.
  if (files.empty()) {
    out->clear();
    return true;
  }

  TempFile tmp;
  if (tmp.path.empty()) return fail(error, "cannot make a temporary file");
  zipFile zf = zipOpen64(tmp.path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return fail(error, "cannot write the archive");
  bool ok = true;
  for (size_t k = 0; k < files.size(); k++) {
    const std::string& name = files[k];
    Bytes bytes;
    if (k >= from_folder) {
      bytes = extra[k - from_folder].second;
    } else if (!read_file(dir + "/" + name, &bytes, error)) {
      ok = false;
      break;
    }
    // zipWriteInFileInZip takes the length as unsigned, and sizes of 2^31 bytes or more are
    // refused here.
    if (bytes.size() >= 0x80000000u) {
      ok = fail(error, name + ": too large for the archive");
      break;
    }
    zip_fileinfo info{};
    // A fixed date keeps the output the same for the same files.
    info.tmz_date.tm_year = 1980;
    // Every other field stays zero from value-initialisation, so month and time are zero.
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
        zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK) {
      ok = fail(error, name + ": cannot add it to the archive");
      break;
    }
  }
  // zipClose is always called so the handle is released after a failed entry. Its own failure is
  // reported only when nothing failed earlier, which keeps the first message.
  if (zipClose(zf, nullptr) != ZIP_OK && ok) ok = fail(error, "cannot finish the archive");
  if (!ok) return false;
  // The archive is built in the temporary file and then read back into `out`. TempFile removes the
  // file on return.
  return read_file(tmp.path, out, error);
}

// Each option is NAME=VALUE. Without '=' the value is "1", and a leading "--" on the name is
// dropped. The name must be lowercase letters, digits or '-' and must not start with '-'. For
// example, "--scale = 2" trims to name "scale" and value "2", giving the line "scale = 2". A name
// seen twice is refused.
bool game_settings(const std::vector<std::string>& options, Bytes* out, std::string* error) {
  std::string text;
  std::set<std::string> seen;
  for (const std::string& option : options) {
    const size_t eq = option.find('=');
    std::string name = trimmed(option.substr(0, eq));
    std::string value = eq == std::string::npos ? "1" : trimmed(option.substr(eq + 1));
    if (name.rfind("--", 0) == 0) name.erase(0, 2);
    const std::string what = "--option " + option + ": ";
    const bool plain = !name.empty() && name[0] != '-' && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain)
      return fail(error, what + "expected NAME=VALUE, NAME being an option of the runtime (like scale=2)");
    if (name == "help" || name == "version" || name == "config")
      return fail(error, what + "--" + name + " has no place in a game's settings");
    // The file holds one setting per line.
    if (value.empty()) return fail(error, what + "the value is empty");
    // The explicit length 3 puts the NUL into the character set; a plain literal would end at it.
    if (value.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
      return fail(error, what + "the value must be one line");
    if (!seen.insert(name).second) return fail(error, what + name + " given twice");
    text += name + " = " + value + "\n";
  }
  out->assign(text.begin(), text.end());
  return true;
}

// A runtime ending in 'Q','Z' with any non-zero byte among bytes n-10 to n-7 is taken as already
// carrying a game and refused. The image must also decode, and both lengths must fit in 32 bits,
// before the parts are joined.
bool make_bundle(const Bytes& runtime, const Bytes& image, const Bytes& archive, Bytes* out,
                 std::string* error) {
  size_t n = runtime.size();
  if (n >= 10 && runtime[n - 2] == 'Q' && runtime[n - 1] == 'Z' &&
      (runtime[n - 10] | runtime[n - 9] | runtime[n - 8] | runtime[n - 7]) != 0)
    return fail(error, "the runtime already carries a game; give the plain runtime");
  uint32_t fp = 0;
  if (!image_fingerprint(image, &fp, error)) return false;
  if (image.size() > 0xFFFFFFFFu || archive.size() > 0xFFFFFFFFu)
    return fail(error, "game too large for the trailer's 32-bit lengths");
  *out = qorasm::make_self_contained(runtime, image, archive);
  return true;
}

}  // namespace qorkit
