// Fuzzes the readers of enciphered and compressed files: the input is the
// whole file, expanded and deciphered as uncompress_file and decode_file do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "library/packed_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> bytes = file;
  if (qor::change_file_bytes(qor::FileChange::uncompress, bytes, "") == qor::ChangeResult::replaced) {
    // What expanded compresses back to a file that expands to it again.
    std::vector<uint8_t> again = bytes;
    if (qor::change_file_bytes(qor::FileChange::compress, again, "") == qor::ChangeResult::replaced &&
        (qor::change_file_bytes(qor::FileChange::uncompress, again, "") != qor::ChangeResult::replaced ||
         again != bytes))
      std::abort();
  }
  bytes = file;
  if (qor::change_file_bytes(qor::FileChange::decode, bytes, "key") == qor::ChangeResult::replaced) {
    if (bytes.size() + 8 != file.size()) std::abort();
    // Enciphered again with the same key, it is the input again (unless it
    // deciphered to something that already carries the marker).
    const qor::ChangeResult back = qor::change_file_bytes(qor::FileChange::encode, bytes, "key");
    if (back == qor::ChangeResult::replaced && bytes != file) std::abort();
  }
  return 0;
}
