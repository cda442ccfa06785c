// The 166 built-in functions by number: name (as shown in error reports and
// accepted by the assembler) and the number of stack words each consumes.
// -1 marks the numbers that have a name but no implementation at all: they
// pop nothing and push nothing.
//
// Columns: BUILTIN(number, "name", arguments)
#pragma once

#include <cstddef>
#include <iterator>

// Each use passes a macro taking (number, name, arguments) and gets one expansion per row, in
// table order. Arrays built from it are indexed by position rather than by the number column, so
// rows must run 0, 1, 2 ... with no gap, duplicate or reordering; the static_assert below stops
// the build otherwise. A new built-in goes at the end with the next number, and kBuiltinCount
// grows by one.
#define QOR_BUILTINS(BUILTIN) \
  BUILTIN(0, "signal", 2) \
  BUILTIN(1, "key", 1) \
  BUILTIN(2, "load_pal", 1) \
  BUILTIN(3, "load_fpg", 1) \
  BUILTIN(4, "start_scroll", 6) \
  BUILTIN(5, "stop_scroll", 1) \
  BUILTIN(6, "out_region", 2) \
  BUILTIN(7, "graphic_info", 3) \
  BUILTIN(8, "collision", 1) \
  BUILTIN(9, "get_id", 1) \
  BUILTIN(10, "get_distx", 2) \
  BUILTIN(11, "get_disty", 2) \
  BUILTIN(12, "get_angle", 1) \
  BUILTIN(13, "get_dist", 1) \
  BUILTIN(14, "fade", 4) \
  BUILTIN(15, "load_fnt", 1) \
  BUILTIN(16, "write", 5) \
  BUILTIN(17, "write_int", 5) \
  BUILTIN(18, "delete_text", 1) \
  BUILTIN(19, "move_text", 3) \
  BUILTIN(20, "unload_fpg", 1) \
  BUILTIN(21, "rand", 2) \
  BUILTIN(22, "define_region", 5) \
  BUILTIN(23, "xput", 8) \
  BUILTIN(24, "put", 4) \
  BUILTIN(25, "put_screen", 2) \
  BUILTIN(26, "map_xput", 8) \
  BUILTIN(27, "map_put", 5) \
  BUILTIN(28, "put_pixel", 3) \
  BUILTIN(29, "get_pixel", 2) \
  BUILTIN(30, "map_put_pixel", 5) \
  BUILTIN(31, "map_get_pixel", 4) \
  BUILTIN(32, "get_point", 5) \
  BUILTIN(33, "clear_screen", 0) \
  BUILTIN(34, "save", 3) \
  BUILTIN(35, "load", 2) \
  BUILTIN(36, "set_mode", 1) \
  BUILTIN(37, "load_pcm/wav", 2) \
  BUILTIN(38, "unload_pcm/wav", 1) \
  BUILTIN(39, "sound", 3) \
  BUILTIN(40, "stop_sound", 1) \
  BUILTIN(41, "change_sound", 3) \
  BUILTIN(42, "set_fps", 2) \
  BUILTIN(43, "start_fli", 3) \
  BUILTIN(44, "frame_fli", 0) \
  BUILTIN(45, "end_fli", 0) \
  BUILTIN(46, "reset_fli", 0) \
  BUILTIN(47, "system", 1) \
  BUILTIN(48, "refresh_scroll", 1) \
  BUILTIN(49, "fget_dist", 4) \
  BUILTIN(50, "fget_angle", 4) \
  BUILTIN(51, "play_cd", 2) \
  BUILTIN(52, "stop_cd", 0) \
  BUILTIN(53, "is_playing_cd", 0) \
  BUILTIN(54, "start_mode7", 6) \
  BUILTIN(55, "stop_mode7", 1) \
  BUILTIN(56, "advance", 1) \
  BUILTIN(57, "abs", 1) \
  BUILTIN(58, "fade_on", 0) \
  BUILTIN(59, "fade_off", 0) \
  BUILTIN(60, "rand_seed", 1) \
  BUILTIN(61, "sqrt", 1) \
  BUILTIN(62, "pow", 2) \
  BUILTIN(63, "map_block_copy", 9) \
  BUILTIN(64, "move_scroll", 1) \
  BUILTIN(65, "near_angle", 3) \
  BUILTIN(66, "let_me_alone", 0) \
  BUILTIN(67, "exit", 2) \
  BUILTIN(68, "roll_palette", 3) \
  BUILTIN(69, "get_real_point", 3) \
  BUILTIN(70, "get_joy_button", 1) \
  BUILTIN(71, "get_joy_position", 1) \
  BUILTIN(72, "convert_palette", 3) \
  BUILTIN(73, "load_map/pcx", 1) \
  BUILTIN(74, "reset_sound", 0) \
  BUILTIN(75, "unload_map/pcx", 1) \
  BUILTIN(76, "unload_fnt", 1) \
  BUILTIN(77, "set_volume", 0) \
  BUILTIN(78, "set_color", 4) \
  BUILTIN(79, "net_join_game", -1) \
  BUILTIN(80, "net_get_games", -1) \
  BUILTIN(81, "stop_mode8", -1) \
  BUILTIN(82, "x_advance", 2) \
  BUILTIN(83, "char", 1) \
  BUILTIN(84, "path_find", 8) \
  BUILTIN(85, "path_line", 5) \
  BUILTIN(86, "path_free", 5) \
  BUILTIN(87, "new_map", 5) \
  BUILTIN(88, "load_wld", -1) \
  BUILTIN(89, "start_mode8", -1) \
  BUILTIN(90, "go_to_flag", -1) \
  BUILTIN(91, "set_sector_height", -1) \
  BUILTIN(92, "get_sector_height", -1) \
  BUILTIN(93, "set_point_m8", -1) \
  BUILTIN(94, "get_point_m8", -1) \
  BUILTIN(95, "set_fog", -1) \
  BUILTIN(96, "set_sector_texture", -1) \
  BUILTIN(97, "get_sector_texture", -1) \
  BUILTIN(98, "set_wall_texture", -1) \
  BUILTIN(99, "get_wall_texture", -1) \
  BUILTIN(100, "set_env_color", -1) \
  BUILTIN(101, "strcpy", 2) \
  BUILTIN(102, "strcat", 2) \
  BUILTIN(103, "strlen", 1) \
  BUILTIN(104, "strcmp", 2) \
  BUILTIN(105, "strchr", 2) \
  BUILTIN(106, "strstr", 2) \
  BUILTIN(107, "strset", 2) \
  BUILTIN(108, "strupr", 1) \
  BUILTIN(109, "strlwr", 1) \
  BUILTIN(110, "strdel", 3) \
  BUILTIN(111, "screen_copy", 7) \
  BUILTIN(112, "sort", 6) \
  BUILTIN(113, "load_song", 2) \
  BUILTIN(114, "unload_song", 1) \
  BUILTIN(115, "song", 1) \
  BUILTIN(116, "stop_song", 0) \
  BUILTIN(117, "set_song_pos", 1) \
  BUILTIN(118, "get_song_pos", 0) \
  BUILTIN(119, "get_song_line", 0) \
  BUILTIN(120, "is_playing_sound", 1) \
  BUILTIN(121, "is_playing_song", 0) \
  BUILTIN(122, "fopen", 2) \
  BUILTIN(123, "fclose", 1) \
  BUILTIN(124, "fread", 3) \
  BUILTIN(125, "fwrite", 3) \
  BUILTIN(126, "fseek", 3) \
  BUILTIN(127, "ftell", 1) \
  BUILTIN(128, "filelength", 1) \
  BUILTIN(129, "flush", 0) \
  BUILTIN(130, "get_dirinfo", 2) \
  BUILTIN(131, "get_fileinfo", 1) \
  BUILTIN(132, "getdrive", -1) \
  BUILTIN(133, "setdrive", 1) \
  BUILTIN(134, "chdir", 1) \
  BUILTIN(135, "mkdir", 1) \
  BUILTIN(136, "remove", 1) \
  BUILTIN(137, "disk_free", -1) \
  BUILTIN(138, "memory_free", 0) \
  BUILTIN(139, "ignore_error", 1) \
  BUILTIN(140, "save_pcx", 3) \
  BUILTIN(141, "sin", 1) \
  BUILTIN(142, "cos", 1) \
  BUILTIN(143, "tan", 1) \
  BUILTIN(144, "asin", 1) \
  BUILTIN(145, "acos", 1) \
  BUILTIN(146, "atan", 1) \
  BUILTIN(147, "atan2", 2) \
  BUILTIN(148, "draw", 8) \
  BUILTIN(149, "delete_draw", 1) \
  BUILTIN(150, "move_draw", 7) \
  BUILTIN(151, "save_map", 3) \
  BUILTIN(152, "write_in_map", 3) \
  BUILTIN(153, "calculate", 1) \
  BUILTIN(154, "itoa", 1) \
  BUILTIN(155, "change_channel", 3) \
  BUILTIN(156, "malloc", 1) \
  BUILTIN(157, "free", 1) \
  BUILTIN(158, "encode", 3) \
  BUILTIN(159, "encode_file", 2) \
  BUILTIN(160, "decode_file", 2) \
  BUILTIN(161, "compress_file", 1) \
  BUILTIN(162, "uncompress_file", 1) \
  BUILTIN(163, "find_color", 3) \
  BUILTIN(164, "load_screen", 1) \
  BUILTIN(165, "force_pal", 1)

