// The platform seam: the only interface through which the runtime reaches
// SDL and the operating system's process control. Everything behind it lives
// in src/platform/.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qor::platform {

// Two implementations stand behind this interface: the SDL one the runtime
// links, and a null one (no display, no events, no devices) for the tools and
// the tests that need none of them. Each program links exactly one.

// Sets up the SDL subsystems the runtime needs now (timer, joystick, game
// controllers). Video and audio are opened by their own subsystems.
void init();
void shutdown();

// Flushes standard output and ends the process with `status`.
[[noreturn]] void exit_process(int status);

// Absolute path of the running executable, resolved without relying on the
// first command-line word (which is not a path when started through PATH).
// Falls back to `argv0` made absolute when the system cannot tell.
std::string own_executable_path(const char* argv0);

// ---- A game that never ends its frame ----------------------------------------
// Set while a frame runs long (checked every tenth of a second) and by a stop
// signal. The interpreter looks at it on jumps and calls, and the routine it
// then calls clears it. Only the main thread may act on it: SDL's events are
// pumped there.
extern std::atomic<bool> attention;
// Catches SIGINT and SIGTERM and starts the watch thread. The first signal is
// a quit request, as closing the window is; a second one ends the process at
// once with status 26.
void watch_for_stop();
// The run reached the end of a frame (or waits between frames).
void frame_reached();
// True once the first stop signal has come.
bool stop_signalled();
// True (once) when a stop signal has come that the input poll has not yet
// turned into a quit event.
bool take_stop_signal();
// Looks for a quit request without taking anything out of the event queue:
// a stop signal, the window closed, Alt+X, or Ctrl+Esc.
bool quit_pending();

// Milliseconds since `init`.
uint32_t ticks_ms();
void sleep_ms(uint32_t ms);

// ---- Gamepads and joysticks ---------------------------------------------------
// One device is open at a time: the first game controller, or else joystick 0
// as a plain joystick. Controllers use the standard layout (buttons A=0, B=1,
// X=2, Y=3, Back, Guide, Start, stick clicks, shoulders, d-pad up, down, left,
// right = 11..14; axes left x, left y, right x, right y = 0..3); a plain
// joystick gives its own numbering.
int joystick_count();
enum class JoystickFound {
  none,         // no device at all
  opened,       // a controller, or a plain joystick with a hat
  closed,       // joystick 0 is a plain joystick without a hat (or would not
                // open): it counts as present but stays closed
};
JoystickFound open_first_joystick();
bool joystick_open();
void close_joystick();
// A device went away: closes the open one if it is `device`; true when it was.
bool joystick_removed(int32_t device);
// Button and axis of the open device; 0 when none is open or it lacks them.
int32_t joystick_button(int32_t button);
int32_t joystick_axis(int32_t axis);
// The open device read as a pad: four face buttons and four directions (d-pad,
// hat or left stick past a quarter of its travel).
struct PadState {
  bool button[4];
  bool left, right, up, down;
};
PadState joystick_pad();

// A virtual device (SDL's virtual joysticks), so that recorded input and tests
// drive the same code as a real one. At most one exists; attaching replaces it.
// `controller`: a game controller with the standard layout and no hat; else a
// plain joystick with 4 axes, 8 buttons and `hats` hats (0 or 1).
bool attach_virtual_joystick(bool controller, int hats);
void detach_virtual_joystick();
void set_virtual_button(int32_t button, bool down);
void set_virtual_axis(int32_t axis, int32_t value);
// Hat 0 of a plain virtual joystick: bits 1 up, 2 right, 4 down, 8 left.
void set_virtual_hat(int32_t bits);

// ---- Keyboard events for recorded input ---------------------------------------
// Queues a key event as the keyboard would: the modifier set follows the key
// (lock keys toggle on their press), and `ch` (0 = none) follows a key-down as
// its text. Repeats are key-downs with the repeat flag.
void push_key(int sdl_scancode, bool down, bool repeat, uint32_t ch);
// Queues text typed without a key event of its own (an input method).
void push_text(uint32_t ch);
// The SDL scancode of the first key with this PC scan code; 0 when no key has it.
int scancode_of_pc(int pc_code);

