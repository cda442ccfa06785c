// SDL2 side of the display and of input events: one resizable window, one
// renderer, one streaming texture the size of the game's picture, in the
// window's own pixel format so that rendering copies it without converting.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qor::platform {

namespace {

struct Display {
  bool video_started = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int tex_w = 0, tex_h = 0;      // picture size
  SDL_PixelFormat* format = nullptr;  // the texture's pixel format
  uint32_t argb[256] = {};       // the colours `table` was made from
  uint32_t table[256] = {};      // those colours as texture pixels
  bool table_made = false;
  int logical_h = 0;             // height it is shown at
  bool has_picture = false;      // a picture was presented
  // The last presented picture: a display change (full screen, a new size,
  // a lost renderer) may leave the texture or the window without it, so it
  // is converted again and the whole frame drawn.
  std::vector<uint8_t> frame;
  bool stale = false;
  std::string error;             // why the video could not start
  int scale_warned_w = 0, scale_warned_h = 0;  // picture size a too large scale was told for
};
Display disp;

Rect current_rect() {
  int ow = 0, oh = 0;
  if (disp.renderer) SDL_GetRendererOutputSize(disp.renderer, &ow, &oh);
  return picture_rect(ow, oh, disp.tex_w, disp.logical_h);
}

// The kept picture through the colour table straight into the texture.
void convert_into_texture() {
  if (disp.frame.size() != size_t(disp.tex_w) * size_t(disp.tex_h) || !disp.table_made) return;
  void* out = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(disp.texture, nullptr, &out, &pitch) != 0) return;
  // Locals: the texture's words could alias the display's own fields, which
  // the loop would otherwise read again for every pixel.
  const uint32_t* const table = disp.table;
  const uint8_t* src = disp.frame.data();
  const int w = disp.tex_w, h = disp.tex_h;
  for (int y = 0; y < h; y++, src += w) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + size_t(y) * pitch);
    for (int x = 0; x < w; x++) row[x] = table[src[x]];
  }
  SDL_UnlockTexture(disp.texture);
}

void render() {
  if (!disp.renderer) return;
  if (disp.stale && disp.texture && disp.has_picture) convert_into_texture();
  disp.stale = false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(disp.renderer, &ow, &oh);
  const Rect r = picture_rect(ow, oh, disp.tex_w, disp.logical_h);
  const bool picture = disp.texture && disp.has_picture;
  // Only the bars around a picture need black.
  if (!picture || r.x > 0 || r.y > 0 || r.x + r.w < ow || r.y + r.h < oh) {
    SDL_SetRenderDrawColor(disp.renderer, 0, 0, 0, 255);
    SDL_RenderClear(disp.renderer);
  }
  if (picture) {
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_RenderCopy(disp.renderer, disp.texture, nullptr, &dst);
  }
  SDL_RenderPresent(disp.renderer);
}

// Vsync is asked for first; the dummy driver and some software renderers refuse it.
SDL_Renderer* make_renderer(SDL_Window* w) {
  const Uint32 tries[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                          SDL_RENDERER_ACCELERATED, SDL_RENDERER_SOFTWARE, 0};
  for (Uint32 flags : tries)
    if (SDL_Renderer* r = SDL_CreateRenderer(w, -1, flags)) return r;
  return nullptr;
}

// The window's format when it is one 32-bit pixel per value, else ARGB.
Uint32 texture_format() {
  const Uint32 f = SDL_GetWindowPixelFormat(disp.window);
  if (f != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_FOURCC(f) &&
      !SDL_ISPIXELFORMAT_INDEXED(f) && SDL_BITSPERPIXEL(f) == 32 && SDL_BYTESPERPIXEL(f) == 4)
    return f;
  return SDL_PIXELFORMAT_ARGB8888;
}

// `again`: the renderer lost its textures; the picture is kept to be drawn again.
bool make_texture(int w, int h, bool again = false) {
  const Uint32 f = texture_format();
  if (disp.texture && disp.tex_w == w && disp.tex_h == h && disp.format &&
      disp.format->format == f && !again)
    return true;
  if (disp.texture) SDL_DestroyTexture(disp.texture);
  disp.texture = SDL_CreateTexture(disp.renderer, f, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!again) disp.has_picture = false;
  if (!disp.texture) return false;
  if (!disp.format || disp.format->format != f) {
    if (disp.format) SDL_FreeFormat(disp.format);
    disp.format = SDL_AllocFormat(f);
    disp.table_made = false;
    if (!disp.format) {
      SDL_DestroyTexture(disp.texture);
      disp.texture = nullptr;
      return false;
    }
  }
  disp.tex_w = w;
  disp.tex_h = h;
  return true;
}

