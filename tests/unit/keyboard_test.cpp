// The keyboard as games see it, driven through SDL's event queue and the
// real poll: the key table, the character of each press, the shift-state
// rules, the quit keys; and the pointer through a window of the dummy video
// driver.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "input/event_pump.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "core/data_area.h"
#include "runtime/runtime.h"
#include "vm_harness.h"

namespace qor {
namespace {

// Fixture starting each test with an empty event queue, no modifiers held in SDL or in
// shift_state, and ascii and scan_code at 0.
class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    qortest::run_program("process main\nend\n");  // leaves a data area behind
    platform::init();
    tecla();  // whatever was queued before
    // Both SDL's modifier state and shift_state are cleared, since either can carry a held
    // modifier over from an earlier test.
    SDL_SetModState(KMOD_NONE);
    keyboard_reset();
    new_frame();
    mem[w::shift_state] = 0;
  }
  void TearDown() override {
    SDL_SetModState(KMOD_NONE);
    runtime_reset();
  }
  // What the frame cycle does before its poll.
  static void new_frame() { mem[w::ascii] = mem[w::scan_code] = 0; }
  // Queues a key-down with the text it types (0 for none) and polls at once, so each press is seen
  // in a poll of its own.
  static void press(SDL_Scancode sc, uint32_t ch = 0) {
    platform::push_key(sc, true, false, ch);
    tecla();
  }
  static void release(SDL_Scancode sc) {
    platform::push_key(sc, false, false, 0);
    tecla();
  }
};

struct Row {
  SDL_Scancode sc;
  // The code the game sees in scan_code and the index of the key's entry in kbdFLAGS. Some keys
  // share one: both Ctrl keys 29, both Alt keys 56, Print Screen and keypad * 55, slash and keypad
  // / 53.
  int pc;
};

// Every key with a code, by position.
const Row kMapped[] = {
    {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_1, 2},           {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},             {SDL_SCANCODE_4, 5},           {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},             {SDL_SCANCODE_7, 8},           {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},            {SDL_SCANCODE_0, 11},          {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14},  {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},            {SDL_SCANCODE_W, 17},          {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},            {SDL_SCANCODE_T, 20},          {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},            {SDL_SCANCODE_I, 23},          {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},            {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},       {SDL_SCANCODE_LCTRL, 29},      {SDL_SCANCODE_RCTRL, 29},
    {SDL_SCANCODE_A, 30},            {SDL_SCANCODE_S, 31},          {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},            {SDL_SCANCODE_G, 34},          {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},            {SDL_SCANCODE_K, 37},          {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},    {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},       {SDL_SCANCODE_BACKSLASH, 43},  {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},            {SDL_SCANCODE_C, 46},          {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},            {SDL_SCANCODE_N, 49},          {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},        {SDL_SCANCODE_PERIOD, 52},     {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},       {SDL_SCANCODE_PRINTSCREEN, 55}, {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},         {SDL_SCANCODE_RALT, 56},       {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},     {SDL_SCANCODE_F1, 59},         {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},           {SDL_SCANCODE_F4, 62},         {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},           {SDL_SCANCODE_F7, 65},         {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},           {SDL_SCANCODE_F10, 68},        {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},   {SDL_SCANCODE_HOME, 71},       {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_PAGEUP, 73},       {SDL_SCANCODE_KP_MINUS, 74},   {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_RIGHT, 77},        {SDL_SCANCODE_END, 79},        {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_PAGEDOWN, 81},     {SDL_SCANCODE_INSERT, 82},     {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_F11, 87},          {SDL_SCANCODE_F12, 88},        {SDL_SCANCODE_KP_DIVIDE, 53},
};

