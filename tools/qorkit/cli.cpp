// qorkit: the game maker's tool. One command with subcommands; each checks
// all of its inputs before it writes anything. Callable as a function (the
// fuzz tests drive it) that returns the exit status and writes only to the
// streams it is given.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qorkit.h"
#include "video/palette.h"

namespace qorkit {

namespace {

// These exit codes match usage and refused (2) and not_written (1) below.
constexpr char kHelp[] =
    "Usage: qorkit COMMAND ARGUMENTS\n"
    "\n"
    "  fpg OUT.fpg [--palette P] CODE=IMAGE[@x,y[;x,y...]] ...\n"
    "      a collection of graphs, codes 1 to 999; the points after @ are the\n"
    "      graph's control points, the first one its centre\n"
    "  map OUT.map IMAGE [--palette P] [--points x,y[;x,y...]]\n"
    "      one graph as a MAP file\n"
    "  fnt OUT.fnt GRID [--palette P] [--cell WxH] [--first N]\n"
    "      a font from a picture of glyphs in cells of WxH pixels (8x8 unless\n"
    "      given), read left to right and top to bottom as characters N, N+1, ...\n"
    "      (N is 32, the space, unless given); each glyph ends at its rightmost\n"
    "      column with ink, a blank cell is an absent character, a blank space\n"
    "      is half a cell wide\n"
    "  pal OUT.pal SOURCE\n"
    "      a palette file from a PAL, FPG, MAP or FNT file, a PNG (indexed, or\n"
    "      of at most 256 colours), a PCX or a text list of colours (one\n"
    "      \"R G B\" line each, 0 to 255)\n"
    "  pack create PACK IMAGE.qor FILE...\n"
    "      a pack file for that program image, holding the files under their\n"
    "      upper-case names (NAME.EXT, at most 15 characters)\n"
    "  pack list PACK\n"
    "  pack extract PACK DIR\n"
    "  bundle OUT RUNTIME IMAGE.qor [RESOURCE_DIR] [--option NAME=VALUE]... [--portable]\n"
    "      a self-contained game: the runtime, the image and a zip archive of\n"
    "      the folder, started by its own name; each --option (a runtime\n"
    "      option without its dashes, like scale=2 or title=My Game) becomes a\n"
    "      line of the game's settings file, qorlune.conf, in the archive;\n"
    "      --portable puts the shared libraries the runtime needs that a plain\n"
    "      Debian or Ubuntu desktop lacks (found with ldd) in a folder lib\n"
    "      beside OUT, where the runtime looks first: the folder ships as is\n"
    "  help\n"
    "\n"
    "IMAGE is a PNG or an 8-bit PCX. The palette comes from --palette (any\n"
    "SOURCE that pal takes), else from the first indexed picture, else from the\n"
    "colours the pictures use; fnt without --palette uses the runtime's default\n"
    "palette. Pixels fully transparent become colour 0; other colours take the\n"
    "nearest of colours 1 to 255, and a warning names each picture with colours\n"
    "that are not in the palette.\n"
    "\n"
    "Exit status: 0 on success, 1 when an output cannot be written, 2 for a\n"
    "wrong command line or an input that cannot be used.\n";

// Where messages go. Every refusal of what the command was given is status
// 2; an output that cannot be written is status 1.
std::FILE* messages = stderr;

// For a malformed command line. Adds the help hint and gives status 2.
int usage(const std::string& message) {
  std::fprintf(messages, "qorkit: %s (try qorkit help)\n", message.c_str());
  return 2;
}

// For inputs that cannot be used. Status 2, without the help hint.
int refused(const std::string& message) {
  std::fprintf(messages, "qorkit: %s\n", message.c_str());
  return 2;
}

// For an output that cannot be written. Status 1, which keeps it apart from refused inputs.
int not_written(const std::string& message) {
  std::fprintf(messages, "qorkit: %s\n", message.c_str());
  return 1;
}

// Says which pictures have colours the palette lacks; the work goes on.
void warn_outside(const std::string& name, const Picture& pic, const Palette& pal) {
  // fit_warnings builds the message lines; this only prints them, and never stops the command.
  for (const std::string& w : fit_warnings(name, palette_fit(pic, pal)))
    std::fprintf(messages, "qorkit: warning: %s\n", w.c_str());
}

// Arguments after the subcommand: words, and the values of the options
// named in `options` (each given at most once).
struct Args {
  std::vector<std::string> words;
  // Keys keep their dashes, for example "--palette".
  std::map<std::string, std::string> options;
};

bool split_args(int argc, char** argv, int first, const std::vector<std::string>& options,
                Args* out, std::string* error) {
  for (int k = first; k < argc; k++) {
    std::string a = argv[k];
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      if (std::find(options.begin(), options.end(), a) == options.end()) {
        *error = "unknown option " + a;
        return false;
      }
      if (k + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      if (!out->options.emplace(a, argv[++k]).second) {
        *error = a + " given twice";
        return false;
      }
    } else {
      out->words.push_back(a);
    }
  }
  return true;
}

// The palette for a set of pictures, as the help text says.
bool choose_palette(const Args& args, const std::vector<Picture>& pictures,
                    Palette* pal, std::string* error) {
  // Tries, in order: --palette, then the palette of the first indexed picture in argument order,
  // then a palette built from the colours of all pictures together.
  auto it = args.options.find("--palette");
  if (it != args.options.end()) return read_palette_source(it->second, pal, error);
  for (const Picture& p : pictures)
    if (p.indexed) {
      *pal = p.palette;
      return true;
    }
  std::vector<const Picture*> all;
  for (const Picture& p : pictures) all.push_back(&p);
  return palette_from_colours(all, pal, error);
}

// The description is the image's stem and file_name its base name. The pixels are the picture's
// colours mapped to indexes of `pal`.
Graph make_graph(const Picture& pic, const Palette& pal,
                         const std::string& image, int32_t code,
                         const std::vector<Point>& points) {
  Graph g;
  g.code = code;
  g.description = stem(image);
  g.file_name = base_name(image);
  g.width = pic.width;
  g.height = pic.height;
  g.points = points;
  g.pixels = to_indexes(pic, pal);
  return g;
}

// Every CODE=IMAGE is parsed and every picture read before the palette is chosen and anything is
// written. A code is refused if an earlier argument used it. Warnings come out in argument order.
// Graphs are then sorted by code, so the file's order does not depend on the argument order.
int cmd_fpg(int argc, char** argv) {
  Args args;
  std::string error;
  if (!split_args(argc, argv, 2, {"--palette"}, &args, &error)) return usage(error);
  if (args.words.size() < 2) return usage("fpg needs OUT.fpg and at least one CODE=IMAGE");
  std::vector<GraphArgument> graph_args;
  std::vector<Picture> pictures;
  for (size_t k = 1; k < args.words.size(); k++) {
    GraphArgument graph_arg;
    if (!parse_graph_argument(args.words[k], &graph_arg, &error)) return refused(error);
    for (const GraphArgument& s : graph_args)
      if (s.code == graph_arg.code) return refused("graph code " + std::to_string(graph_arg.code) + " given twice");
    Picture pic;
    if (!read_picture(graph_arg.image, &pic, &error)) return refused(error);
    graph_args.push_back(graph_arg);
    pictures.push_back(std::move(pic));
  }
  Palette pal;
  if (!choose_palette(args, pictures, &pal, &error)) return refused(error);
  std::vector<Graph> graphs;
  for (size_t k = 0; k < graph_args.size(); k++) warn_outside(graph_args[k].image, pictures[k], pal);
  for (size_t k = 0; k < graph_args.size(); k++)
    graphs.push_back(make_graph(pictures[k], pal, graph_args[k].image, graph_args[k].code, graph_args[k].points));
  std::sort(graphs.begin(), graphs.end(),
            [](const Graph& a, const Graph& b) { return a.code < b.code; });
  if (!write_file(args.words[0], build_fpg(pal, graphs), &error)) return not_written(error);
  return 0;
}

int cmd_map(int argc, char** argv) {
  Args args;
  std::string error;
  // --points is optional; without it the graph has no control points.
  if (!split_args(argc, argv, 2, {"--palette", "--points"}, &args, &error)) return usage(error);
  if (args.words.size() != 2) return usage("map needs OUT.map and one IMAGE");
  std::vector<Point> points;
  auto it = args.options.find("--points");
  if (it != args.options.end() && !parse_points(it->second, &points, &error))
    return refused(error);
  std::vector<Picture> pictures(1);
  if (!read_picture(args.words[1], &pictures[0], &error)) return refused(error);
  Palette pal;
  if (!choose_palette(args, pictures, &pal, &error)) return refused(error);
  warn_outside(args.words[1], pictures[0], pal);
  // A MAP holds a single graph, which gets code 0.
  Graph g = make_graph(pictures[0], pal, args.words[1], 0, points);
  if (!write_file(args.words[0], build_map(pal, g), &error)) return not_written(error);
  return 0;
}

int cmd_fnt(int argc, char** argv) {
  Args args;
  std::string error;
  // --cell and --first are parsed before the picture is read. Without them the grid keeps whatever
  // FontGrid defaults to.
  if (!split_args(argc, argv, 2, {"--palette", "--cell", "--first"}, &args, &error)) return usage(error);
  if (args.words.size() != 2) return usage("fnt needs OUT.fnt and one GRID picture");
  FontGrid grid;
  auto cell = args.options.find("--cell");
  if (cell != args.options.end() && !parse_cell(cell->second, &grid, &error)) return refused(error);
  auto first = args.options.find("--first");
  if (first != args.options.end() && !parse_first(first->second, &grid, &error)) return refused(error);
  std::vector<Picture> pictures(1);
  if (!read_picture(args.words[1], &pictures[0], &error)) return refused(error);
  // Without --palette the glyphs take the colours of the runtime's default
  // palette, the one a game shows until it loads its own: a white font is
  // drawn white there. A font's palette is not adopted when it is loaded,
  // so indexes of a palette of its own would show in other colours.
  Palette pal;
  auto given = args.options.find("--palette");
  if (given != args.options.end()) {
    if (!read_palette_source(given->second, &pal, &error)) return refused(error);
  } else {
    // Copies pal.size() colours from the runtime's default palette.
    std::copy_n(qor::system_dac, pal.size(), pal.begin());
  }
  warn_outside(args.words[1], pictures[0], pal);
  FntGlyphs glyphs;
  // The glyphs are cut from the picture's colour indexes. Errors are prefixed with the picture's
  // name because glyphs_from_grid does not know it.
  if (!glyphs_from_grid(to_indexes(pictures[0], pal), pictures[0].width,
                                pictures[0].height, grid, &glyphs, &error))
    return refused(args.words[1] + ": " + error);
  if (!write_file(args.words[0], build_fnt(pal, glyphs), &error)) return not_written(error);
  return 0;
}

int cmd_pal(int argc, char** argv) {
  Args args;
  std::string error;
  // pal takes no options, so any "--" argument is a usage error.
  if (!split_args(argc, argv, 2, {}, &args, &error)) return usage(error);
  if (args.words.size() != 2) return usage("pal needs OUT.pal and SOURCE");
  Palette pal;
  if (!read_palette_source(args.words[1], &pal, &error)) return refused(error);
  if (!write_file(args.words[0], build_pal(pal), &error)) return not_written(error);
  return 0;
}

// A program image named on the command line, read and checked.
bool read_program_image(const std::string& path, Bytes* image, std::string* error) {
  // Only the fingerprint error gets the path prefixed; a read_file error is passed on unchanged.
  uint32_t fingerprint = 0;
  if (!read_file(path, image, error)) return false;
  if (image_fingerprint(*image, &fingerprint, error)) return true;
  *error = path + ": " + *error;
  return false;
}

int cmd_pack(int argc, char** argv, std::FILE* out) {
  Args args;
  std::string error;
  // The first word chooses the action. Bad inputs give status 2, and a failed write gives status
  // 1.
  if (!split_args(argc, argv, 2, {}, &args, &error)) return usage(error);
  const std::vector<std::string>& w = args.words;
  if (w.empty()) return usage("pack needs create, list or extract");
  Bytes pack;
  if (w[0] == "create") {
    if (w.size() < 4) return usage("pack create needs PACK, IMAGE.qor and at least one FILE");
    Bytes image;
    if (!read_program_image(w[2], &image, &error)) return refused(error);
    std::vector<std::string> files(w.begin() + 3, w.end());
    if (!make_pack(image, files, &pack, &error)) return refused(error);
    // The pack is built completely in memory before the file is written.
    if (!write_file(w[1], pack, &error)) return not_written(error);
    return 0;
  }
  if (w[0] == "list") {
    if (w.size() != 2) return usage("pack list needs PACK");
    std::string text;
    if (!read_file(w[1], &pack, &error)) return refused(error);
    if (!list_pack(pack, &text, &error)) return refused(w[1] + ": " + error);
    // The listing goes to `out`, not to the message stream.
    std::fputs(text.c_str(), out);
    return 0;
  }
  if (w[0] == "extract") {
    if (w.size() != 3) return usage("pack extract needs PACK and DIR");
    std::vector<std::pair<std::string, Bytes>> files;
    if (!read_file(w[1], &pack, &error)) return refused(error);
    // Every entry is unpacked before the folder is touched, so a bad entry writes nothing.
    if (!unpack(pack, &files, &error)) return refused(w[1] + ": " + error);
    if (!write_unpacked(files, w[2], nullptr, &error)) return not_written(error);
    return 0;
  }
  return usage("unknown pack command " + w[0]);
}

// The RUNTIME of bundle must be a program this machine runs (an ELF
// executable), not a program image or any other file.
bool check_runtime(const std::string& path, const Bytes& runtime, std::string* error) {
  uint32_t fingerprint = 0;
  std::string why;
  // Rejects an image given as the runtime, which happens when the arguments are swapped, with a
  // message naming the right order.
  if (image_fingerprint(runtime, &fingerprint, &why)) {
    *error = path + ": a program image where the runtime belongs (give the qorlune program "
             "first, then the image: bundle OUT RUNTIME IMAGE.qor)";
    return false;
  }
  // Needs at least 20 bytes, so the e_type half-word at bytes 16 and 17 can be read.
  const bool elf = runtime.size() >= 20 && runtime[0] == 0x7F && runtime[1] == 'E' &&
                   runtime[2] == 'L' && runtime[3] == 'F';
  // e_type: 2 an executable, 3 a position-independent one; byte 5 the order.
  const int type = !elf ? 0 : runtime[5] == 2 ? runtime[16] << 8 | runtime[17] : runtime[17] << 8 | runtime[16];
  if (!elf || (type != 2 && type != 3)) {
    *error = path + ": not the runtime (not an executable program); give the qorlune program";
    return false;
  }
  return true;
}

int cmd_bundle(int argc, char** argv) {
  std::vector<std::string> w, options;
  bool portable = false;
  std::string error;
  // Parses arguments by hand because --option may repeat and --portable takes no value, which
  // split_args does not allow. Both "--option X" and "--option=X" are accepted.
  for (int k = 2; k < argc; k++) {
    const std::string a = argv[k];
    if (a == "--option") {
      if (k + 1 >= argc) return usage("--option needs NAME=VALUE");
      options.push_back(argv[++k]);
    } else if (a.rfind("--option=", 0) == 0) {
      options.push_back(a.substr(9));
    } else if (a == "--portable") {
      portable = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage("unknown option " + a);
    } else {
      w.push_back(a);
    }
  }
  if (w.size() != 3 && w.size() != 4)
    return usage("bundle needs OUT, RUNTIME, IMAGE.qor and optionally RESOURCE_DIR");
  std::vector<NamedBytes> extra;
  if (!options.empty()) {
    // The settings go in as an extra archive entry. zip_folder then adds it after the folder's
    // files and refuses a folder that already holds a file with that name.
    extra.emplace_back(kGameSettingsName, Bytes());
    if (!game_settings(options, &extra.back().second, &error)) return refused(error);
  }
  Bytes runtime, image, archive, game;
  // Both files are read before any check, so a read error comes first. The image is
  // fingerprint-checked as it is read.
  if (!read_file(w[1], &runtime, &error) || !read_program_image(w[2], &image, &error))
    return refused(error);
  // An archive is built only when there is a resource folder or settings. Otherwise `archive`
  // stays empty.
  if ((w.size() == 4 || !extra.empty()) &&
      !zip_folder(w.size() == 4 ? w[3] : "", &archive, nullptr, &error, extra))
    return refused(error);
  if (!check_runtime(w[1], runtime, &error)) return refused(error);
  std::vector<SharedLibrary> libs;
  // --portable checks run only after the runtime is known to be a usable executable.
  if (portable && (!check_portable_runtime(w[1], runtime, &error) || !libraries_to_ship(w[1], &libs, &error)))
    return refused(error);
  // make_bundle checks the runtime's tail and the image again, then joins the parts in memory.
  if (!make_bundle(runtime, image, archive, &game, &error)) return refused(error);
  // A portable game is a folder of its own: make it.
  if (portable && !make_parent_folders(w[0], &error)) return not_written(error);
  if (!write_file(w[0], game, &error)) return not_written(error);
  // Marks the game executable; the result of chmod is not checked.
  chmod(w[0].c_str(), 0755);
  // The libraries are copied only after the game file has been written.
  if (portable && !ship_libraries(libs, w[0], nullptr, &error)) return not_written(error);
  return 0;
}

}  // namespace

int command_line(int argc, char** argv, std::FILE* out, std::FILE* err) {
  // Set on every call so usage, refused and not_written write to this call's `err`. Only help and
  // pack list write to `out`.
  messages = err;
  if (argc < 2) return usage("no command given");
  std::string cmd = argv[1];
  // help also accepts "--help" and "-h" and exits with 0.
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::fputs(kHelp, out);
    return 0;
  }
  if (cmd == "fpg") return cmd_fpg(argc, argv);
  if (cmd == "map") return cmd_map(argc, argv);
  if (cmd == "fnt") return cmd_fnt(argc, argv);
  if (cmd == "pal") return cmd_pal(argc, argv);
  if (cmd == "pack") return cmd_pack(argc, argv, out);
  if (cmd == "bundle") return cmd_bundle(argc, argv);
  // Any other word is a usage error with status 2.
  return usage("unknown command " + cmd);
}

}  // namespace qorkit
