// Recorded input: parsing the --input file and replaying it frame by frame.
#include "input/input_script.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "input/mouse.h"
#include "platform/platform.h"
#include "core/termination.h"
#include "core/whole_file.h"

namespace qor {

namespace {

// The events are sorted by frame, and next only moves forward, so the events already injected are
// always a prefix of the list.
struct ReplayState {
  std::vector<ScriptedEvent> events;
  size_t next = 0;  // first event not yet injected
};
// load_input_script fills this single instance, replay_input consumes it, and input_script_reset
// empties it.
ReplayState replay;

// Spaces, tabs and carriage returns all separate words, so files with CRLF line ends parse the
// same way. Runs of separators make no empty words: "3  key\tdown 30\r" gives 3, key, down, 30.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The whole word must be a decimal number within lo..hi inclusive. from_chars takes a leading
// minus but not a plus or spaces, so "+5" and "5x" fail, and *out is left untouched on failure.
bool number(std::string_view word, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Length of the well-formed UTF-8 sequence at the start of `t` (RFC 3629:
// no overlong form, no surrogate, nothing past U+10FFFF), 0 if there is none.
size_t utf8_length(std::string_view t) {
  // Bytes past the end read as 0, which is not a continuation byte, so a truncated sequence such
  // as a lone E2 gives 0.
  const auto b = [&](size_t k) { return k < t.size() ? uint8_t(t[k]) : 0; };
  const auto tail = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  const uint8_t c = b(0);
  // A NUL byte counts as a one-byte character here; rejecting it is left to is_scalar_value.
  if (c < 0x80) return t.empty() ? 0 : 1;
  // C0 and C1 would only start overlong two-byte forms, so two-byte leads start at C2.
  if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // E0 would be overlong below A0; ED would be a surrogate from A0 on.
    const uint8_t lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    // For example, E2 82 AC: the range is 80..BF, 82 is in it, and AC is a continuation byte, so
    // the length is 3.
    return b(1) >= lo && b(1) <= hi && tail(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // F0 would be overlong below 90; F4 passes U+10FFFF from 90 on.
    const uint8_t lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return b(1) >= lo && b(1) <= hi && tail(2) && tail(3) ? 4 : 0;
  }
  // Continuation bytes 80..BF as leads, C0, C1 and F5..FF all land here.
  return 0;
}

// "" when the line is well-formed UTF-8, else where it is not.
std::string utf8_problem(std::string_view line) {
  // Walks one sequence at a time, so the column is the 1-based byte offset of the first bad
  // sequence: "ab" followed by FF reports byte FF at column 3.
  for (size_t i = 0; i < line.size();) {
    size_t n = utf8_length(line.substr(i));
    if (n == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X", unsigned(uint8_t(line[i])));
      return "not valid UTF-8 text (byte " + std::string(hex) + " at column " + std::to_string(i + 1) + ")";
    }
    i += n;
  }
  return "";
}

// Zero is excluded because a character value of 0 means none for a key-down.
bool is_scalar_value(uint32_t v) { return v != 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// One character: itself (the line is known to be valid UTF-8) or U+hex.
bool character(std::string_view word, int32_t* out) {
  // The U+ form needs at least one hex digit, in either case: "U+41" gives 65, while "U+D800" and
  // "U+0" are refused. A bare "U+" has size 2 and fails the literal path below.
  if (word.size() > 2 && word[0] == 'U' && word[1] == '+') {
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(word.data() + 2, word.data() + word.size(), v, 16);
    if (ec != std::errc() || end != word.data() + word.size() || !is_scalar_value(v)) return false;
    *out = int32_t(v);
    return true;
  }
  // A literal must be exactly one character: "ab" is refused because its first sequence has length
  // 1, not 2.
  const size_t len = utf8_length(word);
  if (len == 0 || len != word.size()) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(word.data());
  // The lead byte keeps its low 7-len bits: é is C3 A9, giving C3&1F = 3, then 3<<6 | 29 = E9.
  uint32_t ch = len == 1 ? t[0] : t[0] & (0x7F >> len);
  for (size_t k = 1; k < len; k++) ch = ch << 6 | (t[k] & 0x3F);
  if (!is_scalar_value(ch)) return false;
  *out = int32_t(ch);
  return true;
}

// Built by appending: GCC 12 at -O3 warns falsely about overlapping copies in
// the equivalent chain of operator+.
std::string quoted(std::string_view word) {
  std::string s;
  s.reserve(word.size() + 2);
  s += '"';
  s.append(word);
  s += '"';
  return s;
}

const char* const kCharHint =
    "one character, or U+ and its hexadecimal code (a Unicode scalar value, not 0)";

// Takes four or five words, with no character after "up". The event is filled only partly before a
// late error, but parse_line pushes nothing then. Without a CHAR, b stays 0 from the zeroed event.
std::string parse_key(const std::vector<std::string_view>& w, ScriptedEvent* ev) {
  const char* form = "expected \"FRAME key down SCAN [CHAR]\", \"FRAME key repeat SCAN [CHAR]\" "
                     "or \"FRAME key up SCAN\"";
  // Worked out first because the largest allowed word count depends on it.
  bool up = w.size() > 2 && w[2] == "up";
  if (w.size() < 4 || w.size() > (up ? 4u : 5u) ||
      (w[2] != "down" && w[2] != "up" && w[2] != "repeat"))
    return form;
  int64_t code = 0;
  if (!number(w[3], 1, 127, &code))
    return "the scan code must be from 1 to 127, not " + quoted(w[3]);
  // A code from 1 to 127 can still have no key, and replay relies on this mapping being nonzero.
  if (platform::scancode_of_pc(int(code)) == 0)
    return "no key has the scan code " + std::string(w[3]);
  ev->kind = w[2] == "down" ? ScriptedEvent::key_down
             : up           ? ScriptedEvent::key_up
                            : ScriptedEvent::key_repeat;
  ev->a = int32_t(code);
  if (w.size() == 5 && !character(w[4], &ev->b))
    return "the character must be " + std::string(kCharHint) + ", not " + quoted(w[4]);
  return "";
}

// A bare "attach" gives a game controller with no hats. "attach joystick H" leaves a at 0, a plain
// joystick, with b holding H hats.
std::string parse_joy(const std::vector<std::string_view>& w, ScriptedEvent* ev) {
  std::string_view what = w.size() > 2 ? w[2] : std::string_view();
  int64_t v[2] = {0, 0};
  if (what == "attach") {
    ev->kind = ScriptedEvent::joy_attach;
    if (w.size() == 3) {
      ev->a = 1;
      return "";
    }
    if (w.size() != 5 || w[3] != "joystick" || !number(w[4], 0, 1, &v[0]))
      return "expected \"FRAME joy attach\" or \"FRAME joy attach joystick HATS\" (HATS 0 or 1)";
    ev->b = int32_t(v[0]);
    return "";
  }
  if (what == "detach") {
    if (w.size() != 3) return "expected \"FRAME joy detach\"";
    ev->kind = ScriptedEvent::joy_detach;
    return "";
  }
  if (what == "button") {
    if (w.size() != 5 || (w[4] != "down" && w[4] != "up"))
      return "expected \"FRAME joy button N down\" or \"FRAME joy button N up\"";
    if (!number(w[3], 0, 14, &v[0]))
      return "the button must be from 0 to 14, not " + quoted(w[3]);
    ev->kind = ScriptedEvent::joy_button;
    ev->a = int32_t(v[0]);
    ev->b = w[4] == "down";
    return "";
  }
  if (what == "axis") {
    if (w.size() != 5) return "expected \"FRAME joy axis N VALUE\"";
    if (!number(w[3], 0, 5, &v[0])) return "the axis must be from 0 to 5, not " + quoted(w[3]);
    if (!number(w[4], -32768, 32767, &v[1]))
      return "the axis value must be from -32768 to 32767, not " + quoted(w[4]);
    ev->kind = ScriptedEvent::joy_axis;
    ev->a = int32_t(v[0]);
    ev->b = int32_t(v[1]);
    return "";
  }
  if (what == "hat") {
    // The diagonals combine their two bits: upright is 1|2 = 3, and downleft is 4|8 = 12.
    static constexpr std::pair<std::string_view, int32_t> kHat[] = {
        {"centre", 0}, {"up", 1},      {"right", 2},    {"down", 4},       {"left", 8},
        {"upright", 3}, {"downright", 6}, {"downleft", 12}, {"upleft", 9}};
    if (w.size() == 4)
      for (auto [name, bits] : kHat)
        if (w[3] == name) {
          ev->kind = ScriptedEvent::joy_hat;
          ev->a = bits;
          return "";
        }
    return "expected \"FRAME joy hat DIRECTION\" (centre, up, down, left, right, upleft, "
           "upright, downleft or downright)";
  }
  // Also reached when nothing follows "joy", since what is then empty.
  return "expected attach, detach, button, axis or hat after \"joy\"";
}

// One line without its comment; "" when it is good.
std::string parse_line(std::string_view line, std::vector<ScriptedEvent>* events) {
  // A blank line, or one that held only a comment, adds nothing and is no error. The zeroed event
  // makes the optional fields default to 0: no character, no buttons, no hats.
  std::vector<std::string_view> w = split_words(line);
  if (w.empty()) return "";
  ScriptedEvent ev{};
  if (!number(w[0], 1, INT64_MAX, &ev.frame))
    return "the frame number must be a whole number from 1 up, not " + quoted(w[0]);
  if (w.size() < 2) return "an event (key, text, mouse or joy) must follow the frame number";
  std::string why;
  if (w[1] == "key") {
    why = parse_key(w, &ev);
  } else if (w[1] == "text") {
    if (w.size() != 3 || !character(w[2], &ev.a))
      return "expected \"FRAME text CHAR\", CHAR being " + std::string(kCharHint);
    ev.kind = ScriptedEvent::text;
  } else if (w[1] == "mouse") {
    int64_t v[3] = {0, 0, 0};
    // Omitting BUTTONS leaves c at 0, so every button is released. The int32 range makes the casts
    // below exact.
    if (w.size() != 4 && w.size() != 5) return "expected \"FRAME mouse X Y [BUTTONS]\"";
    if (!number(w[2], INT32_MIN, INT32_MAX, &v[0]) || !number(w[3], INT32_MIN, INT32_MAX, &v[1]))
      return "the mouse position must be two whole numbers";
    if (w.size() == 5 && !number(w[4], 0, 7, &v[2]))
      return "the buttons must be a number from 0 to 7 (1 left, 2 middle, 4 right)";
    ev.kind = ScriptedEvent::mouse;
    ev.a = int32_t(v[0]);
    ev.b = int32_t(v[1]);
    ev.c = int32_t(v[2]);
  } else if (w[1] == "joy") {
    why = parse_joy(w, &ev);
  } else {
    return "unknown event " + quoted(w[1]) + " (expected key, text, mouse or joy)";
  }
  // Only a good event is kept, and on any error parse_input_script discards everything anyway.
  if (why.empty()) events->push_back(ev);
  return why;
}

}  // namespace

bool parse_input_script(std::string_view text, std::vector<ScriptedEvent>* events, std::string* error) {
  events->clear();
  int line_no = 0;
  // A final newline does not create an extra empty line, because the loop stops once text is
  // empty.
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line_no++;
    std::string why;
    // The length and UTF-8 checks cover the whole line, comment included, before the comment is
    // cut.
    if (line.size() > kMaxInputLineBytes)
      why = "longer than " + byte_count_text(kMaxInputLineBytes);
    else
      why = utf8_problem(line);
    if (!why.empty()) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      events->clear();
      return false;
    }
    // '#' starts a comment anywhere, so "5 text #" loses its character and fails; that character
    // must be written as U+23.
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    why = parse_line(line, events);
    if (!why.empty()) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      events->clear();
      return false;
    }
  }
  // Stable, so events of one frame keep file order: lines for frame 5 down, frame 2 text, frame 5
  // up replay as the text, then the down, then the up.
  std::stable_sort(events->begin(), events->end(),
                   [](const ScriptedEvent& x, const ScriptedEvent& y) { return x.frame < y.frame; });
  return true;
}

// Success returns early. Every failure ends the run through end_run, which does not return, with
// status 26.
void load_input_script(const std::string& path) {
  std::string text, error;
  std::string why = read_whole_file(path, kMaxInputFileBytes, &text);
  if (!why.empty()) {
    // The line on standard output stays the one it has always been; the
    // reason is for the person reading the terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "qorlune: input file \"%s\": %s\n", path.c_str(), why.c_str());
    error = "cannot read it";
  } else if (parse_input_script(text, &replay.events, &error)) {
    // Reset so that a later load replays from its first event.
    replay.next = 0;
    return;
  }
  end_run(end_error, 26, "Error: input file \"" + path + "\", " + error + "\n");
}

void replay_input(int64_t frame) {
  // Takes every pending event up to and including frame. If calls skip frames 3 and 4, events
  // recorded for them come out on the call for frame 5, in sorted order.
  while (replay.next < replay.events.size() && replay.events[replay.next].frame <= frame) {
    const ScriptedEvent& ev = replay.events[replay.next++];
    switch (ev.kind) {
      case ScriptedEvent::key_down:
      case ScriptedEvent::key_repeat:
      case ScriptedEvent::key_up: {
        // A repeat counts as down with the repeat flag set. A key-up sends character 0.
        bool down = ev.kind != ScriptedEvent::key_up;
        platform::push_key(platform::scancode_of_pc(ev.a), down,
                           ev.kind == ScriptedEvent::key_repeat, down ? uint32_t(ev.b) : 0);
        break;
      }
      case ScriptedEvent::text: platform::push_text(uint32_t(ev.a)); break;
      // The pointer skips the platform queue: inject_mouse writes position and buttons straight
      // into the mouse block.
      case ScriptedEvent::mouse: inject_mouse(ev.a, ev.b, ev.c); break;
      case ScriptedEvent::joy_attach: platform::attach_virtual_joystick(ev.a != 0, ev.b); break;
      case ScriptedEvent::joy_detach: platform::detach_virtual_joystick(); break;
      case ScriptedEvent::joy_button: platform::set_virtual_button(ev.a, ev.b != 0); break;
      case ScriptedEvent::joy_axis: platform::set_virtual_axis(ev.a, ev.b); break;
      case ScriptedEvent::joy_hat: platform::set_virtual_hat(ev.a); break;
    }
  }
}

// Drops all events and sets next back to 0.
void input_script_reset() { replay = ReplayState{}; }

}  // namespace qor
