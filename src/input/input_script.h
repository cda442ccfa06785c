// Recorded input: key, text, mouse and gamepad events read from a text file
// (--input) and handed to the input layer at the start of given frames, so
// that a headless run can be driven exactly the same way every time. Keys,
// text and gamepads go through the platform's event queue and its virtual
// devices, the same way as the player's. The format is described in
// docs/input-files.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct ScriptedEvent {
  enum Kind {
    key_down,    // a: scan code, b: character typed (0 = none)
    key_up,      // a: scan code
    mouse,       // a, b: x, y; c: buttons
    key_repeat,  // as key_down
    text,        // a: character
    joy_attach,  // a: 1 game controller, 0 plain joystick; b: hats
    joy_detach,
    joy_button,  // a: button, b: 1 down, 0 up
    joy_axis,    // a: axis, b: value
    joy_hat,     // a: hat bits (1 up, 2 right, 4 down, 8 left)
  };
  int64_t frame;        // the first frame is 1
  Kind kind;
  int32_t a, b, c;
};

// A recorded-input file larger than this, or with a longer line, is refused:
// nothing written by hand or by a recorder comes near, and an endless source
// must not be read until memory runs out.
inline constexpr size_t kMaxInputFileBytes = size_t(16) << 20;
inline constexpr size_t kMaxInputLineBytes = 4096;

// Parses a whole file's text, which must be UTF-8. On a bad line returns false and sets `error`
// to a message naming the line. Events come out ordered by frame, those of
// one frame in the order of the file.
bool parse_input_script(std::string_view text, std::vector<ScriptedEvent>* events, std::string* error);

// Reads and parses `path` for replay; a file that cannot be read (missing,
// not a regular file or a pipe, too large) or has a bad line ends the run
// with a message and status 26.
void load_input_script(const std::string& path);
// Injects the events recorded for `frame` (called before the frame's input poll).
void replay_input(int64_t frame);

void input_script_reset();

}  // namespace qor