TEST_F(KeyboardTest, EveryKeyGivesItsCodeThroughThePoll) {
  for (const Row& r : kMapped) {
    SCOPED_TRACE(SDL_GetScancodeName(r.sc));
    EXPECT_EQ(platform::pc_scan_code(r.sc), r.pc);
    new_frame();
    press(r.sc);
    EXPECT_EQ(mem[w::scan_code], r.pc);
    // The entry is 1 while the key is down and 0 once it is up.
    EXPECT_EQ(kbdFLAGS[r.pc], 1);
    release(r.sc);
    EXPECT_EQ(kbdFLAGS[r.pc], 0);
    EXPECT_EQ(mem[w::scan_code], r.pc) << "a key-up leaves the code";
    // Rows include Shift, Ctrl, Alt and the lock keys; clearing SDL's modifiers keeps them out of
    // the next row.
    SDL_SetModState(KMOD_NONE);
  }
}

// Any scancode outside kMapped maps to 0; pressing one holds only entry 0 of kbdFLAGS.
TEST_F(KeyboardTest, EveryOtherKeyHasNoCode) {
  std::set<int> mapped;
  for (const Row& r : kMapped) mapped.insert(r.sc);
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
    if (!mapped.count(sc)) {
      EXPECT_EQ(platform::pc_scan_code(sc), 0) << SDL_GetScancodeName(SDL_Scancode(sc));
    }
  // Among them the keypad digits: pressing one leaves scan_code 0 and only entry 0 held.
  const SDL_Scancode unmapped[] = {SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_PLUS,
                                   SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_NONUSBACKSLASH,
                                   SDL_SCANCODE_F13, SDL_SCANCODE_LGUI};
  for (SDL_Scancode sc : unmapped) {
    SCOPED_TRACE(SDL_GetScancodeName(sc));
    // Preset to 99 so a press that left scan_code untouched would fail the check below.
    mem[w::scan_code] = 99;
    press(sc);
    EXPECT_EQ(mem[w::scan_code], 0);
    EXPECT_EQ(kbdFLAGS[0], 1);
    for (int k = 1; k < 128; k++) ASSERT_EQ(kbdFLAGS[k], 0) << k;
    release(sc);
  }
}

