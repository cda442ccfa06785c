// Writing the files the runtime produces (saved maps, screenshots, recorded
// frames, picture dumps) so that a failure never costs the file already there.
//
// The bytes go to a temporary file in the target's folder; only when every
// write, the flush and the close went well does it take the target's name.
// A full disk or a file-size limit leaves the old file whole and no stray
// temporary or empty file behind.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace qor {

enum class WriteStatus {
  ok,
  not_created,  // no file could be made there (no such folder, a directory, no permission)
  not_written,  // a write, the flush, the close or the final rename failed
  abandoned,    // the writer gave up (it returned false), nothing was replaced
};

struct WriteResult {
  WriteStatus status = WriteStatus::ok;
  int error = 0;  // errno of the failing step; 0 for ok and abandoned
  bool ok() const { return status == WriteStatus::ok; }
  // The system's words for what went wrong ("No space left on device").
  std::string reason() const;
};

// Fills a stream open for binary writing; false to give the file up.
using FileWriter = std::function<bool(std::FILE*)>;

// Writes `path` through `write`. The writer is called only once a temporary
// file exists, so a not_created result means it was never called.
WriteResult write_file_safely(const std::string& path, const FileWriter& write);

// Tells the person running the game, on standard error, that `path` was not
// written and why; silent for a result that is ok.
void note_write_failure(const std::string& path, const WriteResult& result);

}  // namespace qor
