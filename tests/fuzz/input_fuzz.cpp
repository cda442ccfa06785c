// Fuzzes the recorded-input file parser: any text either parses into events
// in frame order, every field in its range, or is refused with a message.
// Accepted text is well-formed UTF-8 as the C library's iconv judges it, with
// no line past the limit, and every character a Unicode scalar value.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_script.h"

namespace {

const iconv_t utf8_to_utf32 = iconv_open("UTF-32LE", "UTF-8");

bool iconv_takes_it_as_utf8(const uint8_t* data, size_t size) {
  iconv_t cd = utf8_to_utf32;
  if (cd == iconv_t(-1)) std::abort();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::vector<char> out(size * 4 + 4);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
  char* to = out.data();
  size_t in_left = size, out_left = out.size();
  return iconv(cd, &in, &in_left, &to, &out_left) != size_t(-1) && in_left == 0;
}

bool is_scalar_value(int32_t c) { return c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<qor::ScriptedEvent> events;
  std::string error;
  const bool ok = qor::parse_input_script(
      std::string_view(reinterpret_cast<const char*>(data), size), &events, &error);
  if (!ok) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (!iconv_takes_it_as_utf8(data, size)) std::abort();
  size_t line_start = 0;
  for (size_t i = 0; i <= size; i++) {
    if (i < size && data[i] != '\n') continue;
    if (i - line_start > qor::kMaxInputLineBytes) std::abort();
    line_start = i + 1;
  }
  int64_t last = 1;
  for (const qor::ScriptedEvent& ev : events) {
    if (ev.frame < last) std::abort();  // handed over in frame order, from frame 1
    last = ev.frame;
    switch (ev.kind) {
      case qor::ScriptedEvent::key_down:
      case qor::ScriptedEvent::key_repeat:
        if (ev.b != 0 && !is_scalar_value(ev.b)) std::abort();
        [[fallthrough]];
      case qor::ScriptedEvent::key_up:
        if (ev.a < 1 || ev.a > 127) std::abort();
        break;
      case qor::ScriptedEvent::text:
        if (!is_scalar_value(ev.a)) std::abort();
        break;
      case qor::ScriptedEvent::joy_button:
        if (ev.a < 0 || ev.a > 14 || (ev.b != 0 && ev.b != 1)) std::abort();
        break;
      case qor::ScriptedEvent::joy_axis:
        if (ev.a < 0 || ev.a > 5 || ev.b < -32768 || ev.b > 32767) std::abort();
        break;
      default:
        break;
    }
  }
  return 0;
}
