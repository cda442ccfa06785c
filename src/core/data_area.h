// The data area: one array of signed 32-bit words that holds everything a
// compiled game can see, and the fixed word indexes that compiled code relies on.
//
//   word 0          9                1597       data_end          imem_max      +1032     +1290      +5390
//   +---------------+----------------+----------+-----------------+------------+---------+----------+
//   | header 0..8   | system         | game     | process records | 4 temporary| argument| filenames|
//   | (word 9 is    | variables      | globals, | iloc_len words  | strings of | text    | (16400   |
//   | inflated over)| mouse..unit_sz | code     | each, root first| 258 words  |         |  bytes)  |
//   +---------------+----------------+----------+-----------------+------------+---------+----------+
//                                                ^ id_init (odd)
//
// Glossary:
//   mem        the data area; memb and memw are byte and 16-bit views of it
//   imem_max   words in the program part (statics + process area)
//   iloc       word index of the local-variable template
//   iloc_len   words per process record (always even, so ids stay odd)
//   iloc_pub_len public locals per record (copied from the template)
//   id_init    the root record (parent of the main process; never run)
//   id_start   the main process, first record scheduled
//   id_end     last record inside the scan range
//   procesos   live processes, root not counted
//   nullstring word indexes of the four temporary-string slots
//   nstring    slot the next string-producing instruction writes
//
// Memory safety: `mem` sits at the start of one large reserved address range,
// and every access that bytecode or a built-in makes is checked with a single
// unsigned comparison against `mem_words` (see mem_checked.h). Later blocks of
// the same arena are carved after `mem`, so the check stays one comparison.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// ---- Storage ---------------------------------------------------------------
extern int32_t* mem;     // data area
extern uint8_t* memb;    // byte view of mem
extern uint16_t* memw;   // 16-bit view of mem
extern uint32_t mem_words;  // words of the arena that may be touched; the bound of every check

extern int32_t imem_max;
extern int32_t nullstring[4];
extern int32_t nstring;
extern int32_t filenames;   // word index of the file-name area

// ---- Process area ----------------------------------------------------------
extern int32_t iloc, iloc_pub_len, iloc_len;
extern int32_t imem, id_init, id_start, id_end;
extern int32_t procesos;
extern int32_t inicio_privadas;
// The record of the process whose code runs now: the caller of a built-in.
extern int32_t id;

// ---- Fixed word indexes -----------------------------------------------------
namespace w {
constexpr int32_t options = 0;
constexpr int32_t start_ip = 1;
constexpr int32_t template_address = 2;
constexpr int32_t max_processes = 3;
constexpr int32_t private_length = 5;
constexpr int32_t public_length = 6;
constexpr int32_t data_end = 8;
constexpr int32_t mouse = 9;
constexpr int32_t scroll = 23;
constexpr int32_t m7 = 123;
constexpr int32_t joy = 193;
constexpr int32_t setup = 201;
constexpr int32_t net = 212;
constexpr int32_t m8 = 221;
constexpr int32_t dirinfo = 261;
constexpr int32_t fileinfo = 1287;
constexpr int32_t video_modes = 1433;
constexpr int32_t timer = 1529;
constexpr int32_t text_z = 1539;
constexpr int32_t fading = 1540;
constexpr int32_t shift_state = 1541;
constexpr int32_t ascii = 1542;
constexpr int32_t scan_code = 1543;
constexpr int32_t joystick_present = 1545;
constexpr int32_t restore_type = 1546;
constexpr int32_t dump_type = 1547;
constexpr int32_t max_process_time = 1548;
constexpr int32_t fps = 1549;
constexpr int32_t argument_count = 1550;
constexpr int32_t arguments = 1551;
constexpr int32_t vsync = 1593;
constexpr int32_t draw_z = 1594;
constexpr int32_t video_mode_count = 1595;
constexpr int32_t unit_size = 1596;
// First word the compiler may give to the game's own globals.
constexpr int32_t first_global = 1597;
}  // namespace w

// ---- Blocks of the global area (word offsets from each block's start) -------
// The mouse block at w::mouse.
namespace mouse_word {
constexpr int32_t x = 0, y = 1, z = 2;
constexpr int32_t file = 3, graphic = 4, angle = 5, size = 6, flags = 7, region = 8;
constexpr int32_t left = 9, middle = 10, right = 11;
constexpr int32_t started = 13;  // 2 from start-up on; nothing reads it
}  // namespace mouse_word

constexpr int32_t kPlanes = 10;  // scroll planes, and mode-7 planes likewise

