// The system-variable names of the data area, for operands and listings.
#include "names.h"

#include "core/data_area.h"

namespace qorasm {

namespace w = qor::w;

// Entries list each variable's first word and how many words it spans. For the blocks from mouse
// to timer the span is the gap to the next entry's first word, so each block ends where its
// successor starts. arguments has a fixed span of 10 words, and the other entries cover one word
// each.
const SystemVariable kSystemVariables[] = {
    {"options", w::options, 1},
    {"start_ip", w::start_ip, 1},
    {"template_address", w::template_address, 1},
    {"max_processes", w::max_processes, 1},
    {"private_length", w::private_length, 1},
    {"public_length", w::public_length, 1},
    {"data_end", w::data_end, 1},
    {"mouse", w::mouse, w::scroll - w::mouse},
    {"scroll", w::scroll, w::m7 - w::scroll},
    {"m7", w::m7, w::joy - w::m7},
    {"joy", w::joy, w::setup - w::joy},
    {"setup", w::setup, w::net - w::setup},
    {"net", w::net, w::m8 - w::net},
    {"m8", w::m8, w::dirinfo - w::m8},
    {"dirinfo", w::dirinfo, w::fileinfo - w::dirinfo},
    {"fileinfo", w::fileinfo, w::video_modes - w::fileinfo},
    {"video_modes", w::video_modes, w::timer - w::video_modes},
    {"timer", w::timer, w::text_z - w::timer},
    {"text_z", w::text_z, 1},
    {"fading", w::fading, 1},
    {"shift_state", w::shift_state, 1},
    {"ascii", w::ascii, 1},
    {"scan_code", w::scan_code, 1},
    {"joystick_present", w::joystick_present, 1},
    {"restore_type", w::restore_type, 1},
    {"dump_type", w::dump_type, 1},
    {"max_process_time", w::max_process_time, 1},
    {"fps", w::fps, 1},
    {"argument_count", w::argument_count, 1},
    {"arguments", w::arguments, 10},
    {"vsync", w::vsync, 1},
    {"draw_z", w::draw_z, 1},
    {"video_mode_count", w::video_mode_count, 1},
    {"unit_size", w::unit_size, 1},
};
// The count is computed here, next to the array, because other files see only the extern
// declaration, which has no bound for sizeof to use.
const int kSystemVariableCount = int(sizeof kSystemVariables / sizeof kSystemVariables[0]);

// Scans every entry linearly and stops at the first whose span holds `word`, meaning word <= word
// < word + words. An exact start gives the bare name; a word further in gives name+offset. For
// example, if mouse starts at word M, M+3 gives "mouse+3". A word outside all spans gives "".
std::string system_variable_name(int64_t word) {
  for (const SystemVariable& v : kSystemVariables) {
    if (word < v.word || word >= v.word + v.words) continue;
    if (word == v.word) return v.name;
    return std::string(v.name) + "+" + std::to_string(word - v.word);
  }
  return "";
}

}  // namespace qorasm