// ---- Display ------------------------------------------------------------------
// The game's picture is an 8-bit buffer shown through a 256-entry ARGB table,
// scaled by a whole factor into a resizable window and centred (black bars).

// Rectangle, in window pixels, where the picture is drawn.
struct Rect {
  int x, y, w, h;
};

// Height the picture is shown at: 4:3 for 16:10 games when `aspect` is on.
int logical_height(int w, int h, bool aspect);
// Largest whole factor (at least 1) at which lw x lh fits inside dw x dh.
int fitting_scale(int dw, int dh, int lw, int lh);
// Where an lw x lh picture goes inside an ow x oh output: the largest whole
// multiple that fits, centred; an output smaller than the picture gets the
// proportional fit instead.
Rect picture_rect(int ow, int oh, int lw, int lh);
// Window position to game pixel (gw x gh picture drawn at `r`), clamped to
// the picture; and back to the window position of that pixel's centre.
void window_to_game(const Rect& r, int gw, int gh, int wx, int wy, int* gx, int* gy);
void game_to_window(const Rect& r, int gw, int gh, int gx, int gy, int* wx, int* wy);

struct DisplaySettings {
  int scale = 0;        // window factor; 0 = the largest that fits the desktop; a
                        // larger one than fits is brought down to that, with a warning
  bool aspect = false;  // 4:3 for 16:10 pictures
  bool fullscreen = false;
  std::string title = "Qorlune";  // window caption
};

// Starts SDL's video; false when there is no display to open.
bool display_init();
// Why display_init failed, for the message that says so.
const char* display_error();
// Closes the window and SDL's video (shutdown does it too).
void close_display();
// Opens the window for a w x h picture, or adapts the open one to a new size.
// False when no window could be had.
bool open_display(int w, int h, const DisplaySettings& settings);
bool has_display();
// A small nonzero number naming the window, 0 without one.
uint32_t display_id();
// Desktop full screen on or off; false when the request failed.
bool set_fullscreen(bool on);
bool fullscreen();
// Shows a w x h picture of palette indexes through `argb` (256 entries).
void present(const uint8_t* pixels, int w, int h, const uint32_t* argb);
// Draws the last presented picture again (after the window changed).
void refresh();
// Moves the system pointer onto game pixel (gx, gy) when it is over the window
// and the window has the focus.
void warp_pointer(int gx, int gy);
// Writes an 8-bit BMP with the colours of `argb` to `f`, which stays open;
// false when it cannot.
bool save_bmp8(std::FILE* f, const uint8_t* pixels, int w, int h, const uint32_t* argb);

// ---- Streams ------------------------------------------------------------------
// A read-only stream over `bytes`, which it shares rather than copies; nullptr
// when the system cannot make one.
std::FILE* open_memory_stream(std::shared_ptr<const std::vector<uint8_t>> bytes);

// ---- Audio --------------------------------------------------------------------
// Sounds and songs are decoded from bytes in memory (WAV, OGG, MOD, MIDI...);
// handles are small non-negative numbers, negative meaning failure. Volumes
// run 0..128. The null platform answers as a machine without an audio device.
struct AudioSettings {
  int frequency = 44100;
  int channels = 2;        // 1 mono, 2 stereo; samples are signed 16-bit
  int buffer_frames = 4096;
  int mixing_channels = 64;
};
// Starts SDL's audio (the driver SDL's own variables choose) and opens the
// mixer; false when there is no device (see audio_error).
bool open_audio(const AudioSettings& settings);
void close_audio();
bool audio_open();
const char* audio_error();