// A factor asked for that would make the window larger than the desktop is
// brought down to the largest that fits (said once per size).
int window_scale(int lw, int lh, int requested) {
  SDL_Rect usable;
  bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  if (requested <= 0) return known ? fitting_scale(usable.w, usable.h, lw, lh) : 1;
  if (!known || (requested * lw <= usable.w && requested * lh <= usable.h)) return requested;
  int k = fitting_scale(usable.w, usable.h, lw, lh);
  if (disp.scale_warned_w != lw || disp.scale_warned_h != lh) {
    disp.scale_warned_w = lw;
    disp.scale_warned_h = lh;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "qorlune: --scale %d makes a %dx%d window, larger than the desktop (%dx%d): "
                 "using scale %d\n",
                 requested, requested * lw, requested * lh, usable.w, usable.h, k);
  }
  return k;
}

// PC scan codes by SDL scancode: the keys of the PC keyboard by position.
struct KeyCode {
  SDL_Scancode sc;
  uint8_t pc;
};
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5}, {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9}, {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11}, {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25}, {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29}, {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35}, {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38}, {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53}, {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_PRINTSCREEN, 55},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56}, {SDL_SCANCODE_RALT, 56},
    {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_CAPSLOCK, 58}, {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62}, {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68}, {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_HOME, 71}, {SDL_SCANCODE_UP, 72}, {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_KP_MINUS, 74}, {SDL_SCANCODE_LEFT, 75}, {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_END, 79}, {SDL_SCANCODE_DOWN, 80}, {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_INSERT, 82}, {SDL_SCANCODE_DELETE, 83}, {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88}, {SDL_SCANCODE_KP_DIVIDE, 53},
};

struct KeyTable {
  uint8_t pc[SDL_NUM_SCANCODES] = {};
  constexpr KeyTable() {
    for (const KeyCode& k : kKeys) pc[k.sc] = k.pc;
  }
};
constexpr KeyTable kKeyTable;

}  // namespace

bool display_init() {
  if (disp.video_started) return true;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    disp.error = SDL_GetError();
    return false;
  }
  // SDL falls back on drivers that show nothing; they count as a display
  // only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && *asked)) {
    disp.error = std::string("only the ") + driver + " driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  disp.video_started = true;
  return true;
}

const char* display_error() { return disp.error.c_str(); }

