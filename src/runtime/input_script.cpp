// Recorded input: parsing the --input file and replaying it frame by frame.
#include "runtime/input_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "input/keyboard.h"
#include "input/mouse.h"
#include "runtime/termination.h"

namespace qor {

namespace {

// Replay cursor over the parsed events: they are sorted by frame, and next only moves forward, so
// each event is injected once.
struct ReplayState {
  std::vector<InputEvent> events;
  size_t next = 0;  // first event not yet injected
};
ReplayState replay;

// Splits on spaces, tabs and carriage returns, and drops empty words; for example " 5  key\r"
// gives "5" and "key".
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

// The whole word must parse and lie in [lo, hi] inclusive. A leading '-' is accepted but '+' is
// not. On failure *out is left unchanged.
bool number(std::string_view word, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// One line without its comment; "" when it is good.
std::string parse_line(std::string_view line, std::vector<InputEvent>* events) {
  std::vector<std::string_view> w = split_words(line);
  if (w.empty()) return "";
  // Zero-initialised, so a key event keeps b and c at 0, and a mouse line without BUTTONS has c 0.
  InputEvent ev{};
  if (!number(w[0], 1, INT64_MAX, &ev.frame))
    return "the frame number must be a whole number from 1 up, not \"" + std::string(w[0]) + "\"";
  if (w.size() < 2) return "an event (key or mouse) must follow the frame number";
  int64_t v[3] = {0, 0, 0};
  if (w[1] == "key") {
    if (w.size() != 4 || (w[2] != "down" && w[2] != "up"))
      return "expected \"FRAME key down SCAN\" or \"FRAME key up SCAN\"";
    if (!number(w[3], 1, 127, &v[0]))
      return "the scan code must be from 1 to 127, not \"" + std::string(w[3]) + "\"";
    ev.kind = w[2] == "down" ? InputEvent::key_down : InputEvent::key_up;
  } else if (w[1] == "mouse") {
    if (w.size() != 4 && w.size() != 5) return "expected \"FRAME mouse X Y [BUTTONS]\"";
    if (!number(w[2], INT32_MIN, INT32_MAX, &v[0]) || !number(w[3], INT32_MIN, INT32_MAX, &v[1]))
      return "the mouse position must be two whole numbers";
    if (w.size() == 5 && !number(w[4], 0, 7, &v[2]))
      return "the buttons must be a number from 0 to 7 (1 left, 2 middle, 4 right)";
    ev.kind = InputEvent::mouse;
  } else {
    return "unknown event \"" + std::string(w[1]) + "\" (expected key or mouse)";
  }
  // Narrowing cannot lose anything here, because every value was range-checked against int32 or
  // smaller bounds.
  ev.a = int32_t(v[0]);
  ev.b = int32_t(v[1]);
  ev.c = int32_t(v[2]);
  events->push_back(ev);
  return "";
}

}  // namespace

// Lines are counted from 1, with blank and comment-only lines included, so an error names the
// right line. On any error the list is emptied.
bool parse_input_script(std::string_view text, std::vector<InputEvent>* events, std::string* error) {
  events->clear();
  int line_no = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still parsed, and a trailing newline adds no empty line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line_no++;
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::string why = parse_line(line, events);
    if (!why.empty()) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      events->clear();
      return false;
    }
  }
  // The stable sort keeps file order within a frame; for example "3 key down 30" listed before "1
  // mouse 0 0" is replayed after it.
  std::stable_sort(events->begin(), events->end(),
                   [](const InputEvent& x, const InputEvent& y) { return x.frame < y.frame; });
  return true;
}

void load_input_script(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  std::string error;
  // An unreadable file and a bad script both end the run with status 26.
  if (!in || in.bad()) {
    error = "cannot read it";
  } else if (parse_input_script(text.str(), &replay.events, &error)) {
    // The cursor is rewound only after a successful parse.
    replay.next = 0;
    return;
  }
  end_run(end_error, 26, "Error: input file \"" + path + "\", " + error + "\n");
}

void replay_input(int64_t frame) {
  // Injects every event due at or before frame. A call with frame 3 on events at 2 and 3 injects
  // both, so no event is lost if a frame number is passed over.
  while (replay.next < replay.events.size() && replay.events[replay.next].frame <= frame) {
    const InputEvent& ev = replay.events[replay.next++];
    if (ev.kind == InputEvent::mouse)
      inject_mouse(ev.a, ev.b, ev.c);
    else
      inject_key(ev.a, ev.kind == InputEvent::key_down);
  }
}

void input_script_reset() { replay = ReplayState{}; }

}  // namespace qor