namespace qor {

// Must equal the number of rows: the arrays sized with it in the source file fail to compile when
// given more initialisers. When given fewer, the check below fails instead of leaving trailing
// entries zero.
constexpr int kBuiltinCount = 166;

namespace builtin_list {
// Each column picker turns one row into its field followed by a comma; a trailing comma is allowed
// in a braced list. All three are undefined right after use so that no other file sees them.
#define QOR_BUILTIN_FIELD_NUMBER(n, name, args) n,
#define QOR_BUILTIN_FIELD_NAME(n, name, args) name,
#define QOR_BUILTIN_FIELD_ARGS(n, name, args) args,
// Being inline constexpr, these have one definition shared by every file that includes this
// header. Their lengths are deduced from the row count, which lets the check compare that length
// with kBuiltinCount.
inline constexpr int kNumbers[] = {QOR_BUILTINS(QOR_BUILTIN_FIELD_NUMBER)};
inline constexpr const char* kNames[] = {QOR_BUILTINS(QOR_BUILTIN_FIELD_NAME)};
inline constexpr int kArgs[] = {QOR_BUILTINS(QOR_BUILTIN_FIELD_ARGS)};
#undef QOR_BUILTIN_FIELD_NUMBER
#undef QOR_BUILTIN_FIELD_NAME
#undef QOR_BUILTIN_FIELD_ARGS

// Runs only at compile time. Reading past the end of kNumbers would not be a constant expression,
// so a table shorter than kBuiltinCount also fails to compile rather than reading garbage.
constexpr bool numbered_in_order() {
  // Example: swapping the rows for "collision" and "get_id" leaves kNumbers[8] == 9, so the check
  // returns false at index 8.
  for (int i = 0; i < kBuiltinCount; i++)
    if (kNumbers[i] != i) return false;
  // Catches rows beyond kBuiltinCount, which the loop above never reaches.
  return std::size(kNumbers) == size_t(kBuiltinCount);
}
// A failure here names no row. Look for the first index whose number column differs from its
// position, or for a count that no longer matches kBuiltinCount.
static_assert(numbered_in_order(), "every built-in's row must sit at its number");
}  // namespace builtin_list

// `fname`: built-in names indexed by number.
extern const char* const fname[kBuiltinCount];
// Stack words consumed by each built-in; -1 for the ones without implementation.
extern const int kBuiltinArgs[kBuiltinCount];

// Number of the built-in called `name`, or -1.
int builtin_number(const char* name);

}  // namespace qor
