// Cutting a picture of glyphs into the characters of an FNT file.
#include "qorkit.h"

namespace qorkit {

// Cells are read left to right, then top to bottom, and the cell at (row, col) becomes character
// first + row * columns + col. On failure *out is left as it was, and *error, when given, gets the
// reason.
bool glyphs_from_grid(const Bytes& indexes, int32_t width, int32_t height, const FontGrid& grid,
                      FntGlyphs* out, std::string* error) {
  const int32_t cw = grid.cell_width, ch = grid.cell_height;
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (cw < 1 || cw > kMaxGlyphWidth || ch < 1 || ch > kMaxGlyphHeight)
    return fail("bad cell size");
  if (grid.first < 0 || grid.first > 255) return fail("first character out of range (0 to 255)");
  // For example, a 128x48 picture of 8x16 cells gives 16 columns and 3 rows. A width of 130 is
  // refused because 130 % 8 is 2.
  if (width < cw || height < ch || width % cw || height % ch)
    return fail("the picture (" + std::to_string(width) + "x" + std::to_string(height) +
                ") is not a whole number of " + std::to_string(cw) + "x" + std::to_string(ch) +
                " cells");
  if (indexes.size() != size_t(width) * size_t(height)) return fail("picture size mismatch");
  FntGlyphs glyphs;
  const int32_t columns = width / cw, rows = height / ch;
  for (int32_t row = 0; row < rows; row++)
    for (int32_t col = 0; col < columns; col++) {
      // The cell's top-left pixel is row * ch lines down and col * cw pixels across. Lines inside
      // the cell lie `width` bytes apart.
      const uint8_t* cell = indexes.data() + size_t(row) * ch * width + size_t(col) * cw;
      // Columns up to the rightmost one with ink.
      int32_t used = 0;
      // used ends as one past the rightmost inked column over all lines: ink at x = 2 on one line
      // and x = 5 on another gives 6. Each line's scan stops at used, because columns left of it
      // cannot raise it.
      for (int32_t y = 0; y < ch; y++)
        for (int32_t x = cw - 1; x >= used; x--)
          if (cell[size_t(y) * width + x]) {
            used = x + 1;
            break;
          }
      // With first 32 and 16 columns, row 2 column 1 gives 32 + 32 + 1 = 65. The sum is done in 64
      // bits so that a very large grid cannot overflow it.
      int64_t code = int64_t(grid.first) + int64_t(row) * columns + col;
      if (code > 255) {
        if (used)
          return fail("the cell at row " + std::to_string(row + 1) + ", column " +
                      std::to_string(col + 1) + " would be character " + std::to_string(code) +
                      ", past 255, but it is not blank");
        continue;
      }
      FntGlyph& gl = glyphs[size_t(code)];
      // With 7-pixel-wide cells, a blank space gets width 4 and keeps an empty pixel list.
      if (!used) {
        // A blank space still moves the pen; other blank cells are absent.
        if (code == ' ') gl.width = (cw + 1) / 2;
        continue;
      }
      // Each glyph keeps the full cell height but only its `used` leftmost columns, stored line by
      // line, so pixels holds used * ch bytes.
      gl.width = used;
      gl.height = ch;
      for (int32_t y = 0; y < ch; y++)
        gl.pixels.insert(gl.pixels.end(), cell + size_t(y) * width, cell + size_t(y) * width + used);
    }
  *out = std::move(glyphs);
  return true;
}

}  // namespace qorkit