// ascii comes from the typed text when it is below 128, as with keypad 7 giving 55 though it has
// no code. Text beyond 127 (e acute, the euro) gives the key's scan code instead: 3 for key 2, 18
// for E. Keys typing nothing get fixed values: Esc 27, Return and keypad Enter 13, Backspace 8,
// Tab 9, Delete 127, and Ctrl with a letter its place in the alphabet (A 1, C 3, Z 26).
// shift_state adds right Shift 1, left Shift 2, Ctrl 4, Alt 8, so Ctrl and Shift give 6.
TEST_F(KeyboardTest, ThePressCarriesItsCharacter) {
  struct Case {
    const char* name;
    std::vector<SDL_Scancode> held;  // pressed first, in order
    SDL_Scancode key;
    uint32_t typed;  // the text the press queues, 0 = none
    int32_t ascii, scan, shift;
  };
  const Case cases[] = {
      {"a", {}, SDL_SCANCODE_A, 'a', 97, 30, 0},
      {"Shift+A, left", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_A, 'A', 65, 30, 2},
      {"Shift+A, right", {SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_A, 'A', 65, 30, 1},
      {"space", {}, SDL_SCANCODE_SPACE, ' ', 32, 57, 0},
      {"keypad digit: a character but no code", {}, SDL_SCANCODE_KP_7, '7', 55, 0, 0},
      {"e acute gives the scan code", {}, SDL_SCANCODE_2, 0xE9, 3, 3, 0},
      {"euro with AltGr", {SDL_SCANCODE_RALT}, SDL_SCANCODE_E, 0x20AC, 18, 18, 8},
      {"Esc", {}, SDL_SCANCODE_ESCAPE, 0, 27, 1, 0},
      {"Return", {}, SDL_SCANCODE_RETURN, 0, 13, 28, 0},
      {"keypad Enter", {}, SDL_SCANCODE_KP_ENTER, 0, 13, 0, 0},
      {"Backspace", {}, SDL_SCANCODE_BACKSPACE, 0, 8, 14, 0},
      {"Tab", {}, SDL_SCANCODE_TAB, 0, 9, 15, 0},
      {"Delete", {}, SDL_SCANCODE_DELETE, 0, 127, 83, 0},
      {"Ctrl+C", {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_C, 0, 3, 46, 4},
      {"Ctrl+Shift+Z", {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_Z, 0, 26, 44, 6},
      {"Ctrl+A", {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_A, 0, 1, 30, 4},
      {"Ctrl with a digit types nothing", {SDL_SCANCODE_LCTRL}, SDL_SCANCODE_1, 0, 0, 2, 4},
      {"F1 types nothing", {}, SDL_SCANCODE_F1, 0, 0, 59, 0},
      {"an arrow types nothing", {}, SDL_SCANCODE_LEFT, 0, 0, 75, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held keys go down before new_frame, so ascii and scan_code checked below come from c.key
    // alone.
    for (SDL_Scancode h : c.held) press(h);
    new_frame();
    press(c.key, c.typed);
    EXPECT_EQ(mem[w::ascii], c.ascii);
    EXPECT_EQ(mem[w::scan_code], c.scan);
    EXPECT_EQ(mem[w::shift_state], c.shift);
    release(c.key);
    for (SDL_Scancode h : c.held) release(h);
    // After every key is up no modifier bit may remain.
    EXPECT_EQ(mem[w::shift_state], 0);
  }
}

TEST_F(KeyboardTest, TextStaysWithItsOwnPress) {
  // Both presses in one poll: the last one is seen, with its own character.
  platform::push_key(SDL_SCANCODE_A, true, false, 'a');
  platform::push_key(SDL_SCANCODE_F1, true, false, 0);
  tecla();
  EXPECT_EQ(mem[w::scan_code], 59);
  EXPECT_EQ(mem[w::ascii], 0) << "the a belongs to the first press";
  // Reversed order: the press that carries text is last, so its character is kept with it.
  new_frame();
  platform::push_key(SDL_SCANCODE_F2, true, false, 0);
  platform::push_key(SDL_SCANCODE_B, true, false, 'b');
  tecla();
  EXPECT_EQ(mem[w::scan_code], 48);
  EXPECT_EQ(mem[w::ascii], 'b');
}

// Text arriving with no key-down sets ascii and leaves scan_code from the last press, 16 for Q.
TEST_F(KeyboardTest, TextWithoutAKeySetsOnlyAscii) {
  press(SDL_SCANCODE_Q, 'q');
  platform::push_text('z');
  tecla();
  EXPECT_EQ(mem[w::ascii], 'z');
  EXPECT_EQ(mem[w::scan_code], 16);
  platform::push_text(0x00F1);  // beyond 127: no key to take a code from
  tecla();
  // Still 'z': text beyond 127 changes nothing.
  EXPECT_EQ(mem[w::ascii], 'z');
}

TEST_F(KeyboardTest, RepeatsSetTheKeyAgain) {
  press(SDL_SCANCODE_K, 'k');
  // Cleared so the checks below show the repeat itself set ascii, scan_code and the entry again.
  new_frame();
  platform::push_key(SDL_SCANCODE_K, true, true, 'k');
  tecla();
  EXPECT_EQ(mem[w::ascii], 'k');
  EXPECT_EQ(mem[w::scan_code], 37);
  EXPECT_EQ(kbdFLAGS[37], 1);
  // A held lock key repeating does not switch its lock back.
  press(SDL_SCANCODE_CAPSLOCK);
  platform::push_key(SDL_SCANCODE_CAPSLOCK, true, true, 0);
  release(SDL_SCANCODE_CAPSLOCK);
  // Still 64: the repeat did not count as a second press of Caps Lock.
  EXPECT_EQ(mem[w::shift_state], 64);
}

// Each case starts from no modifiers and checks, after every step, shift_state and one kbdFLAGS
// entry. Shift, Ctrl and Alt bits go when their own key is released (9 plus Ctrl is 13, minus Alt
// 5). Insert's 128 goes at the next key-up of any key, while its own entry stays held. Lock bits
// stay after release and go at the release that switches the lock off. Releasing one Ctrl clears
// the shared entry 29 while bit 4 stays for the other.
TEST_F(KeyboardTest, ShiftStateFollowsPressesAndReleases) {
  struct Step {
    SDL_Scancode sc;
    bool down;
    int32_t shift;
    int code;  // a key-table entry to look at
    int held;  // its value
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a held Shift survives another key's release",
       {{SDL_SCANCODE_LSHIFT, true, 2, 42, 1},
        {SDL_SCANCODE_A, true, 2, 30, 1},
        {SDL_SCANCODE_A, false, 2, 30, 0},
        {SDL_SCANCODE_LSHIFT, false, 0, 42, 0}}},
      {"Insert lasts until the next key-up",
       {{SDL_SCANCODE_INSERT, true, 128, 82, 1},
        {SDL_SCANCODE_A, true, 128, 30, 1},
        {SDL_SCANCODE_A, false, 0, 82, 1},
        {SDL_SCANCODE_INSERT, false, 0, 82, 0}}},
      {"bits collect over key-downs",
       {{SDL_SCANCODE_RSHIFT, true, 1, 54, 1},
        {SDL_SCANCODE_LALT, true, 9, 56, 1},
        {SDL_SCANCODE_RCTRL, true, 13, 29, 1},
        {SDL_SCANCODE_LALT, false, 5, 56, 0},
        {SDL_SCANCODE_RSHIFT, false, 4, 54, 0},
        {SDL_SCANCODE_RCTRL, false, 0, 29, 0}}},
      {"Caps Lock shows its lock",
       {{SDL_SCANCODE_CAPSLOCK, true, 64, 58, 1},
        {SDL_SCANCODE_CAPSLOCK, false, 64, 58, 0},
        {SDL_SCANCODE_B, true, 64, 48, 1},
        {SDL_SCANCODE_B, false, 64, 48, 0},
        {SDL_SCANCODE_CAPSLOCK, true, 64, 58, 1},  // switched off, but a key-down clears nothing
        {SDL_SCANCODE_CAPSLOCK, false, 0, 58, 0}}},
      {"Num Lock shows its lock",
       {{SDL_SCANCODE_NUMLOCKCLEAR, true, 32, 69, 1},
        {SDL_SCANCODE_NUMLOCKCLEAR, false, 32, 69, 0},
        {SDL_SCANCODE_KP_7, true, 32, 0, 1},
        {SDL_SCANCODE_KP_7, false, 32, 0, 0}}},
      {"both Ctrl keys share one entry",
       {{SDL_SCANCODE_LCTRL, true, 4, 29, 1},
        {SDL_SCANCODE_RCTRL, true, 4, 29, 1},
        {SDL_SCANCODE_RCTRL, false, 4, 29, 0},
        {SDL_SCANCODE_LCTRL, false, 0, 29, 0}}},
  };
  for (const Case& c : cases) {
    // Both kinds of modifier state are cleared, as the previous case may end with a lock on.
    SDL_SetModState(KMOD_NONE);
    mem[w::shift_state] = 0;
    for (size_t i = 0; i < c.steps.size(); i++) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1));
      if (s.down)
        press(s.sc);
      else
        release(s.sc);
      EXPECT_EQ(mem[w::shift_state], s.shift);
      EXPECT_EQ(kbdFLAGS[s.code], s.held);
    }
  }
}

// alt_x becomes 1 only when X goes down while an Alt key is still held from an earlier frame; X
// first, Alt let go, or another letter leave it at 0. scan_code is that of the last key-down in
// each case.
TEST_F(KeyboardTest, AltXQuitsOnlyInThatOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<SDL_Scancode, bool>> events;
    int32_t alt_x;
    int32_t scan;  // scan_code after the events
  };
  const Case cases[] = {
      {"left Alt, then X", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_X, true}}, 1, 45},
      {"right Alt, then X", {{SDL_SCANCODE_RALT, true}, {SDL_SCANCODE_X, true}}, 1, 45},
      {"X, then Alt", {{SDL_SCANCODE_X, true}, {SDL_SCANCODE_LALT, true}}, 0, 56},
      {"Alt let go before X",
       {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}, {SDL_SCANCODE_X, true}}, 0, 45},
      {"Alt with another letter", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_Z, true}}, 0, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_SetModState(KMOD_NONE);
    // Each case starts from a reset keyboard, as an earlier case leaves alt_x at 1.
    keyboard_reset();
    mem[w::shift_state] = 0;
    for (auto [sc, down] : c.events) {
      new_frame();  // each in a frame of its own: Alt may go down frames before
      if (down)
        press(sc);
      else
        release(sc);
    }
    EXPECT_EQ(alt_x, c.alt_x);
    EXPECT_EQ(mem[w::scan_code], c.scan);
    // Releases in reverse so no key or modifier stays down into the next case.
    for (auto it = c.events.rbegin(); it != c.events.rend(); ++it)
      if (it->second) release(it->first);
  }
}

