// qorkit's file writers (FPG, MAP, PAL) read back field by field, and its
// argument parsers for graphs, control points and colour lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qorkit.h"
#include "qorkit_bytes.h"

namespace {

using qorkit::Bytes;
using qortest::kit::i32;
using qortest::kit::s16;
using qortest::kit::text;
using qortest::kit::u16;

// Every value (i * 7) % 64 stays in 0..63, for example i = 10 gives 6, and neighbouring bytes
// differ, so a shifted block shows up.
qorkit::Palette test_palette() {
  qorkit::Palette p{};
  for (int i = 0; i < 768; i++) p[i] = uint8_t((i * 7) % 64);
  return p;
}

// Magic, version 0, the palette at `pal_at`, and the 576 bytes after it laid
// out as 16 records of 36 bytes: 16, 0, 0, 0, then 32 bytes of 16 k.
void expect_palette_block(const Bytes& b, const char* magic3, size_t pal_at,
                          const qorkit::Palette& pal) {
  ASSERT_GE(b.size(), pal_at + 768 + 576);
  EXPECT_EQ(0, std::memcmp(b.data(), magic3, 3));
  const uint8_t tail[5] = {0x1A, 0x0D, 0x0A, 0x00, 0x00};
  // Bytes 3 to 7 follow the three-letter magic in every one of these formats.
  EXPECT_EQ(0, std::memcmp(b.data() + 3, tail, 5)) << "magic end and version 0";
  EXPECT_EQ(0, std::memcmp(b.data() + pal_at, pal.data(), 768));
  for (int k = 0; k < 16; k++) {
    // Record k starts 36 * k bytes after the palette; for k = 2 that is pal_at + 840. An ASSERT
    // here leaves the helper at the first wrong byte of a record.
    size_t r = pal_at + 768 + 36 * size_t(k);
    EXPECT_EQ(i32(b, r), 16) << "record " << k;
    for (int j = 0; j < 32; j++) ASSERT_EQ(b[r + 4 + j], 16 * k) << "record " << k;
  }
}

// Pixel i is code + i cut to a byte, so each graph's pixels differ. Code 999 starts at 999 % 256 =
// 231.
qorkit::Graph graph(int32_t code, int32_t w, int32_t h, std::vector<qorkit::Point> points,
                    std::string description = "desc", std::string file = "f.png") {
  qorkit::Graph g;
  g.code = code;
  g.width = w;
  g.height = h;
  g.points = std::move(points);
  g.description = std::move(description);
  g.file_name = std::move(file);
  for (int i = 0; i < w * h; i++) g.pixels.push_back(uint8_t(code + i));
  return g;
}

TEST(QorkitFpg, HeaderAndGraphsReadBackEntryByEntry) {
  const qorkit::Palette pal = test_palette();
  const std::vector<qorkit::Graph> graphs = {
      graph(1, 3, 2, {{1, 1}}),
      graph(7, 1, 1, {}),
      graph(999, 2, 2, {{-1, 0}, {32767, -32768}, {5, 6}},
            "a description longer than thirty-one characters", "longfilename.png"),
  };
  Bytes b = qorkit::build_fpg(pal, graphs);
  expect_palette_block(b, "fpg", 8, pal);
  // Graphs start at 1352 = 8 + 768 + 576, right after the palette block.
  size_t at = 1352;
  for (const qorkit::Graph& g : graphs) {
    SCOPED_TRACE("graph " + std::to_string(g.code));
    ASSERT_LE(at + 64, b.size());
    const int32_t n = int32_t(g.points.size());
    EXPECT_EQ(i32(b, at), g.code);
    // The length counts the 64-byte graph header, 4 bytes per point and the pixels. Graph 999
    // gives 64 + 12 + 4 = 80.
    EXPECT_EQ(i32(b, at + 4), 64 + 4 * n + g.width * g.height) << "length";
    // The description field is 32 bytes and keeps at most 31 characters plus a zero.
    EXPECT_EQ(text(b, at + 8, 32), g.description.substr(0, 31));
    EXPECT_EQ(b[at + 8 + 31], 0) << "description keeps its terminator";
    // The file name field is 12 bytes with no room kept for a zero: "longfilename.png" is stored
    // as "longfilename".
    EXPECT_EQ(text(b, at + 40, 12), g.file_name.substr(0, 12));
    EXPECT_EQ(i32(b, at + 52), g.width);
    EXPECT_EQ(i32(b, at + 56), g.height);
    EXPECT_EQ(i32(b, at + 60), n);
    for (int k = 0; k < n; k++) {
      // Points are signed 16-bit, so 32767 and -32768 must come back unchanged.
      EXPECT_EQ(s16(b, at + 64 + 4 * k), g.points[k].x);
      EXPECT_EQ(s16(b, at + 66 + 4 * k), g.points[k].y);
    }
    EXPECT_EQ(0, std::memcmp(b.data() + at + 64 + 4 * n, g.pixels.data(), g.pixels.size()));
    // Stepping by the stored length, not the computed one, also checks that each record really
    // ends there.
    at += size_t(i32(b, at + 4));
  }
  EXPECT_EQ(at, b.size()) << "nothing after the last graph";
}

TEST(QorkitMap, LayoutOfTheMapWriterWithControlPoints) {
  const qorkit::Palette pal = test_palette();
  for (const auto& points : std::vector<std::vector<qorkit::Point>>{{}, {{2, 1}, {-3, 4}}}) {
    SCOPED_TRACE(std::to_string(points.size()) + " points");
    // A width of 300 needs both bytes of the 16-bit field.
    qorkit::Graph g = graph(0, 300, 2, points);
    Bytes b = qorkit::build_map(pal, g);
    expect_palette_block(b, "map", 48, pal);
    EXPECT_EQ(u16(b, 8), 300);
    EXPECT_EQ(u16(b, 10), 2);
    EXPECT_EQ(i32(b, 12), 1);
    // Bytes 16 to 47 of the map header are all zero.
    for (int k = 16; k < 48; k++) EXPECT_EQ(b[k], 0) << "byte " << k;
    const size_t n = points.size();
    // The point count sits at 1392 = 48 + 768 + 576, and the points follow at 1394.
    EXPECT_EQ(size_t(u16(b, 1392)), n);
    for (size_t k = 0; k < n; k++) {
      EXPECT_EQ(s16(b, 1394 + 4 * k), points[k].x);
      EXPECT_EQ(s16(b, 1396 + 4 * k), points[k].y);
    }
    // Pixels follow the points: 300 * 2 = 600 bytes, with nothing after them.
    ASSERT_EQ(b.size(), 1394 + 4 * n + 600);
    EXPECT_EQ(0, std::memcmp(b.data() + 1394 + 4 * n, g.pixels.data(), 600));
  }
}

TEST(QorkitPal, MagicPaletteAndUnusedBlock) {
  const qorkit::Palette pal = test_palette();
  Bytes b = qorkit::build_pal(pal);
  // 1352 = 8 + 768 + 576.
  EXPECT_EQ(b.size(), 1352u);
  expect_palette_block(b, "pal", 8, pal);
}

TEST(QorkitArguments, ControlPoints) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<std::pair<int, int>> points;
  };
  // Accepted text is x,y pairs joined by ';', each number within the signed 16-bit range. Spaces,
  // a trailing ';', a third number and trailing letters are refused.
  const std::vector<Case> cases = {
      {"4,5", true, {{4, 5}}},
      {"0,0;-1,7;32767,-32768", true, {{0, 0}, {-1, 7}, {32767, -32768}}},
      {"32768,0", false, {}},
      {"0,-32769", false, {}},
      {"", false, {}},
      {"1", false, {}},
      {"1,2;", false, {}},
      {"1,2,3", false, {}},
      {"a,b", false, {}},
      {"1 ,2", false, {}},
      {"1,2x", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    std::vector<qorkit::Point> points;
    std::string error;
    ASSERT_EQ(qorkit::parse_points(c.text, &points, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("control point"), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(points.size(), c.points.size());
    for (size_t k = 0; k < points.size(); k++) {
      EXPECT_EQ(points[k].x, c.points[k].first);
      EXPECT_EQ(points[k].y, c.points[k].second);
    }
  }
}

TEST(QorkitArguments, TooManyControlPoints) {
  std::string many = "0,0";
  // "0,0" plus kMaxPoints more pairs gives one point over the limit.
  for (int k = 1; k <= qorkit::kMaxPoints; k++) many += ";" + std::to_string(k) + ",0";
  std::vector<qorkit::Point> points;
  std::string error;
  EXPECT_FALSE(qorkit::parse_points(many, &points, &error));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

TEST(QorkitArguments, GraphArguments) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: accepted
    int32_t code;
    std::string image;
    size_t points;
  };
  const std::vector<Case> cases = {
      {"1=a.png", nullptr, 1, "a.png", 0},
      {"999=dir/b c.pcx@3,4", nullptr, 999, "dir/b c.pcx", 1},
      {"12=me@home.png@1,1;2,2", nullptr, 12, "me@home.png", 2},
      {"0=a.png", "out of range", 0, "", 0},
      {"1000=a.png", "out of range", 0, "", 0},
      {"-5=a.png", "out of range", 0, "", 0},
      {"x=a.png", "out of range", 0, "", 0},
      {"a.png", "expected CODE=IMAGE", 0, "", 0},
      {"5=", "no image", 0, "", 0},
      {"5=@1,1", "no image", 0, "", 0},
      {"5=a.png@", "control point", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qorkit::GraphArgument graph;
    std::string error;
    bool ok = qorkit::parse_graph_argument(c.text, &graph, &error);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(graph.code, c.code);
    EXPECT_EQ(graph.image, c.image);
    EXPECT_EQ(graph.points.size(), c.points);
  }
}

TEST(QorkitArguments, ColourLists) {
  qorkit::Palette pal;
  std::string error;
  // Header lines, '#' comments, tabs, commas, CRLF endings and blank lines are accepted around the
  // colour lines.
  ASSERT_TRUE(qorkit::parse_palette_text(
      "GIMP Palette\nName: test\nColumns: 4\n# a comment\n"
      "  0   0   0\tBlack\n255,128,4\r\n\n 64 65 66 # grey\n",
      &pal, &error))
      << error;
  // Values are stored divided by 4, rounded down: 255, 128 and 4 become 63, 32 and 1, and 64, 65
  // and 66 all become 16.
  const uint8_t want[] = {0, 0, 0, 63, 32, 1, 16, 16, 16};
  EXPECT_EQ(0, std::memcmp(pal.data(), want, sizeof want));
  for (size_t i = sizeof want; i < 768; i++) ASSERT_EQ(pal[i], 0) << "unlisted colours are black";

  struct Bad {
    std::string text;
    const char* error;
  };
  std::string too_many;
  for (int i = 0; i < 257; i++) too_many += "1 2 3\n";
  const std::vector<Bad> bad = {
      {"", "no colours"},
      {"# only a comment\n", "no colours"},
      {"1 2\n", "line 1: expected three numbers"},
      {"1 2 3\nred green blue\n", "line 2: expected three numbers"},
      {"1 2 256\n", "above 255"},
      {"1 2 3x\n", "expected three numbers"},
      {too_many, "line 257: more than 256 colours"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text.substr(0, 40));
    EXPECT_FALSE(qorkit::parse_palette_text(b.text, &pal, &error));
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

}  // namespace
