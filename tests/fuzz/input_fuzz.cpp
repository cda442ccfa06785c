// Fuzzes the recorded-input file parser: any text either parses into events
// in frame order, every field in its range, or is refused with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<qor::InputEvent> events;
  std::string error;
  const bool ok = qor::parse_input_script(
      std::string_view(reinterpret_cast<const char*>(data), size), &events, &error);
  if (!ok) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  int64_t last = 1;
  for (const qor::InputEvent& ev : events) {
    if (ev.frame < last) std::abort();  // handed over in frame order, from frame 1
    last = ev.frame;
    switch (ev.kind) {
      case qor::InputEvent::key_down:
      case qor::InputEvent::key_repeat:
      case qor::InputEvent::key_up:
        if (ev.a < 1 || ev.a > 127) std::abort();
        break;
      case qor::InputEvent::joy_button:
        if (ev.a < 0 || ev.a > 14 || (ev.b != 0 && ev.b != 1)) std::abort();
        break;
      case qor::InputEvent::joy_axis:
        if (ev.a < 0 || ev.a > 5 || ev.b < -32768 || ev.b > 32767) std::abort();
        break;
      default:
        break;
    }
  }
  return 0;
}
