// qorkit: the game maker's tool. Builds the runtime's graphic and palette
// files from PNG or PCX pictures, pack files tied to one program image, and
// self-contained games. The command line lives in main.cpp; everything else
// is here so that the tests can call it directly.
//
// Every function that can fail returns false and leaves a one-line message
// in *error; nothing here exits or throws.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qorkit {

// The qorkit command: argv as main gets it; writes listings and help to
// `out`, messages to `err`, and returns the exit status.
int command_line(int argc, char** argv, std::FILE* out, std::FILE* err);

using Bytes = std::vector<uint8_t>;

// 256 x (red, green, blue), each 0..63: the runtime's palettes.
using Palette = std::array<uint8_t, 768>;

// ---- Pictures ---------------------------------------------------------------

// A picture as read from a file: palette indexes with the file's own palette,
// or straight colours.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  bool indexed = false;
  // indexed: one index per pixel; otherwise red, green, blue, alpha per pixel
  Bytes pixels;
  Palette palette{};              // indexed: the file's palette, 0..63
  std::array<bool, 256> clear{};  // indexed: entries fully transparent in the file
};

// Reads a PNG (any colour type) or an 8-bit single-plane PCX, told apart by
// their contents.
bool read_picture(const std::string& path, Picture* out, std::string* error);
bool decode_png(const Bytes& bytes, Picture* out, std::string* error);
bool decode_pcx(const Bytes& bytes, Picture* out, std::string* error);

// 8-bit components to the runtime's 0..63.
Palette palette_from_8bit(const uint8_t* rgb, int colours);

// A palette taken from a file: a PAL, FPG, MAP or FNT file, a PNG (indexed:
// its palette; RGB or RGBA of at most 256 colours: those colours in order of
// first appearance, fully transparent pixels skipped), a
// PCX, or a text list of colours (lines "R G B [name]" with 0..255, '#'
// comments; GIMP palette files read as such).
bool read_palette_source(const std::string& path, Palette* out, std::string* error);
bool parse_palette_text(const std::string& text, Palette* out, std::string* error);

// A palette for pictures that carry none: colour 0 black, then the opaque
// colours of the pictures (in 0..63 terms) in order of first use. Fails
// beyond 255 colours.
bool palette_from_colours(const std::vector<const Picture*>& pictures, Palette* out,
                          std::string* error);

// How far a picture's colours are from a palette. A visible pixel is
// outside when no colour of 1..255 equals its colour in 0..63 terms (an
// indexed picture keeps an index whose entry is the palette's own): it then
// takes the nearest colour. Distances are between 8-bit colours, from 0 to
// 441.
struct PaletteFit {
  int64_t pixels = 0;  // visible pixels outside the palette
  int colours = 0;     // different colours among them
  int largest = 0;     // the largest distance to the colour taken, rounded
  uint8_t from[3] = {};  // that pixel's colour (8-bit)
  uint8_t to[3] = {};    // and the colour it takes (8-bit)
  int64_t zero = 0;        // visible pixels that keep index 0, which the game never draws
  bool zero_only = true;   // and no visible pixel has another colour
};
PaletteFit palette_fit(const Picture& picture, const Palette& pal);

// One line per problem ("NAME: N pixels in K colours are not in the
// palette ..."); none for a picture that fits.
std::vector<std::string> fit_warnings(const std::string& name, const PaletteFit& fit);

// The picture's pixels as indexes into `pal`. Fully transparent pixels become
// colour 0; every other pixel takes the nearest colour of 1..255 (colour 0 is
// the transparent one in the game), except that an indexed picture whose
// palette is `pal` keeps its indexes.
Bytes to_indexes(const Picture& picture, const Palette& pal);

// ---- Graphic files ---------------------------------------------------------

struct Point {
  int16_t x = 0;
  int16_t y = 0;
};

// One graph of an FPG, or the one graph of a MAP.
struct Graph {
  int32_t code = 0;         // 1..999 in an FPG
  std::string description;  // up to 31 characters are kept
  std::string file_name;    // up to 12 characters are kept
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Point> points;  // point 0 is the centre
  Bytes pixels;               // width x height indexes
};

inline constexpr int kMaxCode = 999;
inline constexpr int kMaxPoints = 1000;
// Widths and heights are 16-bit in a MAP file; FPG graphs keep the same limit.
inline constexpr int kMaxSide = 65535;

Bytes build_fpg(const Palette& pal, const std::vector<Graph>& graphs);
Bytes build_map(const Palette& pal, const Graph& graph);
Bytes build_pal(const Palette& pal);

// "x,y;x,y;..." into points; false with a message for anything else.
bool parse_points(const std::string& text, std::vector<Point>* out, std::string* error);

// One FPG argument: CODE=IMAGE[@x,y[;x,y...]].
struct GraphArgument {
  int32_t code = 0;
  std::string image;
  std::vector<Point> points;
};
bool parse_graph_argument(const std::string& text, GraphArgument* out, std::string* error);

// ---- Fonts -----------------------------------------------------------------

// One character of an FNT file: `width` x `height` pixels drawn `voffset` rows
// below the text's top; width 0 means the character is absent.
struct FntGlyph {
  int32_t width = 0;
  int32_t height = 0;
  int32_t voffset = 0;
  Bytes pixels;  // width x height indexes, row after row
};
using FntGlyphs = std::array<FntGlyph, 256>;

// How a picture is cut into characters: cells of cell_width x cell_height,
// left to right and then top to bottom, the first cell being character
// `first`.
struct FontGrid {
  int32_t cell_width = 8;
  int32_t cell_height = 8;
  int32_t first = 32;
};

