// Fuzzes the message-text block parser, plain and enciphered.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "core/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::messages_reset();
  qor::parse_text_block(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < 256; i++)
    if (qor::text[i]) (void)std::string(qor::text[i]).size();

  // The same bytes as the tail of a runtime file, as the start-up reads it.
  char path[] = "/tmp/qorlune-fuzz-texts-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (write(fd, data, size) == ssize_t(size)) qor::inicializa_textos(path);
  close(fd);
  unlink(path);
  qor::messages_reset();
  return 0;
}