// Scroll plane n's block at w::scroll + kScrollBlockWords * n.
constexpr int32_t kScrollBlockWords = 10;
namespace scroll_word {
constexpr int32_t depth = 0, follow = 1, back_ratio = 2, max_step = 3;
constexpr int32_t inner_region = 4, outer_region = 5;
constexpr int32_t front_x = 6, front_y = 7, back_x = 8, back_y = 9;
}  // namespace scroll_word
constexpr int32_t scroll_block(int32_t n) { return w::scroll + kScrollBlockWords * n; }

// Mode-7 plane n's block at w::m7 + kM7BlockWords * n.
constexpr int32_t kM7BlockWords = 7;
namespace m7_word {
constexpr int32_t depth = 0, follow = 1, eye_height = 2, eye_distance = 3;
constexpr int32_t horizon_row = 4, focal_width = 5, fill_colour = 6;
}  // namespace m7_word
constexpr int32_t m7_block(int32_t n) { return w::m7 + kM7BlockWords * n; }

static_assert(scroll_block(kPlanes) == w::m7 && m7_block(kPlanes) == w::joy,
              "the plane blocks fill the words between their neighbours");

// ---- Process record fields (word offsets from the id) -----------------------
// Columns: FIELD(offset, name)
#define QOR_RECORD_FIELDS(FIELD) \
  FIELD(0, id)                   \
  FIELD(1, scan_position)        \
  FIELD(2, process_type)         \
  FIELD(3, scan_type)            \
  FIELD(4, status)               \
  FIELD(5, param_count)          \
  FIELD(6, param_pointer)        \
  FIELD(7, saved_ip)             \
  FIELD(8, saved_stack)          \
  FIELD(9, done_flag)            \
  FIELD(10, plane_drawn)         \
  FIELD(11, m7_distance)         \
  FIELD(12, m7_projection)       \
  FIELD(13, frame_percent)       \
  FIELD(14, box_x0)              \
  FIELD(15, box_y0)              \
  FIELD(16, box_x1)              \
  FIELD(17, box_y1)              \
  FIELD(18, call_depth)          \
  FIELD(19, caller)              \
  FIELD(20, parent)              \
  FIELD(21, youngest_child)      \
  FIELD(22, younger_sibling)     \
  FIELD(23, older_sibling)       \
  FIELD(24, priority)            \
  FIELD(25, coordinate_type)     \
  FIELD(26, x)                   \
  FIELD(27, y)                   \
  FIELD(28, z)                   \
  FIELD(29, graphic)             \
  FIELD(30, flags)               \
  FIELD(31, size)                \
  FIELD(32, angle)               \
  FIELD(33, region)              \
  FIELD(34, file)                \
  FIELD(35, direction_table)     \
  FIELD(36, height)              \
  FIELD(37, plane_mask)          \
  FIELD(38, resolution)

namespace f {
#define QOR_FIELD_CONST(offset, name) constexpr int32_t name = offset;
QOR_RECORD_FIELDS(QOR_FIELD_CONST)
#undef QOR_FIELD_CONST
}  // namespace f

constexpr int kRecordFieldCount = 39;
// Field names indexed by offset, for the assembler and diagnostics.
extern const char* const kRecordFieldNames[kRecordFieldCount];

// Process states (the `status` field).
enum : int32_t { st_free = 0, st_killed = 1, st_alive = 2, st_sleeping = 3, st_frozen = 4 };

// ---- Sizes ------------------------------------------------------------------
constexpr int32_t kTempSlotWords = 258;      // header word + 257 words of text
constexpr int32_t kTempSlotChars = 1027;     // characters a temporary slot holds
constexpr int32_t kStringHeaderTag = 0xDAD;  // top 12 bits of a string variable's header word
constexpr uint32_t kTempStringHeader = 0xDAD00402u;
constexpr int32_t kArgTextWords = 258;       // words imem_max+1032 .. +1289
constexpr int32_t kExtraWords = 5390;        // words after imem_max
constexpr int32_t kFilenamesBytes = 16400;

// Reserve the arena and make `words` of it usable (zeroed). Returns false if
// the address range cannot be had. Any earlier arena is released first.
// The large range is asked for first; under an address-space limit that
// refuses it, the smallest one that holds the words and room for blocks.
bool arena_create(uint32_t words);
// Bytes of the reserved range (mem first, then room for blocks); 0 = none.
size_t arena_reserved_bytes();
void arena_release();

// Puts every variable of this file back to its state before loading.
void data_area_reset();

}  // namespace qor