// A window-close event also sets alt_x, with no key involved.
TEST_F(KeyboardTest, ClosingTheWindowQuits) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(alt_x, 0);
  tecla();
  EXPECT_EQ(alt_x, 1);
}

// A window of the dummy video driver at scale 3: the pointer is mapped to
// game pixels; the middle button sets its word alone; the wheel and the
// extra buttons change nothing.
TEST_F(KeyboardTest, PointerInAScaledWindow) {
  // The driver setting is saved so it can be put back on every way out of the test.
  const char* before = std::getenv("SDL_VIDEODRIVER");
  std::string saved = before ? before : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  bool opened = platform::display_init() && platform::open_display(320, 200, {3, false, false});
  if (!opened) {
    platform::close_display();
    before ? setenv("SDL_VIDEODRIVER", saved.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
    // Restores the setting before skipping, as the end of the test is not reached.
    GTEST_SKIP() << "no dummy video driver";
  }
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  // At scale 3, 302 / 3 gives pixel 100 (the remainder dropped) and 150 / 3 gives 50.
  e.motion.x = 3 * 100 + 2;
  e.motion.y = 3 * 50;
  SDL_PushEvent(&e);
  tecla();
  EXPECT_EQ(mem[w::mouse], 100);
  EXPECT_EQ(mem[w::mouse + 1], 50);

  struct Click {
    const char* name;
    Uint32 type;
    Uint8 button;
    int32_t left, middle, right;
  };
  // Steps are cumulative: words 9, 10 and 11 after mouse hold left, middle and right. The extra
  // button and the wheel leave middle at 1 from the step before.
  const Click clicks[] = {
      {"middle down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 1, 0},
      {"extra button", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 1, 0},
      {"wheel", SDL_MOUSEWHEEL, 0, 0, 1, 0},
      {"middle up", SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 0, 0, 0},
      {"right down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0, 1},
      {"left down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 0, 1},
      {"right up", SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 0, 0},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    SDL_Event b{};
    b.type = c.type;
    if (c.type == SDL_MOUSEWHEEL) {
      b.wheel.y = 1;
    } else {
      b.button.button = c.button;
      b.button.state = c.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      // Clicks are placed at the pointer's own position, so the check on mem[w::mouse] below shows
      // buttons do not move it.
      b.button.x = 3 * 100;
      b.button.y = 3 * 50;
    }
    SDL_PushEvent(&b);
    tecla();
    EXPECT_EQ(mem[w::mouse + 9], c.left);
    EXPECT_EQ(mem[w::mouse + 10], c.middle);
    EXPECT_EQ(mem[w::mouse + 11], c.right);
    EXPECT_EQ(mem[w::mouse], 100) << "buttons do not move the pointer";
  }
  // The window is closed and the driver setting put back so later tests see the environment they
  // started with.
  platform::close_display();
  before ? setenv("SDL_VIDEODRIVER", saved.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace qor
