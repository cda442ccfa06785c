// The recorded-input file: what is accepted, in which order events come out,
// and the message for each kind of bad line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_script.h"

namespace qor {
namespace {

using K = ScriptedEvent::Kind;

// Each good file must parse, and its events come out sorted by frame; events on the same frame
// keep their file order. In the out-of-order case, lines at frames 9, 1, 9 and 1 come out as the
// two frame-1 lines in file order, then the two frame-9 lines in file order.
TEST(InputScript, GoodFilesGiveTheirEventsOrderedByFrame) {
  // `name` labels every failure report. `events` is the exact list expected, compared field by
  // field.
  struct Case {
    const char* name;
    const char* text;
    std::vector<ScriptedEvent> events;
  };
  // Each expected event is written as frame, kind, then a, b and c. Key events put the scan code
  // in a and the typed character's code point in b (0 when none is given), so "U+41" gives 'A'.
  // Mouse lines give x, y and buttons, with buttons 0 when left out. Joy button lines give b as 1
  // for down and 0 for up. Plain "joy attach" gives a = 1, while "joy attach joystick N" gives a =
  // 0 and b = N.
  const Case cases[] = {
      {"empty", "", {}},
      {"only comments and blanks", "# a replay\n\n   \t\n# end\n", {}},
      {"key down and up", "3 key down 77\n5 key up 77\n",
       {{3, K::key_down, 77, 0, 0}, {5, K::key_up, 77, 0, 0}}},
      {"mouse without and with buttons", "1 mouse 10 20\n2 mouse -5 300 5\n",
       {{1, K::mouse, 10, 20, 0}, {2, K::mouse, -5, 300, 5}}},
      {"comment after an event, tabs, CRLF", "4\tkey down 1 # Esc\r\n4 key down 29\r\n",
       {{4, K::key_down, 1, 0, 0}, {4, K::key_down, 29, 0, 0}}},
      {"out of order: sorted, same frame keeps file order",
       "9 key down 2\n1 key down 3\n9 key up 2\n1 mouse 0 0 1\n",
       {{1, K::key_down, 3, 0, 0}, {1, K::mouse, 0, 0, 1}, {9, K::key_down, 2, 0, 0},
        {9, K::key_up, 2, 0, 0}}},
      {"no newline at the end", "2 key up 88", {{2, K::key_up, 88, 0, 0}}},
      {"keys with the character they type",
       "1 key down 30 a\n1 key down 3 \xc3\xa9\n2 key repeat 30 U+41\n2 key repeat 57\n"
       "3 key down 57 U+20\n",
       {{1, K::key_down, 30, 'a', 0}, {1, K::key_down, 3, 0xE9, 0}, {2, K::key_repeat, 30, 'A', 0},
        {2, K::key_repeat, 57, 0, 0}, {3, K::key_down, 57, ' ', 0}}},
      {"text on its own", "4 text z\n4 text U+23\n5 text \xe2\x82\xac\n",
       {{4, K::text, 'z', 0, 0}, {4, K::text, '#', 0, 0}, {5, K::text, 0x20AC, 0, 0}}},
      {"gamepad lines",
       "1 joy attach\n2 joy button 14 down\n2 joy button 0 up\n3 joy axis 5 -32768\n"
       "3 joy axis 0 32767\n4 joy detach\n5 joy attach joystick 1\n6 joy hat upleft\n"
       "6 joy hat centre\n7 joy attach joystick 0\n",
       {{1, K::joy_attach, 1, 0, 0}, {2, K::joy_button, 14, 1, 0}, {2, K::joy_button, 0, 0, 0},
        {3, K::joy_axis, 5, -32768, 0}, {3, K::joy_axis, 0, 32767, 0}, {4, K::joy_detach, 0, 0, 0},
        {5, K::joy_attach, 0, 1, 0}, {6, K::joy_hat, 9, 0, 0}, {6, K::joy_hat, 0, 0, 0},
        {7, K::joy_attach, 0, 0, 0}}},
  };
  // Field checks use EXPECT so that every wrong field of an event is reported. The "#i" suffix
  // names which event differs.
  for (const Case& c : cases) {
    std::vector<ScriptedEvent> got;
    std::string error;
    ASSERT_TRUE(parse_input_script(c.text, &got, &error)) << c.name << ": " << error;
    // Must be an ASSERT, since the loop below indexes both vectors by the same i.
    ASSERT_EQ(got.size(), c.events.size()) << c.name;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].frame, c.events[i].frame) << c.name << " #" << i;
      EXPECT_EQ(got[i].kind, c.events[i].kind) << c.name << " #" << i;
      EXPECT_EQ(got[i].a, c.events[i].a) << c.name << " #" << i;
      EXPECT_EQ(got[i].b, c.events[i].b) << c.name << " #" << i;
      EXPECT_EQ(got[i].c, c.events[i].c) << c.name << " #" << i;
    }
  }
}