// The optional decoders, each asked for by its own flag.
enum Decoder : unsigned {
  decoder_flac = 1,
  decoder_mod = 2,
  decoder_mp3 = 4,
  decoder_ogg = 8,
  decoder_midi = 16,
};
inline constexpr unsigned kAllDecoders = 31;
// Starts each decoder of `wanted` on its own; the set that came up.
unsigned init_decoders(unsigned wanted);

int load_sound(const uint8_t* data, size_t size);
// Frees a sound; channels playing it stop first.
void free_sound(int sound);
// The sound's samples in the device format (signed 16-bit, channels
// interleaved) as `count` values; nullptr for no such sound.
const int16_t* sound_samples(int sound, size_t* count);
// Replaces a channel's samples before it is mixed, on the audio thread:
// `values` signed 16-bit values. The effect goes when the channel stops.
using ChannelEffect = void (*)(int channel, int16_t* buffer, int values, void* user);
// Plays `sound` on `channel` (-1: the first free one) `loops` more times
// (-1: forever); the channel used, or negative when none. With an `effect`
// the channel must be a given idle one, and the effect acts from its first
// pass on.
int play_channel(int channel, int sound, int loops, ChannelEffect effect, void* user);
void stop_channel(int channel);  // -1: every channel
// 1 while the channel plays, else 0; for -1 the number of channels playing.
int channel_playing(int channel);
void set_channel_volume(int channel, int volume);
// 0..255 each side; 255, 255 is no panning.
void set_channel_panning(int channel, int left, int right);
void set_master_volume(int volume);

int load_music(const uint8_t* data, size_t size);
void free_music(int music);
bool play_music(int music, int loops);
void stop_music();
bool music_playing();
void set_music_volume(int volume);
// Position of the playing music in seconds; negative when it cannot be told.
double music_position();
bool set_music_position(double seconds);

// ---- Shared objects -----------------------------------------------------------
// Plug-ins, through the system's dynamic loader (both back ends). The handle
// is opaque; nullptr when the object could not be opened.
struct SharedObject;
SharedObject* open_shared_object(const char* path);
// Address of `name` in `object`; nullptr when absent.
void* shared_object_symbol(SharedObject* object, const char* name);
void close_shared_object(SharedObject* object);
// Why the last open or symbol look-up failed.
const char* shared_object_error();
// True when `address` lies in the code or data of `object` (a function or a
// string of the plug-in), so that what points into it can be forgotten
// before it closes.
bool shared_object_holds(SharedObject* object, const void* address);

// ---- Input events -------------------------------------------------------------
struct InputEvent {
  enum Kind {
    quit,
    key_down,  // also a repeat
    key_up,
    text,  // a character typed without a key-down of its own
    mouse_motion,
    button_down,
    button_up,
    device_added,  // a joystick or controller appeared
    device_removed,
  } kind;
  int32_t pc_code;     // key: PC scan code (0 for a key without one)
  int32_t shift_bits;  // key: modifiers held, as shift-state bits
  uint32_t ch;         // key down, text: the character (Unicode), 0 = none
  int32_t x, y;        // pointer: game pixel
  int32_t button;      // 1 left, 2 middle, 3 right
  int32_t device;      // device removed: its id
};
// Next input event, serving window events on the way; false when none is left.
// A key-down carries the character its press typed: the text SDL queues right
// behind it, or for keys without text what a character terminal gives (Esc 27,
// Return 13, Backspace 8, Tab 9, Delete 127, Ctrl+letter 1..26), else 0.
bool poll_input(InputEvent* ev);
// While the start-up picture shows: serves the window's own events and looks,
// without taking anything away from the game, for what waits in the queue.
enum class Waiting { nothing, press, quit };
Waiting input_waiting();
// PC scan code of an SDL scancode (0 when the key has none).
int pc_scan_code(int sdl_scancode);
// Shift-state bits of an SDL modifier set.
int32_t shift_bits(unsigned sdl_mod);

}  // namespace qor::platform