void close_display() {
  std::string error = disp.error;
  if (disp.texture) SDL_DestroyTexture(disp.texture);
  if (disp.format) SDL_FreeFormat(disp.format);
  if (disp.renderer) SDL_DestroyRenderer(disp.renderer);
  if (disp.window) SDL_DestroyWindow(disp.window);
  if (disp.video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  disp = Display{};
  disp.error = error;
}

bool open_display(int w, int h, const DisplaySettings& s) {
  if (!disp.video_started || w <= 0 || h <= 0) return false;
  int lh = logical_height(w, h, s.aspect);
  int k = window_scale(w, lh, s.scale);
  if (!disp.window) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | (s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    disp.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   w * k, lh * k, flags);
    if (!disp.window) return false;
    disp.renderer = make_renderer(disp.window);
    if (!disp.renderer) {
      SDL_DestroyWindow(disp.window);
      disp.window = nullptr;
      return false;
    }
  } else if (!fullscreen()) {
    SDL_SetWindowSize(disp.window, w * k, lh * k);
    SDL_SetWindowPosition(disp.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  SDL_SetWindowTitle(disp.window, s.title.c_str());
  SDL_ShowCursor(SDL_DISABLE);
  disp.logical_h = lh;
  return make_texture(w, h);
}

bool has_display() { return disp.window != nullptr; }

uint32_t display_id() { return disp.window ? SDL_GetWindowID(disp.window) : 0; }

bool set_fullscreen(bool on) {
  if (!disp.window) return false;
  bool ok = SDL_SetWindowFullscreen(disp.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
  disp.stale = true;
  refresh();
  return ok;
}

bool fullscreen() {
  return disp.window && (SDL_GetWindowFlags(disp.window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void present(const uint8_t* pixels, int w, int h, const uint32_t* argb) {
  if (!disp.texture || w != disp.tex_w || h != disp.tex_h) return;
  // The colours are mapped once per palette, not once per pixel.
  if (!disp.table_made || std::memcmp(disp.argb, argb, sizeof disp.argb) != 0) {
    std::memcpy(disp.argb, argb, sizeof disp.argb);
    for (int c = 0; c < 256; c++)
      disp.table[c] = SDL_MapRGB(disp.format, Uint8(argb[c] >> 16), Uint8(argb[c] >> 8), Uint8(argb[c]));
    disp.table_made = true;
  }
  disp.frame.assign(pixels, pixels + size_t(w) * size_t(h));
  convert_into_texture();
  disp.has_picture = true;
  render();
}

void refresh() { render(); }

void warp_pointer(int gx, int gy) {
  // Only a pointer the player has given to the game: over the window, which has focus.
  if (!disp.window || SDL_GetMouseFocus() != disp.window ||
      SDL_GetKeyboardFocus() != disp.window)
    return;
  int wx, wy;
  game_to_window(current_rect(), disp.tex_w, disp.tex_h, gx, gy, &wx, &wy);
  SDL_WarpMouseInWindow(disp.window, wx, wy);
}

bool save_bmp8(std::FILE* f, const uint8_t* pixels, int w, int h, const uint32_t* argb) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), w, h, 8, w,
                                                      SDL_PIXELFORMAT_INDEX8);
  if (!s) return false;
  SDL_Color colors[256];
  for (int i = 0; i < 256; i++)
    colors[i] = {Uint8(argb[i] >> 16), Uint8(argb[i] >> 8), Uint8(argb[i]), 255};
  // The stream belongs to the caller, who checks and closes it.
  SDL_RWops* rw = SDL_RWFromFP(f, SDL_FALSE);
  bool ok = rw && SDL_SetPaletteColors(s->format->palette, colors, 0, 256) == 0 &&
            SDL_SaveBMP_RW(s, rw, 0) == 0;
  if (rw) SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return ok;
}

int pc_scan_code(int sdl_scancode) {
  if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
  return kKeyTable.pc[sdl_scancode];
}

int scancode_of_pc(int pc_code) {
  if (pc_code <= 0) return 0;
  for (const KeyCode& k : kKeys)
    if (k.pc == pc_code) return k.sc;
  return 0;
}

int32_t shift_bits(unsigned mod) {
  int32_t bits = 0;
  if (mod & KMOD_CTRL) bits |= 4;
  if (mod & KMOD_RSHIFT) bits |= 1;
  if (mod & KMOD_LSHIFT) bits |= 2;
  if (mod & KMOD_ALT) bits |= 8;
  if (mod & KMOD_CAPS) bits |= 64;
  if (mod & KMOD_NUM) bits |= 32;
  return bits;
}

namespace {

// The first character of UTF-8 text; U+FFFD for a broken sequence.
uint32_t first_character(const char* text) {
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  if (t[0] < 0x80) return t[0];
  int extra = t[0] >= 0xF0 ? 3 : t[0] >= 0xE0 ? 2 : t[0] >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  uint32_t ch = t[0] & (0x3F >> extra);
  for (int i = 1; i <= extra; i++) {
    if ((t[i] & 0xC0) != 0x80) return 0xFFFD;
    ch = ch << 6 | (t[i] & 0x3F);
  }
  return ch;
}

// What a character terminal gives for a key that types no text.
uint32_t terminal_character(const SDL_Keysym& k) {
  switch (k.scancode) {
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_DELETE: return 127;
    default: break;
  }
  // The letter as the layout names it, so Ctrl+A is 1 on any layout.
  if ((k.mod & KMOD_CTRL) && k.sym >= SDLK_a && k.sym <= SDLK_z) return uint32_t(k.sym - SDLK_a + 1);
  return 0;
}

// SDL queues the text a press typed right behind its key-down; taking it here
// keeps the character and the key of one press together.
uint32_t typed_character(const SDL_Keysym& k) {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT &&
      SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
    return first_character(next.text.text);
  return terminal_character(k);
}

// The window changed: the whole last picture is drawn again. A renderer that
// lost its device lost its textures too.
void serve_display_event(const SDL_Event& e) {
  if (e.type == SDL_RENDER_DEVICE_RESET && disp.renderer && disp.tex_w > 0)
    make_texture(disp.tex_w, disp.tex_h, true);
  if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_EXPOSED &&
      e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED && e.window.event != SDL_WINDOWEVENT_RESTORED &&
      e.window.event != SDL_WINDOWEVENT_MAXIMIZED)
    return;
  disp.stale = true;
  refresh();
}

}  // namespace

bool poll_input(InputEvent* ev) {
  if (take_stop_signal()) {
    std::memset(ev, 0, sizeof *ev);
    ev->kind = InputEvent::quit;
    return true;
  }
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  // Characters come only while text input is on; some drivers start it off.
  if (disp.window && !SDL_IsTextInputActive()) SDL_StartTextInput();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    std::memset(ev, 0, sizeof *ev);
    switch (e.type) {
      case SDL_QUIT:
        ev->kind = InputEvent::quit;
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        ev->kind = e.type == SDL_KEYDOWN ? InputEvent::key_down : InputEvent::key_up;
        ev->pc_code = pc_scan_code(e.key.keysym.scancode);
        ev->shift_bits = shift_bits(e.key.keysym.mod);
        if (e.type == SDL_KEYDOWN) ev->ch = typed_character(e.key.keysym);
        return true;
      case SDL_TEXTINPUT:
        ev->kind = InputEvent::text;
        ev->ch = first_character(e.text.text);
        return true;
      case SDL_JOYDEVICEADDED:
        ev->kind = InputEvent::device_added;
        return true;
      case SDL_JOYDEVICEREMOVED:
        ev->kind = InputEvent::device_removed;
        ev->device = e.jdevice.which;
        return true;
      case SDL_MOUSEMOTION:
        if (!disp.window) break;
        ev->kind = InputEvent::mouse_motion;
        window_to_game(current_rect(), disp.tex_w, disp.tex_h, e.motion.x, e.motion.y, &ev->x,
                       &ev->y);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (!disp.window || e.button.button < 1 || e.button.button > 3) break;
        ev->kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::button_down : InputEvent::button_up;
        ev->button = e.button.button == SDL_BUTTON_LEFT     ? 1
                     : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                            : 3;
        window_to_game(current_rect(), disp.tex_w, disp.tex_h, e.button.x, e.button.y, &ev->x,
                       &ev->y);
        return true;
      case SDL_WINDOWEVENT:
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        serve_display_event(e);
        break;
      default:
        break;
    }
  }
  return false;
}

Waiting input_waiting() {
  if (quit_pending()) return Waiting::quit;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return Waiting::nothing;
  // quit_pending pumped the queue; the window's own events are served here,
  // the rest stay for the game.
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1 ||
         SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET) == 1)
    serve_display_event(e);
  if (SDL_HasEvent(SDL_KEYDOWN) || SDL_HasEvent(SDL_MOUSEBUTTONDOWN)) return Waiting::press;
  return Waiting::nothing;
}

bool quit_pending() {
  if (stop_signalled()) return true;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();
  if (SDL_HasEvent(SDL_QUIT)) return true;
  // The presses the next poll will see, as it will judge them.
  SDL_Event keys[128];
  int n = SDL_PeepEvents(keys, 128, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
  for (int i = 0; i < n; i++) {
    const SDL_Keysym& k = keys[i].key.keysym;
    if ((k.scancode == SDL_SCANCODE_X && (k.mod & KMOD_ALT)) ||
        (k.scancode == SDL_SCANCODE_ESCAPE && (k.mod & KMOD_CTRL)))
      return true;
  }
  const Uint8* held = SDL_GetKeyboardState(nullptr);
  return held[SDL_SCANCODE_ESCAPE] && (held[SDL_SCANCODE_LCTRL] || held[SDL_SCANCODE_RCTRL]);
}

}  // namespace qor::platform