TEST(InputScript, BadLinesAreNamedWithTheReason) {
  struct Case {
    const char* text;
    const char* line;     // the line the message must name
    const char* reason;   // part of the message
  };
  // The frame must be a positive whole number, so 0, -3 and "1x" are refused. The scan code must
  // be decimal and in range, so 0, 128 and "0x1c" are refused, while 76 and 127 are in range but
  // name no key. Event words are case-sensitive ("KEY"), and key up takes no character. Mouse
  // buttons 8 and -1 are refused, and a coordinate too big for a whole number is refused too.
  const Case cases[] = {
      {"0 key down 1\n", "line 1:", "frame number"},
      {"-3 key down 1\n", "line 1:", "frame number"},
      {"1x key down 1\n", "line 1:", "frame number"},
      {"# ok\n2\n", "line 2:", "must follow the frame number"},
      {"1 key down 1\n2 jump\n", "line 2:", "unknown event \"jump\""},
      {"1 key press 30\n", "line 1:", "key down SCAN"},
      {"1 key down\n", "line 1:", "key down SCAN"},
      {"1 key down 30 a b\n", "line 1:", "key down SCAN [CHAR]"},
      {"1 key up 30 a\n", "line 1:", "key up SCAN"},
      {"1 key down 30 31\n", "line 1:", "the character must be one character"},
      {"1 key down 30 U+0\n", "line 1:", "the character"},
      {"1 key down 30 U+110000\n", "line 1:", "the character"},
      {"1 key down 30 U+zz\n", "line 1:", "the character"},
      {"1 key down 0\n", "line 1:", "scan code"},
      {"1 key up 128\n", "line 1:", "scan code"},
      {"1 key up 0x1c\n", "line 1:", "scan code"},
      {"1 key down 76\n", "line 1:", "no key has the scan code 76"},
      {"1 key repeat 127\n", "line 1:", "no key has the scan code 127"},
      {"1 text\n", "line 1:", "FRAME text CHAR"},
      {"1 text ab\n", "line 1:", "FRAME text CHAR"},
      {"1 joy\n", "line 1:", "attach, detach, button, axis or hat"},
      {"1 joy plug\n", "line 1:", "attach, detach, button, axis or hat"},
      {"1 joy attach pad\n", "line 1:", "joy attach joystick HATS"},
      {"1 joy attach joystick 2\n", "line 1:", "HATS 0 or 1"},
      {"1 joy detach now\n", "line 1:", "joy detach"},
      {"1 joy button 0\n", "line 1:", "joy button N down"},
      {"1 joy button 15 down\n", "line 1:", "the button must be from 0 to 14"},
      {"1 joy button -1 up\n", "line 1:", "the button must be from 0 to 14"},
      {"1 joy axis 6 0\n", "line 1:", "the axis must be from 0 to 5"},
      {"1 joy axis 0 32768\n", "line 1:", "-32768 to 32767"},
      {"1 joy axis 0\n", "line 1:", "joy axis N VALUE"},
      {"1 joy hat north\n", "line 1:", "joy hat DIRECTION"},
      {"\n\n\n1 mouse 10\n", "line 4:", "mouse X Y"},
      {"1 mouse 10 20 1 2\n", "line 1:", "mouse X Y"},
      {"1 mouse ten 20\n", "line 1:", "two whole numbers"},
      {"1 mouse 10 99999999999\n", "line 1:", "two whole numbers"},
      {"1 mouse 10 20 8\n", "line 1:", "buttons"},
      {"1 mouse 10 20 -1\n", "line 1:", "buttons"},
      {"1 KEY down 30\n", "line 1:", "unknown event"},
      {"1 joystick 1\n", "line 1:", "(expected key, text, mouse or joy)"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedEvent> got;
    std::string error;
    EXPECT_FALSE(parse_input_script(c.text, &got, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    // Checks that a failed parse leaves nothing behind.
    EXPECT_TRUE(got.empty()) << c.text;
  }
}

// Characters are Unicode scalar values written in well-formed UTF-8 (RFC
// 3629) or as U+hex; the whole file must be UTF-8, comments included.
TEST(InputScript, CharactersAreUnicodeScalarValuesInWellFormedUtf8) {
  // Each good word sits on a boundary of its UTF-8 length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
  // and 0x10000. The others are the last value before the surrogates (0xD7FF), the first after
  // them (0xE000) and the largest scalar value (0x10FFFF), some also written as U+hex.
  struct Good {
    const char* word;
    int32_t code;
  };
  const Good good[] = {
      {"\x7f", 0x7F},         {"\xc2\x80", 0x80},          {"\xdf\xbf", 0x7FF},
      {"\xe0\xa0\x80", 0x800}, {"\xed\x9f\xbf", 0xD7FF},     {"\xee\x80\x80", 0xE000},
      {"\xef\xbf\xbd", 0xFFFD}, {"\xf0\x90\x80\x80", 0x10000}, {"\xf0\x9f\x98\x80", 0x1F600},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF}, {"U+D7FF", 0xD7FF},   {"U+E000", 0xE000},
      {"U+10FFFF", 0x10FFFF},
  };
  for (const Good& g : good) {
    std::vector<ScriptedEvent> got;
    std::string error;
    // The trailing comment holds a two-byte UTF-8 sequence, so each line also shows that valid
    // UTF-8 in a comment is accepted. It also shows that the spaces before '#' are skipped.
    std::string text = std::string("1 text ") + g.word + "  # caf\xc3\xa9\n";
    ASSERT_TRUE(parse_input_script(text, &got, &error)) << g.word << ": " << error;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a, g.code) << g.word;
  }
  struct Bad {
    std::string text;
    const char* error;  // the whole message
  };
  // Surrogates written as U+D800 or U+DFFF are valid UTF-8 and are refused by the character rule
  // instead. Its message depends on the event: text repeats its usage line, while key down quotes
  // the offending word. A NUL byte, kept by building the string with an explicit length of 9, is
  // refused the same way.
  const Bad bad[] = {
      {"1 text \xff\n", "line 1: not valid UTF-8 text (byte FF at column 8)"},
      {"1 text \xfe\n", "line 1: not valid UTF-8 text (byte FE at column 8)"},
      // Overlong forms of '/', U+07FF and U+FFFF.
      {"1 text \xc0\xaf\n", "line 1: not valid UTF-8 text (byte C0 at column 8)"},
      {"1 text \xe0\x9f\xbf\n", "line 1: not valid UTF-8 text (byte E0 at column 8)"},
      {"1 text \xf0\x8f\xbf\xbf\n", "line 1: not valid UTF-8 text (byte F0 at column 8)"},
      // Surrogates U+D800 and U+DFFF encoded.
      {"1 text \xed\xa0\x80\n", "line 1: not valid UTF-8 text (byte ED at column 8)"},
      {"2 key down 30 \xed\xbf\xbf\n", "line 1: not valid UTF-8 text (byte ED at column 15)"},
      // Past U+10FFFF, and the old five-byte form.
      {"1 text \xf4\x90\x80\x80\n", "line 1: not valid UTF-8 text (byte F4 at column 8)"},
      {"1 text \xf8\x88\x80\x80\x80\n", "line 1: not valid UTF-8 text (byte F8 at column 8)"},
      // A lone continuation byte, a sequence cut short.
      {"1 text \x80\n", "line 1: not valid UTF-8 text (byte 80 at column 8)"},
      {"1 key down 30 \xc3\n", "line 1: not valid UTF-8 text (byte C3 at column 15)"},
      {"1 text \xe2\x82\n", "line 1: not valid UTF-8 text (byte E2 at column 8)"},
      // In a comment, or in Latin-1 rather than UTF-8.
      {"1 text a\n2 text b # caf\xe9\n", "line 2: not valid UTF-8 text (byte E9 at column 15)"},
      {"1 text U+D800\n", "line 1: expected \"FRAME text CHAR\", CHAR being one character, or U+ and "
                          "its hexadecimal code (a Unicode scalar value, not 0)"},
      {"1 text U+DFFF\n", "line 1: expected \"FRAME text CHAR\", CHAR being one character, or U+ and "
                          "its hexadecimal code (a Unicode scalar value, not 0)"},
      {"1 key down 30 U+D800\n", "line 1: the character must be one character, or U+ and its "
                                 "hexadecimal code (a Unicode scalar value, not 0), not \"U+D800\""},
      {std::string("1 text \0\n", 9), "line 1: expected \"FRAME text CHAR\", CHAR being one "
                                             "character, or U+ and its hexadecimal code (a Unicode "
                                             "scalar value, not 0)"},
  };
  for (const Bad& b : bad) {
    std::vector<ScriptedEvent> got;
    std::string error;
    EXPECT_FALSE(parse_input_script(b.text, &got, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

// Lines are at most 4096 bytes, line end excluded.
TEST(InputScript, LinesLongerThan4096BytesAreRefused) {
  // "7 key down 30" is 13 bytes. 13 + 4081 spaces + "#x" makes exactly 4096, and the padding is a
  // comment, so the line still parses.
  const std::string event = "7 key down 30";
  std::string longest = event + std::string(4096 - event.size() - 2, ' ') + "#x";
  ASSERT_EQ(longest.size(), 4096u);
  std::vector<ScriptedEvent> got;
  std::string error;
  EXPECT_TRUE(parse_input_script("1 key up 30\r\n" + longest + "\n", &got, &error)) << error;
  EXPECT_EQ(got.size(), 2u);
  // `got` still holds the two events from the previous call, so the empty check below also shows
  // that a failed parse clears output left from before.
  EXPECT_FALSE(parse_input_script("1 key up 30\n" + longest + "x\n", &got, &error));
  EXPECT_EQ(error, "line 2: longer than 4 KiB");
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace qor