inline constexpr int kMaxGlyphWidth = 255;  // the runtime reads widths modulo 256
inline constexpr int kMaxGlyphHeight = 4096;

// "WxH" into a cell size (1..kMaxGlyphWidth by 1..kMaxGlyphHeight).
bool parse_cell(const std::string& text, FontGrid* grid, std::string* error);
// A character code 0..255 into grid->first.
bool parse_first(const std::string& text, FontGrid* grid, std::string* error);

// The characters of a picture given as indexes (0 transparent). Each glyph
// keeps the cell's height and its columns up to the rightmost one with ink;
// a blank cell gives an absent character, except the space, which gets half
// the cell's width (rounded up) and no pixels. The picture must be a whole
// number of cells; cells past character 255 must be blank.
bool glyphs_from_grid(const Bytes& indexes, int32_t width, int32_t height, const FontGrid& grid,
                      FntGlyphs* out, std::string* error);

// An FNT file: magic and version 0, the palette and the 576 bytes after it as
// in the other files, 4 zero bytes, the character table, then the pixels.
Bytes build_fnt(const Palette& pal, const FntGlyphs& glyphs);

// ---- Pack files ------------------------------------------------------------

inline constexpr size_t kMaxPackName = 15;

// The fingerprint the runtime computes for a program image (the runtime's
// own fold). Fails for a file that is not a loadable program image.
bool image_fingerprint(const Bytes& image, uint32_t* out, std::string* error);

// A file's pack entry name: its last path component in upper case.
bool pack_name(const std::string& path, std::string* out, std::string* error);

// A pack file for `image` holding `files` (read from disk, stored under their
// pack names; two files with one name are refused).
bool make_pack(const Bytes& image, const std::vector<std::string>& files, Bytes* out,
               std::string* error);

// One line per entry: name, size, compressed size ("(deleted)" for removed
// entries), after a line with the fingerprints.
bool list_pack(const Bytes& pack, std::string* out, std::string* error);

// The entries of a pack file as (name, bytes), the first of each name only.
// A name that is not a plain file name is refused.
bool unpack(const Bytes& pack, std::vector<std::pair<std::string, Bytes>>* files, std::string* error);
// Writes unpacked entries into `dir` (created when missing) under their
// names; `written` gets the paths.
bool write_unpacked(const std::vector<std::pair<std::string, Bytes>>& files, const std::string& dir,
                    std::vector<std::string>* written, std::string* error);
// Both: every entry into `dir`, checked before the first file is written.
bool extract_pack(const Bytes& pack, const std::string& dir, std::vector<std::string>* written,
                  std::string* error);

// ---- Self-contained games -------------------------------------------------

// A zip archive of every regular file under `dir`, stored with its path
// relative to `dir` ('/' separated), in name order, then the `extra`
// entries (name, bytes); no bytes at all when there is no file. `dir` may
// be "" (no folder). An extra entry with the name of a file of the folder
// is refused.
using NamedBytes = std::pair<std::string, Bytes>;
bool zip_folder(const std::string& dir, Bytes* out, std::vector<std::string>* names,
                std::string* error, const std::vector<NamedBytes>& extra = {});

// The game's settings file, read by the runtime from its archive.
constexpr char kGameSettingsName[] = "qorlune.conf";

// The settings file for `--option` arguments: each "NAME=VALUE" (or a bare
// NAME, a flag, which means NAME=1) becomes a line "NAME = VALUE". NAME is
// one of the runtime's long options without its dashes (they may be
// given); each at most once. Refuses what the runtime could not read back.
bool game_settings(const std::vector<std::string>& options, Bytes* out, std::string* error);

// The runtime's file, the program image, the archive (may be empty) and the
// trailer. The runtime must not already carry a game.
bool make_bundle(const Bytes& runtime, const Bytes& image, const Bytes& archive, Bytes* out,
                 std::string* error);

// ---- Portable games ----------------------------------------------------------

struct SharedLibrary {
  std::string soname;  // the name the runtime asks for
  std::string path;    // where this machine has it
};

// Whether a plain Debian or Ubuntu desktop has the library of this soname.
bool is_desktop_library(const std::string& soname);
// The libraries in ldd's output (the loader and the vDSO left out); fails
// on one that is not found.
bool parse_ldd(const std::string& text, std::vector<SharedLibrary>* out, std::string* error);
// The libraries the runtime needs, as ldd finds them, less the desktop's.
bool libraries_to_ship(const std::string& runtime_path, std::vector<SharedLibrary>* out,
                       std::string* error);
// The RPATH of a 64-bit little-endian ELF file ("" when none); whether it
// has a RUNPATH (which makes the loader ignore the RPATH) and whether it is
// linked dynamically at all.
bool library_search_path(const Bytes& elf, std::string* rpath, bool* runpath, bool* dynamic,
                         std::string* error);
// The runtime must look for libraries in $ORIGIN/lib (unless it needs none).
bool check_portable_runtime(const std::string& path, const Bytes& runtime, std::string* error);
// Makes the folders up to the one that holds `path`.
bool make_parent_folders(const std::string& path, std::string* error);
// Copies the libraries into the folder "lib" beside `game_path`, under
// their sonames; the paths written go to *written.
bool ship_libraries(const std::vector<SharedLibrary>& libs, const std::string& game_path,
                    std::vector<std::string>* written, std::string* error);

// ---- Files -----------------------------------------------------------------

bool read_file(const std::string& path, Bytes* out, std::string* error);
bool write_file(const std::string& path, const Bytes& bytes, std::string* error);
// The last path component, and that without its extension.
std::string base_name(const std::string& path);
std::string stem(const std::string& path);

}  // namespace qorkit
